#include "ui/dialogs/dialog_support.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include "persist/language.h"

namespace tessaro {
namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, std::string_view titleKey,
             const QString& text) {
    QMessageBox box(icon, DialogText("Msg", titleKey), text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

QString DialogText(std::string_view group, std::string_view key) {
    QString text = QString::fromStdString(GetText(group, key));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void ShowDialogWarning(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Warning, "Warning", text);
}

void ShowDialogError(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, "Error", text);
}

void OpenAddress(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
}

}  // namespace tessaro
