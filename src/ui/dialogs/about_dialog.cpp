#include "ui/dialogs/about_dialog.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "app/product.h"
#include "ui/dialogs/dialog_support.h"
#include "web/addresses.h"

namespace tessaro {
namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 240;
constexpr int kBannerHeight = 40;

QPixmap DrawnBanner() {
    QPixmap banner(kWidth, kBannerHeight);
    QPainter painter(&banner);
    // The gradient runs left to right across the full width; the name is drawn 14 pixels in from
    // the left edge, centred vertically in the 40-pixel strip.
    QLinearGradient gradient(0, 0, kWidth, 0);
    gradient.setColorAt(0.0, QColor(0x1f, 0x3a, 0x5f));
    gradient.setColorAt(1.0, QColor(0x4a, 0x7a, 0xb0));
    painter.fillRect(banner.rect(), gradient);
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(banner.rect().adjusted(14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Tessaro"));
    return banner;
}

QLabel* AddLabel(QDialog& dialog, const char* name, const QString& text, const QRect& place,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, &dialog);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

// A label showing `shown` as a pure blue link; a click opens `address`.
void AddLink(QDialog& dialog, const char* name, const QString& shown, const std::string& address,
             const QRect& place) {
    // The href is only a marker: the click handler opens the captured `address`, and the shown
    // text is HTML-escaped so characters such as & or < appear as typed.
    QLabel* link = AddLabel(dialog, name,
                            QStringLiteral("<a href=\"open\" style=\"color:#0000ff;\">%1</a>")
                                .arg(shown.toHtmlEscaped()),
                            place);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    // Reached by Tab, not by a click: a clicked link must not keep the focus, or Return would
    // open it again instead of pressing OK.
    link->setFocusPolicy(Qt::TabFocus);
    QObject::connect(link, &QLabel::linkActivated, link, [address] { OpenAddress(address); });
}

}  // namespace

QDialog* OpenAboutDialog(QWidget* mainWindow, const QPixmap& banner) {
    auto* dialog = new QDialog(mainWindow, kCloseBoxOnly);
    dialog->setObjectName("aboutDialog");
    // Deleted on close and window-modal, then shown with open(), so the call returns at once while
    // the main window stays blocked.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(DialogText("About", "Title"));

    QLabel* picture = AddLabel(*dialog, "aboutBanner", {}, QRect(0, 0, kWidth, kBannerHeight));
    picture->setPixmap(banner.isNull() ? DrawnBanner() : banner);
    // Scaled contents stretch a supplied picture of another size to fill the 360 x 40 strip.
    picture->setScaledContents(true);

    auto* frame = new QFrame(dialog);
    frame->setObjectName("aboutFrame");
    // The frame spans y 40 to 190; the text lines from y 50 to 175 lie over it, and the OK button
    // at y 200 sits below it.
    frame->setGeometry(0, kBannerHeight, kWidth, 150);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(1);

    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    AddLabel(*dialog, "aboutTitle", QString::fromStdString(ProductTitle()), QRect(20, 50, 320, 20),
             centred);
    AddLabel(*dialog, "aboutCopyright", QString::fromUtf8(kAboutCopyright), QRect(20, 70, 320, 20),
             centred);
    AddLabel(*dialog, "aboutLicence", QString::fromUtf8(kAboutLicence), QRect(20, 155, 320, 20),
             centred);
    AddLabel(*dialog, "aboutWebLabel", DialogText("About", "Website"), QRect(80, 100, 60, 20));
    AddLink(*dialog, "aboutWebLink", QString::fromStdString(SiteAddress()), SiteAddress(),
            QRect(140, 100, 215, 20));
    AddLabel(*dialog, "aboutEmailLabel", DialogText("About", "Email"), QRect(80, 120, 50, 20));
    AddLink(*dialog, "aboutEmailLink", QString::fromStdString(SupportEmail()), SupportMailUrl(),
            QRect(140, 120, 215, 20));

    auto* ok = new QPushButton(DialogText("Dialog", "OK"), dialog);
    ok->setObjectName("aboutOk");
    ok->setGeometry(140, 200, 80, 25);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);

    // Fitting comes after every control exists, because only the children present at this point
    // are measured and scaled.
    FitWindowToCaptions(*dialog, QSize(kWidth, kHeight));
    dialog->open();
    dialog->activateWindow();
    // Focus goes to OK after the box is shown, so Return presses OK rather than a link.
    ok->setFocus();
    return dialog;
}

}  // namespace tessaro
