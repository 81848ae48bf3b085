// The spin box of a slider + spin box pair.
#pragma once

#include <QSpinBox>

namespace tessaro {

// A spin box whose text is freely editable and right-aligned. A number typed outside the range
// is replaced at once by the nearest bound ("150" becomes "100" in 1-100). With `hundredths`
// the value is a number of hundredths shown with two decimals ("2.35" holds 235); typed text
// is then read as a decimal number, rounded to hundredths and clamped, and rewritten with two
// decimals when editing finishes.
class PairSpinBox : public QSpinBox {
  public:
    PairSpinBox(bool hundredths, QWidget* parent);

    // Rewrites the text from the value (the hundredths box after typing).
    void ShowValueText();

  protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

  private:
    bool hundredths_;
};

}  // namespace tessaro
