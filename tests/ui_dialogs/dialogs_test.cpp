// The About box, the converter finder, the uninstall prompt, the update check's messages and
// schedule, and the screenshot pictures, as real widgets on Qt's offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "app/globals.h"
#include "local_http_server.h"
#include "platform/file_times.h"
#include "platform/paths.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/converter_finder.h"
#include "ui/dialogs/screenshot.h"
#include "ui/dialogs/uninstall_prompt.h"
#include "ui/dialogs/update_prompts.h"
#include "web/addresses.h"

namespace tessaro {

// Receives every address the program hands to the desktop, in place of a browser.
class OpenedAddresses : public QObject {
    Q_OBJECT

  public:
    // Every address handed over, in order; init empties it before each test, so counts are per
    // test.
    QList<QUrl> urls;

  public slots:
    // Registered by name ("open") in initTestCase as the handler slot for http, https and mailto.
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

using test::HttpReply;
using test::LocalHttpServer;

// Answers every message box that comes up, as a user would, and remembers what it showed.
class BoxAnswerer {
  public:
    // One entry per box answered, taken just before its button is clicked.
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    // Polls every 10 ms from construction, so it must exist before the action that opens a box;
    // the timer fires inside the box's own event loop.
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }

    QList<Seen> seen;

  private:
    // Only a visible QMessageBox counts; other modal widgets are left alone. The chosen answer is
    // clicked, or OK when the box lacks that button.
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        seen.append({box->windowTitle(), box->text(), box->icon()});
        QAbstractButton* button = box->button(answer_);
        if (button == nullptr) {
            button = box->button(QMessageBox::Ok);
        }
        button->click();
    }

    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

// Runs the external identify command with the %Q format, which prints the JPEG quality it reads
// from the file. Waits up to 60 s and returns the trimmed output, which is empty if nothing was
// printed.
std::string JpegQuality(const QString& path) {
    QProcess identify;
    identify.start("identify", {"-format", "%Q", path});
    identify.waitForFinished(60000);
    return identify.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace

// Each test gets a freshly shown 600×400 plain widget as owner and an empty address list. Links go
// to `opened_` instead of a browser for the whole run.
class DialogsTest : public QObject {
    Q_OBJECT

  private:
    OpenedAddresses opened_;
    std::unique_ptr<QWidget> mainWindow_;

    // Owner passed to every dialog, so dialog positions are checked against this widget.
    QWidget* MainWindow() { return mainWindow_.get(); }

    // Points the update check at the local server with the given time limit; the reply rows use
    // "240" for no update and "241" for a new version against these values.
    UpdateSource SourceFor(const LocalHttpServer& server,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(1500)) {
        return {server.Url("/files/vorlent.dat").toStdString(), "Tessaro 2.4", limit, 240};
    }

  private slots:
    void initTestCase() {
        // No proxy, so requests go straight to the local server.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        for (const char* scheme : {"http", "https", "mailto"}) {
            // From here on every address the dialogs open lands in `opened_`.
            QDesktopServices::setUrlHandler(scheme, &opened_, "open");
        }
    }

    // Hands the schemes back to the desktop once all tests are done.
    void cleanupTestCase() {
        for (const char* scheme : {"http", "https", "mailto"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    void init() {
        opened_.urls.clear();
        // A new owner per test, so one test's dialogs cannot outlive it into the next.
        mainWindow_ = std::make_unique<QWidget>();
        mainWindow_->setObjectName("mainWindow");
        mainWindow_->resize(600, 400);
        mainWindow_->show();
    }

    void cleanup() {
        mainWindow_.reset();
        // Lets pending events run before the next test starts.
        QTest::qWait(0);
    }

    // ---- About box ----

    void aboutBoxShowsItsTextsAndClosesEveryWay_data() {
        // One row per way of closing; each must end with the box gone and nothing opened.
        QTest::addColumn<QString>("closer");
        QTest::newRow("OK button") << "ok";
        QTest::newRow("Return") << "return";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }

    void aboutBoxShowsItsTextsAndClosesEveryWay() {
        QFETCH(QString, closer);
        // QPointer turns null once the dialog deletes itself, which is how the closing checks
        // below see it go.
        QPointer<QDialog> about = OpenAboutDialog(MainWindow());
        QVERIFY(about);
        QVERIFY(about->isVisible());
        // The box is modal, so the owner cannot be used while it is open.
        QCOMPARE(QApplication::activeModalWidget(), about.data());  // the main window waits
        QCOMPARE(about->windowTitle(), QString("About..."));
        QCOMPARE(about->size(), QSize(360, 240));
        const QPoint ownerCentre = MainWindow()->frameGeometry().center();
        // Centred on the owner within 30 pixels, counted as the sum of the x and y offsets.
        QVERIFY((about->frameGeometry().center() - ownerCentre).manhattanLength() < 30);
        QCOMPARE(about->findChild<QLabel*>("aboutTitle")->text(), QString("Tessaro 2.4"));
        QVERIFY(about->findChild<QLabel*>("aboutLicence")->text().contains("GNU GPL 3.0 or later"));
        QCOMPARE(about->findChild<QLabel*>("aboutWebLabel")->text(), QString("Web:"));
        QCOMPARE(about->findChild<QLabel*>("aboutEmailLabel")->text(), QString("E-mail:"));
        QVERIFY(about->findChild<QLabel*>("aboutWebLink")
                    ->text()
                    .contains(QString::fromStdString(SiteAddress())));
        QVERIFY(about->findChild<QLabel*>("aboutEmailLink")
                    ->text()
                    .contains(QString::fromStdString(SupportEmail())));
        auto* ok = about->findChild<QPushButton*>("aboutOk");
        QCOMPARE(ok->text(), QString("OK"));

        if (closer == "ok") {
            QTest::mouseClick(ok, Qt::LeftButton);
        } else if (closer == "return") {
            QTest::keyClick(about, Qt::Key_Return);
        } else if (closer == "escape") {
            QTest::keyClick(about, Qt::Key_Escape);
        } else {
            about->close();
        }
        // Every closing path must delete the dialog, not merely hide it.
        QTRY_VERIFY(about.isNull());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Closing by OK or Return must not also fire a link.
        QVERIFY(opened_.urls.isEmpty());
    }

    void aboutLinksOpenTheirAddressAndKeepTheBoxOpen() {
        QPointer<QDialog> about = OpenAboutDialog(MainWindow());
        auto* web = about->findChild<QLabel*>("aboutWebLink");
        auto* mail = about->findChild<QLabel*>("aboutEmailLink");
        // The signal carries "open", not an address, yet the site and mail addresses are expected,
        // so the handlers open their own fixed address whatever the link text.
        emit web->linkActivated("open");
        emit mail->linkActivated("open");
        QCOMPARE(opened_.urls.size(), 2);
        QCOMPARE(opened_.urls[0], QUrl(QString::fromStdString(SiteAddress())));
        // The mail link opens as a mailto address built from the support e-mail.
        QCOMPARE(opened_.urls[1], QUrl(QString::fromStdString("mailto:" + SupportEmail())));
        // Opening links leaves the box open and still modal.
        QVERIFY(about && about->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), about.data());
        about->close();
        QTRY_VERIFY(about.isNull());
    }

    // A click on a link opens it once; Return afterwards closes the box instead of opening the
    // link again.
    void returnAfterAClickedLinkClosesTheBox() {
        QPointer<QDialog> about = OpenAboutDialog(MainWindow());
        // The window must be active for the click to move focus and for Return to reach it.
        QVERIFY(QTest::qWaitForWindowActive(about));
        auto* web = about->findChild<QLabel*>("aboutWebLink");
        // Clicks 8 pixels from the left edge at half height, where the link text begins.
        QTest::mouseClick(web, Qt::LeftButton, {}, QPoint(8, web->height() / 2));
        QCOMPARE(opened_.urls.size(), 1);
        // Return goes to whatever holds focus after the click, which is where a repeated link open
        // would come from.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(about.isNull());
        // Still one: Return closed the box without opening the link a second time.
        QCOMPARE(opened_.urls.size(), 1);
    }

    // ---- Converter finder ----

    void finderCleansTypedExtensions_data() {
        // The typed text is cut to 12 characters first and cleaned afterwards. "a.b.c.d.e.f.g.h"
        // is cut to "a.b.c.d.e.f." and loses its dots, giving "abcdef"; "............png" keeps 12
        // dots only, which leaves "". Capitals are lowered; blanks, punctuation and non-ASCII
        // letters go.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("term");
        QTest::newRow("upper case") << "PIC"
                                    << "pic";
        QTest::newRow("leading dot") << ".png"
                                     << "png";
        QTest::newRow("blanks and punctuation") << "J P G!"
                                                << "jpg";
        QTest::newRow("cut to 12") << "abcdefghijklmnop"
                                   << "abcdefghijkl";
        QTest::newRow("cut before cleaning") << "a.b.c.d.e.f.g.h"
                                             << "abcdef";
        QTest::newRow("digits kept") << "MP4v2"
                                     << "mp4v2";
        QTest::newRow("exactly 12") << "123456789012"
                                    << "123456789012";
        QTest::newRow("non-ASCII letters removed") << QString::fromUtf8("\u00c9PS\u00df") << "ps";
        QTest::newRow("only punctuation") << "..!?"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("punctuation fills the 12") << "............png"
                                                  << "";
    }

    void finderCleansTypedExtensions() {
        QFETCH(QString, typed);
        QFETCH(QString, term);
        // Checks the cleaning alone, without any window.
        QCOMPARE(CleanExtensionTerm(typed), term);
    }

    void finderOpensThePairsPage_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("pair");
        QTest::addColumn<bool>("byReturn");
        // Each row gives the raw texts typed and the cleaned pair expected in the address, joined
        // by '-'.
        QTest::newRow("PIC to .png by Return") << "PIC"
                                               << ".png"
                                               << "pic-png" << true;
        QTest::newRow("J P G! to tiff by button") << "J P G!"
                                                  << "tiff"
                                                  << "jpg-tiff" << false;
        QTest::newRow("long from") << "abcdefghijklmnop"
                                   << "bmp"
                                   << "abcdefghijkl-bmp" << true;
    }

    void finderOpensThePairsPage() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, pair);
        QFETCH(bool, byReturn);
        QPointer<QDialog> finder = OpenConverterFinder(MainWindow());
        QCOMPARE(finder->windowTitle(), QString("Find a File Converter"));
        // Fixed design size at the standard font.
        QCOMPARE(finder->size(), QSize(370, 60));
        QCOMPARE(QApplication::activeModalWidget(), finder.data());
        auto* fromField = finder->findChild<QLineEdit*>("finderFrom");
        auto* toField = finder->findChild<QLineEdit*>("finderTo");
        // Typing starts in the from field without a click.
        QCOMPARE(finder->focusWidget(), fromField);
        QTest::keyClicks(fromField, from);
        QTest::keyClicks(toField, to);
        if (byReturn) {
            // Return in the to field searches just as the button does.
            QTest::keyClick(toField, Qt::Key_Return);
        } else {
            QTest::mouseClick(finder->findChild<QPushButton*>("finderSearch"), Qt::LeftButton);
        }
        QCOMPARE(opened_.urls.size(), 1);
        // The expected address comes from the same builder, fed the two halves of `pair` split at
        // '-'.
        const std::string expected = ConverterSearchUrl(pair.section('-', 0, 0).toStdString(),
                                                        pair.section('-', 1, 1).toStdString());
        QCOMPARE(opened_.urls[0], QUrl(QString::fromStdString(expected)));
        // For example "PIC" and ".png" end up as a path ending in /find/pic-png/.
        QVERIFY(opened_.urls[0].path().endsWith("/find/" + pair + "/"));
        // A successful search closes and deletes the finder.
        QTRY_VERIFY(finder.isNull());
    }

