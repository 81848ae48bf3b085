// Screenshot mode: the main window staged with sample content, copied into two JPEG pictures
// (full size and a 180-pixel-wide thumbnail) with the maker's address drawn on them.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tessaro {

inline constexpr char kScreenshotFileName[] = "vorlent1.jpg";
inline constexpr char kScreenshotThumbnailFileName[] = "vorlent1x.jpg";
inline constexpr int kScreenshotQuality = 90;  // of 100
inline constexpr int kScreenshotThumbnailWidth = 180;
// Where the staged window stands and the size of the pictures: the outer size where the frame
// can be copied (X11), else the size of the window's inside.
inline constexpr int kScreenshotX = 400;
inline constexpr int kScreenshotY = 400;
inline constexpr int kScreenshotWidth = 510;
inline constexpr int kScreenshotHeight = 330;

// What the staged main window shows.
struct ScreenshotStage {
    std::vector<std::string> inputPaths;  // seven sample inputs, in list order
    std::string outputFolder;             // the output folder box's text
};
ScreenshotStage ScreenshotSampleStage();

// Builds the main window for screenshot mode: loads the theme, builds the window, adds the
// stage's inputs to the file list (scrolled so that the sixth is visible), puts the output
// folder into its box and leaves the keyboard focus on the Convert button. It does not show,
// move or resize the window. Returns nothing when the window cannot be built.
using StageMainWindow = std::function<std::unique_ptr<QWidget>(const ScreenshotStage&)>;

// The folder the pictures go to: `folderParameter`, or the program's folder when it is empty,
// with a trailing "/"; nothing when no such folder exists.
std::optional<std::string> ScreenshotFolder(const std::string& folderParameter);

// Copies the shown `window`, frame included where the window system lets us (the screen's
// pixels under X11, else the window's own painting), and draws the maker's address in black
// 8-point Tahoma 35 pixels from the right edge and 26 from the bottom.
QImage CaptureScreenshotPicture(QWidget& window);

// Writes `picture` into `folder` (ending in "/") as vorlent1.jpg and its 180-pixel-wide
// thumbnail (height rounded to keep the proportions) as vorlent1x.jpg, both JPEG at quality 90.
// Each file is replaced whole or not at all. False with `reason` when a file cannot be written.
bool WriteScreenshotPictures(const QImage& picture, const std::string& folder,
                             std::string* reason = nullptr);

// The whole mode, in a running Qt application: marks the run as screenshot mode, resolves the
// folder, stages the main window with `stage`, shows it at (400, 400) so that its picture is
// 510 x 330, lets it settle for 500 ms (or until it is closed), copies it and writes the two
// pictures. Returns the message for the user when nothing (or not everything) was written.
std::optional<std::string> RunScreenshotMode(const std::string& folderParameter,
                                             const StageMainWindow& stage);

}  // namespace tessaro
