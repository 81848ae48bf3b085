// The numbers of the main window's windows, controls, menus, toolbars and commands. A menu
// item and a toolbar button that do the same share one command number.
#pragma once

namespace tessaro {

// Window numbers passed to SetObjectNumber. Only the listed numbers are used; the gaps between
// them are not windows.
enum WindowId : int {
    kMainWindow = 0,
    kFolderImportWindow = 2,
    kConvertProgressWindow = 3,
    kListImportWindow = 4,
    kExportWindow = 5,
    kChooserWindow = 7,
};

// Control numbers, also set through SetObjectNumber. kClientArea to kConvertButton and
// kPreviewPane are the main window's client area and its children. The others belong to the
// progress windows and the chooser.
enum ControlId : int {
    kClientArea = 0,
    kFileList = 3,
    kOutputFolderCaption = 4,
    kOutputFolderBox = 5,
    kOutputFormatCaption = 6,
    kOutputFormatBox = 7,
    kConvertButton = 8,
    kFolderImportBar = 346,
    kConvertPathLine = 348,
    kConvertTimeLine = 349,
    kConvertBar = 350,
    kConvertOk = 351,
    kListImportBar = 353,
    kExportBar = 356,
    kChooserFilesButton = 364,
    kChooserFilesCaption = 365,
    kChooserFolderButton = 366,
    kChooserFolderCaption = 367,
    kChooserEscape = 368,
    kConvertPause = 380,
    kConvertStop = 381,
    kConvertSummaryCounts = 382,
    kConvertFailedList = 383,
    kConvertOpenFolder = 384,
    kConvertRemoveConverted = 385,
    kPreviewPane = 390,
};

// The pop-up menu's items are named "menu1_command" plus their command number.
enum MenuId : int { kMainMenu = 0, kListPopupMenu = 1 };
// Toolbar numbers feed object names such as "toolbar2_command7" in BuildSmallToolbar, so
// renumbering renames the buttons.
enum ToolbarId : int { kMainToolbar = 0, kOutputFolderToolbar = 2, kOutputFormatToolbar = 3 };

// RunCommand switches on these numbers and ignores any others. Menu items, toolbar buttons and
// shortcuts end their object names in the same number.
enum CommandId : int {
    kCmdNew = 0,
    kCmdExit = 3,
    kCmdAddInputFiles = 4,
    kCmdSelectOutputFolder = 7,
    kCmdOutputFormatOptions = 8,
    kCmdImportFiles = 9,
    kCmdExportFiles = 10,
    kCmdCopy = 11,
    kCmdDelete = 12,
    kCmdSelectAll = 13,
    kCmdConvert = 14,
    kCmdCustomConverter = 16,
    kCmdPreferences = 17,
    kCmdManual = 18,
    kCmdSendFeedback = 21,
    kCmdVisitHomepage = 22,
    kCmdCheckForNewVersion = 23,
    kCmdAbout = 24,
};

}  // namespace tessaro
