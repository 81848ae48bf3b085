// The window front end's standard message boxes. Every one is modal to `owner` (which may be
// nullptr) and shows its text with CR LF line breaks as line breaks.
#pragma once

#include <string>

class QWidget;

namespace tessaro {

// Box titled Msg/"Warning" with the warning icon and an OK button.
void ShowWarning(QWidget* owner, const std::string& text);
// Box titled Msg/"Error" with the error icon and an OK button.
void ShowError(QWidget* owner, const std::string& text);
// Yes/No question titled Msg/"Warning" with the warning icon; true for Yes. No is the answer
// when the box is closed otherwise.
bool AskWarningQuestion(QWidget* owner, const std::string& text);

// Closes the message box open at the moment, if any, as its close box would: a question is
// answered No.
void CloseOpenMessageBox();

}  // namespace tessaro
