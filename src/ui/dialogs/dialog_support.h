// Small helpers the dialogs share: texts from the language table, the standard message
// boxes, opening an address in the user's browser or mail program, fitting a laid-out window
// to the present font.
#pragma once

#include <QSize>
#include <QString>
#include <Qt>
#include <string>
#include <string_view>

class QWidget;

namespace tessaro {

// The language table's text of `key` in `group`, with the stored CR LF line breaks as "\n".
QString DialogText(std::string_view group, std::string_view key);

// Modal message boxes titled Msg/"Warning" and Msg/"Error" with their icon and an OK button.
void ShowDialogWarning(QWidget* parent, const QString& text);
void ShowDialogError(QWidget* parent, const QString& text);

// Hands a web address or mailto link to the desktop (the default browser or mail program).
// The result is not checked: there is nothing the program could do about a failure.
void OpenAddress(const std::string& address);

// A dialog window with a title bar and a close box only. Qt places a dialog when it is first
// shown: centred over its owner, or on the screen when it has none.
inline constexpr Qt::WindowFlags kCloseBoxOnly =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Fixes the size of `window`, whose controls have been placed for the standard desktop font
// at `designSize`. When a control's caption would not fit at the present font (a user's larger
// desktop font), the window and every control in it are scaled up together, keeping their
// proportions, by just enough for all captions to fit. At the standard font nothing moves.
void FitWindowToCaptions(QWidget& window, QSize designSize);

}  // namespace tessaro
