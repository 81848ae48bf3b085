/*
 * Makes a QSpinBox read and check its typed text by its own rules, in whole numbers or in
 * hundredths. validate screens each edit: integer text out of range is clamped on the spot, while
 * decimal text is only checked for its form. valueFromText turns accepted text into the clamped
 * value, and textFromValue writes a value back, with two decimals for hundredths.
 */
#include "ui/prefs/pair_spin_box.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "persist/ini.h"

namespace tessaro {
namespace {

// The leading integer of `text` (optional sign, then digits), 0 when it does not begin with
// a number, saturated far beyond any range.
long long LeadingInteger(const QString& text) {
    // The bound of one billion keeps the number inside int before the spin box's own range is
    // applied to it.
    return std::clamp<int64_t>(ParseIniInteger(text.toStdString()), -1'000'000'000, 1'000'000'000);
}

bool IsSignedDigits(const QString& text) {
    // A sign is allowed only as the first character; empty text passes.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool sign = i == 0 && (c == '-' || c == '+');
        if (!sign && !(c.unicode() >= '0' && c.unicode() <= '9')) {
            return false;
        }
    }
    return true;
}

bool IsDecimal(const QString& text) {
    int points = 0;
    // No sign is allowed, so the hundredths box takes no negative text; "" and "." pass here.
    for (QChar c : text) {
        if (c == '.') {
            ++points;
        } else if (!(c.unicode() >= '0' && c.unicode() <= '9')) {
            return false;
        }
    }
    return points <= 1;
}

}  // namespace

PairSpinBox::PairSpinBox(bool hundredths, QWidget* parent)
    : QSpinBox(parent), hundredths_(hundredths) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (hundredths_) {
        // Only the hundredths box rewrites its text when editing ends, turning "2.3" into "2.30".
        connect(this, &QAbstractSpinBox::editingFinished, this, [this] { ShowValueText(); });
    }
}

void PairSpinBox::ShowValueText() {
    const QString text = textFromValue(value());
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
    }
}

QValidator::State PairSpinBox::validate(QString& text, int& pos) const {
    if (hundredths_) {
        if (!IsDecimal(text)) {
            return QValidator::Invalid;
        }
        return (text.isEmpty() || text == ".") ? QValidator::Intermediate : QValidator::Acceptable;
    }
    if (!IsSignedDigits(text)) {
        return QValidator::Invalid;
    }
    // Empty text or a lone sign may still become a number, so it is held as Intermediate rather
    // than rejected.
    if (text.isEmpty() || text == "-" || text == "+") {
        return QValidator::Intermediate;
    }
    const long long typed = LeadingInteger(text);
    const long long clamped = std::clamp<long long>(typed, minimum(), maximum());
    if (clamped != typed) {
        // In a range of 1-100, "150" becomes "100" with the cursor at its end, and "-5" becomes
        // "1".
        text = QString::number(clamped);
        pos = static_cast<int>(text.size());
    }
    return QValidator::Acceptable;
}

int PairSpinBox::valueFromText(const QString& text) const {
    if (hundredths_) {
        bool ok = false;
        // Text that is no number gives 0, which the clamp then raises to the minimum when that is
        // above 0.
        const double number = text.toDouble(&ok);
        // "2.35" becomes 235 hundredths.
        const double rounded = ok ? std::round(number * 100.0) : 0.0;
        return static_cast<int>(std::clamp<double>(rounded, minimum(), maximum()));
    }
    return static_cast<int>(std::clamp<long long>(LeadingInteger(text), minimum(), maximum()));
}

QString PairSpinBox::textFromValue(int value) const {
    if (hundredths_) {
        // 235 shows as "2.35".
        return QString::asprintf("%.2f", value / 100.0);
    }
    return QString::number(value);
}

}  // namespace tessaro
