/*
 * Collects the dialogs' shared helpers. The most involved is FitWindowToCaptions: it measures each
 * direct child's caption with CaptionNeeds and takes the largest ratio of needed to actual size
 * over all of them. It then scales every child and the design size by that one factor.
 */
#include "ui/dialogs/dialog_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "persist/language.h"

namespace tessaro {
namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, std::string_view titleKey,
             const QString& text) {
    // exec blocks until the box is answered.
    QMessageBox box(icon, DialogText("Msg", titleKey), text, QMessageBox::Ok, parent);
    box.exec();
}

// Room a push button's caption needs beside its text, and a field or button above and below.
constexpr int kButtonTextPadding = 8;
constexpr int kButtonTextRise = 3;
constexpr int kFieldTextRise = 2;

// The size `control` needs to show its caption whole; an empty size when it has none.
QSize CaptionNeeds(const QWidget& control) {
    const QFontMetrics metrics = control.fontMetrics();
    // A push button needs its text width plus 8 pixels on each side and its line height plus 3
    // above and below; a line edit gives only a height.
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        return {metrics.horizontalAdvance(button->text()) + 2 * kButtonTextPadding,
                metrics.height() + 2 * kButtonTextRise};
    }
    if (qobject_cast<const QAbstractButton*>(&control) != nullptr) {
        return control.sizeHint();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text().isEmpty() ? QSize() : label->sizeHint();
    }
    if (qobject_cast<const QLineEdit*>(&control) != nullptr) {
        return {0, metrics.height() + 2 * kFieldTextRise};
    }
    return {};
}

QRect Scaled(const QRect& place, double scale) {
    // Each coordinate is rounded on its own: QRect(10, 23, 40, 20) at 1.25 becomes (13, 29, 50,
    // 25).
    const auto at = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };
    return {at(place.x()), at(place.y()), at(place.width()), at(place.height())};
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
    // Tolerant parsing lets common slips such as unencoded spaces through.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
}

void FitWindowToCaptions(QWidget& window, QSize designSize) {
    const QList<QWidget*> controls = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    double scale = 1.0;
    for (const QWidget* control : controls) {
        const QSize needs = CaptionNeeds(*control);
        const QSize has = control->size();
        // Controls of zero width or height are skipped, and the scale only grows, so a window is
        // never shrunk below its design size; a 40-wide label needing 50 pixels gives 1.25.
        if (has.width() > 0 && needs.width() > has.width()) {
            scale = std::max(scale, static_cast<double>(needs.width()) / has.width());
        }
        if (has.height() > 0 && needs.height() > has.height()) {
            scale = std::max(scale, static_cast<double>(needs.height()) / has.height());
        }
    }
    if (scale > 1.0) {
        for (QWidget* control : controls) {
            control->setGeometry(Scaled(control->geometry(), scale));
        }
    }
    // At scale 1.0 the window is fixed at exactly `designSize`.
    window.setFixedSize(Scaled(QRect(QPoint(), designSize), scale).size());
}

}  // namespace tessaro
