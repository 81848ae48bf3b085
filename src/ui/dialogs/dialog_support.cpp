#include "ui/dialogs/dialog_support.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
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

void CentreWindow(QWidget& window, const QWidget* owner) {
    QRect area;
    if (owner != nullptr) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen =
                   window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty()) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

}  // namespace tessaro
