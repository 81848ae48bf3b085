/*
 * Shows a small finder with two extension fields and a Search button. A search cleans both entries
 * with CleanExtensionTerm and, when both are usable, hands the converter search address to the
 * desktop and closes the finder.
 */
#include "ui/dialogs/converter_finder.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialogs/dialog_support.h"
#include "web/addresses.h"

namespace tessaro {
namespace {

bool IsAsciiDigitOrLetter(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

QLabel* AddLabel(QDialog& dialog, const char* name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, &dialog);
    label->setObjectName(name);
    label->setGeometry(place);
    // The positions place the text's top, as the fields' text lines up with it.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit* AddField(QDialog& dialog, const char* name, const QRect& place) {
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(name);
    field->setGeometry(place);
    return field;
}

void RunSearch(QDialog& dialog, const QLineEdit& fromField, const QLineEdit& toField) {
    const QString from = CleanExtensionTerm(fromField.text());
    const QString to = CleanExtensionTerm(toField.text());
    if (from.isEmpty() || to.isEmpty()) {
        ShowDialogWarning(&dialog, DialogText("Msg", "Empty extensions"));
        return;
    }
    // The finder is hidden before the address is opened and closed afterwards; with
    // WA_DeleteOnClose Qt deletes it later, so the field references stay valid to the end of this
    // call.
    dialog.hide();
    OpenAddress(ConverterSearchUrl(from.toStdString(), to.toStdString()));
    dialog.close();
}

}  // namespace

QString CleanExtensionTerm(const QString& typed) {
    // Lower-casing comes before the split into code points, and the loop counts code points, so a
    // character outside the BMP counts once towards the 12; for example "ÄBC" becomes "äbc" and
    // then "bc", as ä is not ASCII.
    const QList<uint> points = typed.toLower().toUcs4();
    QString term;
    for (qsizetype i = 0; i < points.size() && i < kExtensionTermLength; ++i) {
        const char32_t c = points[i];
        if (IsAsciiDigitOrLetter(c)) {
            // Only ASCII code points reach this line, so each fits in one UTF-16 unit.
            term.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return term;
}

QDialog* OpenConverterFinder(QWidget* mainWindow) {
    auto* dialog = new QDialog(mainWindow, kCloseBoxOnly);
    dialog->setObjectName("converterFinder");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(DialogText("Custom-Converter", "Title"));

    AddLabel(*dialog, "finderFromLabel", DialogText("Custom-Converter", "From"),
             QRect(10, 23, 40, 20));
    QLineEdit* from = AddField(*dialog, "finderFrom", QRect(50, 20, 80, 20));
    AddLabel(*dialog, "finderToLabel", DialogText("Custom-Converter", "To"),
             QRect(150, 23, 30, 20));
    QLineEdit* to = AddField(*dialog, "finderTo", QRect(180, 20, 80, 20));

    auto* search = new QPushButton(DialogText("Custom-Converter", "Search"), dialog);
    search->setObjectName("finderSearch");
    search->setGeometry(280, 18, 80, 25);
    search->setDefault(true);
    // As default and auto-default button, Search is pressed by Return in either field.
    search->setAutoDefault(true);
    QObject::connect(search, &QPushButton::clicked, dialog,
                     [dialog, from, to] { RunSearch(*dialog, *from, *to); });

    FitWindowToCaptions(*dialog, QSize(370, 60));
    dialog->open();
    dialog->activateWindow();
    from->setFocus();
    return dialog;
}

}  // namespace tessaro
