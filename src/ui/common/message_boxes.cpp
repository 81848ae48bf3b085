/*
 * Every standard box goes through one helper that takes the title from the Msg language group,
 * turns CR LF breaks into line feeds and runs the box modally until it is answered.
 */
#include "ui/common/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "persist/language.h"
#include "ui/common/qt_text.h"

namespace tessaro {
namespace {

QMessageBox::StandardButton Show(QWidget* owner, QMessageBox::Icon icon, const char* titleKey,
                                 const std::string& text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton escape) {
    QMessageBox box(icon, WindowText(GetText("Msg", titleKey)), WindowText(text), buttons, owner);
    // The escape button is the answer when Escape or the close box ends the box, so a question
    // closed that way returns No.
    box.setEscapeButton(escape);
    box.setObjectName(QStringLiteral("messagebox"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void ShowWarning(QWidget* owner, const std::string& text) {
    Show(owner, QMessageBox::Warning, "Warning", text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowError(QWidget* owner, const std::string& text) {
    Show(owner, QMessageBox::Critical, "Error", text, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskWarningQuestion(QWidget* owner, const std::string& text) {
    return Show(owner, QMessageBox::Warning, "Warning", text, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No) == QMessageBox::Yes;
}

void CloseOpenMessageBox() {
    // Only a message box that is the active modal widget is closed; any other modal window is left
    // alone.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->close();
    }
}

}  // namespace tessaro