    void finderWarnsAndStaysOpenWithoutUsableTerms_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("from only punctuation") << "..."
                                               << "png";
        QTest::newRow("to empty") << "pic"
                                  << "";
        QTest::newRow("both punctuation") << "!!"
                                          << "??";
    }

    void finderWarnsAndStaysOpenWithoutUsableTerms() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QPointer<QDialog> finder = OpenConverterFinder(MainWindow());
        auto* fromField = finder->findChild<QLineEdit*>("finderFrom");
        auto* toField = finder->findChild<QLineEdit*>("finderTo");
        QTest::keyClicks(fromField, from);
        QTest::keyClicks(toField, to);
        // Built just before the click: the warning box runs its own loop inside the click and is
        // answered there, so `seen` is filled by the time the click returns.
        BoxAnswerer answerer;
        QTest::mouseClick(finder->findChild<QPushButton*>("finderSearch"), Qt::LeftButton);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QString("Warning"));
        QCOMPARE(answerer.seen[0].text, QString("Please, fill all required fields and try again!"));
        QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
        QVERIFY(opened_.urls.isEmpty());
        // A failed search keeps the finder open with both texts as typed, so the user can correct
        // them.
        QVERIFY(finder && finder->isVisible());
        QCOMPARE(fromField->text(), from);
        QCOMPARE(toField->text(), to);
        finder->close();
        QTRY_VERIFY(finder.isNull());
    }

    void finderEscapeAndCloseBoxSearchNothing() {
        // Runs once closing with Escape and once with the close box; neither may search.
        for (const bool escape : {true, false}) {
            QPointer<QDialog> finder = OpenConverterFinder(MainWindow());
            QTest::keyClicks(finder->findChild<QLineEdit*>("finderFrom"), "pic");
            QTest::keyClicks(finder->findChild<QLineEdit*>("finderTo"), "png");
            if (escape) {
                // Escape is sent to the focused field and still closes the whole finder.
                QTest::keyClick(finder->findChild<QLineEdit*>("finderTo"), Qt::Key_Escape);
            } else {
                finder->close();
            }
            QTRY_VERIFY(finder.isNull());
            QVERIFY(opened_.urls.isEmpty());
        }
    }

    // ---- Uninstall prompt ----

    void uninstallPromptOpensThePageOnlyWhenAsked_data() {
        // Only Next with the box still checked opens the uninstall page.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Next, box checked") << "next" << true;
        QTest::newRow("Next, box cleared") << "clear+next" << false;
        QTest::newRow("close box") << "close" << false;
    }

    void uninstallPromptOpensThePageOnlyWhenAsked() {
        QFETCH(QString, action);
        QFETCH(bool, opens);
        // Has no parent and is owned by the unique_ptr, so it is not deleted on close and the
        // checks after closing still work.
        const std::unique_ptr<QDialog> prompt(CreateUninstallPrompt());
        QCOMPARE(prompt->parentWidget(), nullptr);
        QCOMPARE(prompt->windowTitle(), QString("Uninstall"));
        QCOMPARE(prompt->size(), QSize(300, 100));
        auto* visit = prompt->findChild<QCheckBox*>("uninstallVisit");
        QCOMPARE(visit->text(), QString("Full Uninstall - Visit Uninstall Center"));
        // The visit box starts checked, so a plain Next opens the page.
        QVERIFY(visit->isChecked());
        auto* next = prompt->findChild<QPushButton*>("uninstallNext");
        QCOMPARE(next->text(), QString("Next"));
        prompt->show();
        // With no owner, the prompt centres on the screen's available area rather than on the main
        // window.
        const QPoint screenCentre = prompt->screen()->availableGeometry().center();
        QVERIFY((prompt->frameGeometry().center() - screenCentre).manhattanLength() < 30);
        if (action.startsWith("clear")) {
            // Clicks 8 pixels in at half height, on the check indicator, to clear it.
            QTest::mouseClick(visit, Qt::LeftButton, {}, QPoint(8, visit->height() / 2));
            QVERIFY(!visit->isChecked());
        }
        if (action.endsWith("next")) {
            QTest::mouseClick(next, Qt::LeftButton);
        } else {
            prompt->close();
        }
        // The prompt is only hidden; the unique_ptr deletes it at the end of the test.
        QVERIFY(!prompt->isVisible());
        QCOMPARE(opened_.urls.size(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(opened_.urls[0], QUrl(QString::fromStdString(UninstallPageUrl())));
        }
    }

    // The "-U" path: the prompt runs its own loop and returns once Next is pressed.
    void uninstallPromptLoopEndsOnNext() {
        // The timer fires inside the prompt's own loop, which is the only time the prompt is modal
        // and its Next button can be pressed.
        QString modal;
        QTimer::singleShot(50, [&modal] {
            QWidget* prompt = QApplication::activeModalWidget();
            modal = prompt != nullptr ? prompt->objectName() : QString();
            // Pressed in any case, so that a failure cannot leave the loop running.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == "uninstallPrompt" && window->isVisible()) {
                    window->findChild<QPushButton*>("uninstallNext")->click();
                }
            }
        });
        // Returns only after Next ends its loop.
        RunUninstallPrompt();
        QCOMPARE(modal, QString("uninstallPrompt"));
        // Next with the box left checked opens the page here too.
        QCOMPARE(opened_.urls.size(), 1);
    }

    // ---- All three at a large desktop font ----

    // The positions are made for the standard font; with a larger one a window grows, keeping
    // its proportions, until no caption is cut off.
    void captionsFitAtALargeFont() {
        // Raises the application font by 1.6 times; every dialog made below picks it up.
        const QFont original = QApplication::font();
        QFont large = original;
        large.setPointSizeF(original.pointSizeF() * 1.6);
        QApplication::setFont(large);
        // Puts the old font back on every exit, including a failed check that leaves the test
        // early.
        const auto restore = qScopeGuard([&original] { QApplication::setFont(original); });
        const std::unique_ptr<QDialog> prompt(CreateUninstallPrompt());
        // About and the finder are kept by QPointer, since they delete themselves when closed; the
        // prompt stays with its unique_ptr.
        const QList<QPair<QPointer<QDialog>, QSize>> windows = {
            {OpenAboutDialog(MainWindow()), QSize(360, 240)},
            {OpenConverterFinder(MainWindow()), QSize(370, 60)},
            {prompt.get(), QSize(300, 100)},
        };
        for (const auto& [window, design] : windows) {
            // Each window grows beyond its design width at this font.
            QVERIFY(window->width() > design.width());
            // Equal minimum and maximum sizes mean the grown window still cannot be resized.
            QCOMPARE(window->minimumSize(), window->maximumSize());
            const double ratio = double(window->width()) / window->height();
            // The proportions hold within 0.05; About's 360/240 is 1.5, so its grown ratio must
            // lie between 1.45 and 1.55.
            QVERIFY(qAbs(ratio - double(design.width()) / design.height()) < 0.05);
            // Only direct children are checked; each must lie fully inside the window.
            for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                QVERIFY(window->rect().contains(control->geometry()));
                const auto* label = qobject_cast<QLabel*>(control);
                // Labels with text and check boxes must be at least as wide as their size hint, so
                // their captions are not cut.
                if ((label != nullptr && !label->text().isEmpty()) ||
                    qobject_cast<QCheckBox*>(control) != nullptr) {
                    QVERIFY2(control->width() >= control->sizeHint().width(),
                             qPrintable(control->objectName()));
                }
                if (const auto* button = qobject_cast<QPushButton*>(control)) {
                    // A button's caption must be narrower than the button itself.
                    QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) <
                            button->width());
                }
            }
        }
        // About and the finder are closed by hand; the prompt goes with its unique_ptr.
        windows[0].first->close();
        windows[1].first->close();
        QTRY_VERIFY(windows[0].first.isNull() && windows[1].first.isNull());
    }

    // ---- Update check ----

    void updateCheckShowsItsOutcome_data() {
        // Each row gives the server reply, the button the answerer presses, and the box and home
        // page opening expected.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("opensHomePage");
        const QString newText =
            "A new version of Tessaro is available! Are you ready to download it right now?";
        QTest::newRow("241, Yes") << HttpReply("241") << int(QMessageBox::Yes) << "New Update"
                                  << newText << int(QMessageBox::Question) << true;
        QTest::newRow("241, No") << HttpReply("241") << int(QMessageBox::No) << "New Update"
                                 << newText << int(QMessageBox::Question) << false;
        // A reply padded with spaces still reads as no update.
        QTest::newRow("240 with spaces")
            << HttpReply(" 240 ") << int(QMessageBox::Ok) << "No Update"
            << "There is no update of Tessaro yet. You're using the most recent version."
            << int(QMessageBox::Information) << false;
        // A reply that is an error page is reported as a connection problem.
        QTest::newRow("error page")
            << HttpReply("404 Not Found", "404 Not Found") << int(QMessageBox::Ok) << "Error"
            << "Internet connection problems!" << int(QMessageBox::Critical) << false;
    }

    void updateCheckShowsItsOutcome() {
        QFETCH(QByteArray, reply);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QFETCH(bool, opensHomePage);
        LocalHttpServer server;
        server.ReplyWith(reply);
        // Stored as int in the table, cast back to a standard button here.
        BoxAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
        int finishedCalls = 0;
        // True means the check was started; its result arrives later through the callback.
        QVERIFY(CheckForUpdate(
            MainWindow(), [&finishedCalls](UpdateOutcome) { ++finishedCalls; }, SourceFor(server)));
        // Waits up to 30 s for exactly one call of the callback.
        QTRY_COMPARE_WITH_TIMEOUT(finishedCalls, 1, 30000);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, title);
        QCOMPARE(answerer.seen[0].text, text);
        QCOMPARE(int(answerer.seen[0].icon), icon);
        QCOMPARE(opened_.urls.size(), opensHomePage ? 1 : 0);
        if (opensHomePage) {
            QCOMPARE(opened_.urls[0], QUrl(QString::fromStdString(HomePageUrl())));
        }
        // The busy cursor is removed once the check ends, whatever the outcome.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The one test that waits for the full 10-second limit. The window must stay usable
    // meanwhile: the old check held the main thread until the server answered or the time ran
    // out. The mouse shows the busy cursor, and a second check is refused while one runs.
    void updateCheckKeepsTheWindowUsableForTheWholeWait() {
        LocalHttpServer server;
        // The server accepts the request but never answers, so only the time limit ends the check.
        server.NeverAnswer();
        // Child of the owner, deleted with it in cleanup.
        auto* button = new QPushButton("Press me", MainWindow());
        button->show();
        int presses = 0;
        QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
        BoxAnswerer answerer;
        bool finished = false;
        // Starts at a value other than the expected one, so the final comparison proves the
        // callback set it.
        UpdateOutcome outcome = UpdateOutcome::NewVersion;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(CheckForUpdate(
            MainWindow(),
            [&](UpdateOutcome o) {
                finished = true;
                outcome = o;
            },
            SourceFor(server, kUpdateIdleLimit)));
        // The call returns before any answer arrives: the check is not blocking.
        QVERIFY(!finished);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // A second check is refused and returns false while one runs.
        QVERIFY(!CheckForUpdate(MainWindow(), {}, SourceFor(server)));
        // The click is made from the event loop while the check is still waiting, proving the
        // window still handles input.
        QTimer::singleShot(200, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        QTRY_COMPARE_WITH_TIMEOUT(presses, 1, 30000);
        QVERIFY(!finished);
        // Waits up to 60 s for the time limit to end the check.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
        // The check gave up no sooner than the full limit.
        QVERIFY(clock.elapsed() >= kUpdateIdleLimit.count());
        QCOMPARE(outcome, UpdateOutcome::ConnectionProblem);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].text, QString("Internet connection problems!"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // One request only: the refused second check sent nothing.
        QCOMPARE(server.Received().size(), 1);
    }

    void scheduledCheckAsksOnceAWeek() {
        LocalHttpServer server;
        server.ReplyWith(HttpReply("240"));
        ConverterSettings settings;
        // Dates count seconds, hence 8 × 86400 for a last check 8 days ago, past the one-week
        // range.
        settings.UpdateRange = 1;  // every week
        const int64_t before = CurrentLocalDate();
        settings.UpdateDate = static_cast<int32_t>(before - 8 * 86400);
        BoxAnswerer no(QMessageBox::No);
        // True means the question was asked; it is answered No here.
        QVERIFY(ScheduledUpdateCheck(MainWindow(), settings, SourceFor(server)));
        QCOMPARE(no.seen.size(), 1);
        QCOMPARE(no.seen[0].title, QString("Check for Updates"));
        QCOMPARE(no.seen[0].text, QString("Do you want to check for updates?"));
        QCOMPARE(no.seen[0].icon, QMessageBox::Question);
        // No still moves the date, so the next start does not ask again.
        QVERIFY(settings.UpdateDate >= before && settings.UpdateDate <= CurrentLocalDate());
        // A second call right away is within the week, so it neither asks nor returns true.
        QVERIFY(!ScheduledUpdateCheck(MainWindow(), settings, SourceFor(server)));
        QTest::qWait(50);
        QCOMPARE(no.seen.size(), 1);
        // Answering No sends no request at all.
        QVERIFY(server.Received().isEmpty());
    }

    void scheduledCheckYesAsksTheServer() {
        LocalHttpServer server;
        server.ReplyWith(HttpReply("240"));
        ConverterSettings settings;
        settings.UpdateRange = 0;  // every day
        // Two days ago is past the daily range.
        settings.UpdateDate = static_cast<int32_t>(CurrentLocalDate() - 2 * 86400);
        BoxAnswerer yes(QMessageBox::Yes);
        QVERIFY(ScheduledUpdateCheck(MainWindow(), settings, SourceFor(server)));
        // Two boxes: the question, then the outcome of the check that Yes started.
        QTRY_COMPARE_WITH_TIMEOUT(yes.seen.size(), 2, 30000);
        QCOMPARE(yes.seen[1].title, QString("No Update"));
        QCOMPARE(server.Received().size(), 1);
        QTRY_COMPARE(QApplication::overrideCursor(), nullptr);
    }

    void scheduledCheckNeverAsksWhenSetToNever() {
        ConverterSettings settings;
        // The range this test treats as never; the date is left at 0.
        settings.UpdateRange = 5;
        settings.UpdateDate = 0;
        BoxAnswerer answerer;
        // Called without a source, so it falls back to its default source, which must not be
        // reached here.
        QVERIFY(!ScheduledUpdateCheck(MainWindow(), settings));
        QTest::qWait(50);
        QVERIFY(answerer.seen.isEmpty());
        // The date is not moved when no question is asked.
        QCOMPARE(settings.UpdateDate, 0);
    }

    // ---- Screenshot pictures ----

    void screenshotWritesTwoPicturesAtQuality90() {
        // Removed with its files when the test ends.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ScreenshotStage staged;
        const auto problem =
            RunScreenshotMode(folder.path().toStdString(), [&staged](const ScreenshotStage& stage) {
                staged = stage;
                auto window = std::make_unique<QWidget>();
                window->setAutoFillBackground(true);
                QPalette palette = window->palette();
                palette.setColor(QPalette::Window, Qt::white);
                window->setPalette(palette);
                auto* layout = new QVBoxLayout(window.get());
                layout->addWidget(new QLabel("Staged main window"));
                return window;
            });
        QVERIFY2(!problem, problem ? problem->c_str() : "");
        // The screenshot mode sets the run state's special mode to "T".
        QCOMPARE(TheRunState().SpecialMode, std::string("T"));
        // Seven staged input files, each ending in .pic.
        QCOMPARE(staged.inputPaths.size(), size_t{7});
        for (const std::string& path : staged.inputPaths) {
            QVERIFY(path.size() > 4 && path.substr(path.size() - 4) == ".pic");
        }

        // Two files: the full picture and a thumbnail marked by an extra x.
        const QString full = folder.filePath("vorlent1.jpg");
        const QString thumbnail = folder.filePath("vorlent1x.jpg");
        const QImage picture(full);
        QCOMPARE(picture.size(), QSize(510, 330));
        QCOMPARE(QImage(thumbnail).size(), QSize(180, 116));  // 180 / (510 / 330) = 116.47
        // Both files are saved at JPEG quality 90.
        QCOMPARE(JpegQuality(full), std::string("90"));
        QCOMPARE(JpegQuality(thumbnail), std::string("90"));

        // The site address stands in black 35 pixels from the right and 26 from the bottom.
        QFont font("Tahoma");
        // Measured as 8 pt Tahoma, the font the address is checked against.
        font.setPointSizeF(8);
        // 3780 dots per metre is 96 dpi (3780 × 0.0254 ≈ 96), so the metrics match a 96 dpi
        // drawing, whatever the screen.
        QImage measure(1, 1, QImage::Format_RGB32);
        measure.setDotsPerMeterX(3780);
        measure.setDotsPerMeterY(3780);
        const QFontMetrics metrics(font, &measure);
        // The text's box runs from `left` to `right`, starting 26 pixels above the bottom edge and
        // one line high.
        const int right = picture.width() - 35;
        const int left = right - metrics.horizontalAdvance(QString::fromStdString(SiteAddress()));
        const int top = picture.height() - 26;
        int darkInside = 0;
        int darkRightOf = 0;
        for (int y = top; y < top + metrics.height(); ++y) {
            for (int x = left; x < picture.width(); ++x) {
                // A pixel counts as dark below gray 100 out of 255.
                if (qGray(picture.pixel(x, y)) < 100) {
                    (x < right ? darkInside : darkRightOf) += 1;
                }
            }
        }
        // More than 20 dark pixels inside the box show the address was drawn there; none right of
        // it shows it ends 35 pixels from the edge.
        QVERIFY(darkInside > 20);
        QCOMPARE(darkRightOf, 0);
    }

    void screenshotWritesNothingWithoutFolderOrWindow() {
        QTemporaryDir folder;
        bool staged = false;
        // Records whether staging ran; it must not for a missing folder.
        const auto stage = [&staged](const ScreenshotStage&) {
            staged = true;
            return std::make_unique<QWidget>();
        };
        const std::string missing = folder.filePath("missing").toStdString();
        // A missing folder is reported with its path before any staging.
        const auto noFolder = RunScreenshotMode(missing, stage);
        QVERIFY(noFolder);
        QCOMPARE(*noFolder, "The folder for the screenshots does not exist: " + missing);
        QVERIFY(!staged);
        // Without a folder parameter the pictures go beside the program.
        QCOMPARE(ScreenshotFolder(""), std::optional<std::string>(ProgramFolder()));
        // With the program's own staging no window comes back here, so the mode reports a problem.
        const auto noWindow = RunScreenshotMode(folder.path().toStdString(), StageMainWindow());
        QVERIFY(noWindow);
        // No file is written when there is no window.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    }
};

}  // namespace tessaro

// Makes the QApplication and runs every private slot of DialogsTest as a test.
QTEST_MAIN(tessaro::DialogsTest)
#include "dialogs_test.moc"
