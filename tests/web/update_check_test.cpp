// The update check's fetch against a real HTTP server on 127.0.0.1, the reading of its answer,
// the schedule and the maker's addresses.
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "local_http_server.h"
#include "web/addresses.h"
#include "web/update_check.h"

namespace tessaro {
namespace {

using test::HttpReply;
using test::LocalHttpServer;

constexpr std::chrono::milliseconds kShortLimit{1500};

struct Answer {
    bool done = false;
    int calls = 0;
    std::string text;
};

std::shared_ptr<Answer> StartFetch(const QString& url,
                                   std::chrono::milliseconds limit = kShortLimit) {
    auto answer = std::make_shared<Answer>();
    FetchVersionText(
        url.toStdString(), "Tessaro 2.4",
        [answer](const std::string& text) {
            answer->done = true;
            ++answer->calls;
            answer->text = text;
        },
        limit);
    return answer;
}

// Waits (running the event loop) until the answer is there.
bool WaitFor(const Answer& answer) {
    return QTest::qWaitFor([&answer] { return answer.done; }, 60000);
}

}  // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The tests talk to 127.0.0.1 only; a proxy of the machine must not come between.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void bodyRuleAndOutcomes_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<int>("outcome");
        const int problem = static_cast<int>(UpdateOutcome::ConnectionProblem);
        const int none = static_cast<int>(UpdateOutcome::NoUpdate);
        const int newer = static_cast<int>(UpdateOutcome::NewVersion);
        QTest::newRow("newer") << HttpReply("241") << "241" << newer;
        QTest::newRow("same, spaces around") << HttpReply(" 240 ") << "240" << none;
        QTest::newRow("only three characters count") << HttpReply("2410") << "241" << newer;
        QTest::newRow("leading digits of 24x") << HttpReply("24x") << "24x" << none;
        QTest::newRow("older") << HttpReply("100\r\n") << "100" << none;
        QTest::newRow("no digits") << HttpReply("<html>hello</html>") << "<ht" << problem;
        QTest::newRow("empty body") << HttpReply("") << "" << problem;
        QTest::newRow("body ends at a blank line") << HttpReply("  \r\n\r\n999") << "" << problem;
        QTest::newRow("body ends at a zero byte") << HttpReply(QByteArray("\0"
                                                                          "241",
                                                                          4))
                                                  << "" << problem;
        QTest::newRow("long body, first digits")
            << HttpReply("250" + QByteArray(5000, 'x')) << "250" << newer;
        // Only the first 2048 bytes of the body are read: the version after them is not seen.
        QTest::newRow("2048-byte limit") << HttpReply(QByteArray(2047, ' ') + "241") << "2" << none;
        // An error page is a failure even when its text begins with digits.
        QTest::newRow("404 page") << HttpReply("404 Not Found", "404 Not Found") << "" << problem;
        QTest::newRow("500 page") << HttpReply("999", "500 Internal Server Error") << "" << problem;
    }

    void bodyRuleAndOutcomes() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, versionText);
        QFETCH(int, outcome);
        LocalHttpServer server;
        server.ReplyWith(reply);
        const auto answer = StartFetch(server.Url("/files/vorlent.dat"));
        QVERIFY(WaitFor(*answer));
        QCOMPARE(QString::fromLatin1(answer->text), versionText);
        QCOMPARE(static_cast<int>(ClassifyVersionText(answer->text, 240)), outcome);
        QTest::qWait(50);
        QCOMPARE(answer->calls, 1);
    }

    void requestCarriesPathAndUserAgent() {
        LocalHttpServer server;
        server.ReplyWith(HttpReply("241"));
        const auto answer = StartFetch(server.Url("/files/vorlent.dat"));
        QVERIFY(WaitFor(*answer));
        QCOMPARE(server.Received().size(), 1);
        const QByteArray request = server.Received().front();
        QVERIFY2(request.startsWith("GET /files/vorlent.dat HTTP/1.1\r\n"), request.constData());
        QVERIFY2(request.contains("\r\nUser-Agent: Tessaro 2.4\r\n"), request.constData());
        QVERIFY2(request.contains("\r\nHost: 127.0.0.1:"), request.constData());
    }

    // The old hand-written exchange sent "GET ..." in plain text to port 80 whatever the
    // scheme; an https address must now start a TLS handshake with the named port.
    void httpsAddressIsFetchedOverTls() {
        LocalHttpServer server;
        server.ReplyWith(HttpReply("241"));
        const auto answer = StartFetch(server.Url("/files/vorlent.dat", "https"));
        QVERIFY(WaitFor(*answer));
        QCOMPARE(answer->text, std::string());
        QCOMPARE(server.Received().size(), 1);
        const QByteArray greeting = server.Received().front();
        QVERIFY(!greeting.isEmpty());
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(greeting[0])), 0x16);  // handshake
        QVERIFY(!greeting.contains("GET "));
    }

    // The fetch must not hold the thread that starts it: it returns before any answer, and
    // events queued after it run while the server keeps silent.
    void fetchReturnsAtOnceAndTheEventLoopRuns() {
        LocalHttpServer server;
        server.NeverAnswer();
        const auto answer = StartFetch(server.Url("/files/vorlent.dat"));
        QVERIFY(!answer->done);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QVERIFY(QTest::qWaitFor([&ticks] { return ticks >= 3; }, 60000));
        QVERIFY(!answer->done);
        // Silence for the idle limit gives up with no version text.
        QVERIFY(WaitFor(*answer));
        QCOMPARE(answer->text, std::string());
        QCOMPARE(server.Received().size(), 1);
    }

    // The limit counts time without data, not the whole transfer: a reply that trickles in with
    // pauses shorter than the limit is read even though it takes longer than the limit overall.
    void limitCountsOnlyTimeWithoutData() {
        LocalHttpServer server;
        server.ReplyInPieces({{0, HttpReply("2")}, {1500, "4"}, {1500, "1"}});
        QElapsedTimer clock;
        clock.start();
        const auto answer =
            StartFetch(server.Url("/files/vorlent.dat"), std::chrono::milliseconds(2500));
        QVERIFY(WaitFor(*answer));
        QCOMPARE(answer->text, std::string("241"));
        QVERIFY(clock.elapsed() > 2500);
    }

    void unusableAddressesGiveNothing_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("not an address") << "no address at all";
        QTest::newRow("ftp") << "ftp://127.0.0.1/files/vorlent.dat";
        QTest::newRow("local file") << "file:///etc/hostname";
    }

    void unusableAddressesGiveNothing() {
        QFETCH(QString, url);
        const auto answer = StartFetch(url);
        QVERIFY(!answer->done);  // answered through the event loop like every other fetch
        QVERIFY(WaitFor(*answer));
        QCOMPARE(answer->text, std::string());
    }

    void refusedConnectionGivesNothing() {
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }
        const auto answer =
            StartFetch(QStringLiteral("http://127.0.0.1:%1/files/vorlent.dat").arg(port));
        QVERIFY(WaitFor(*answer));
        QCOMPARE(answer->text, std::string());
    }

    void versionNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("three digits") << "241" << 241;
        QTest::newRow("digits then letter") << "24x" << 24;
        QTest::newRow("letter first") << "x24" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blank first") << " 24" << 0;
        QTest::newRow("never overflows") << "99999999999999" << 999999999;
    }

    void versionNumbers() {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(VersionNumberOf(text.toStdString()), number);
    }

    void scheduleIntervals_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("days");  // 0: never
        QTest::newRow("every day") << 0 << 1;
        QTest::newRow("every week") << 1 << 7;
        QTest::newRow("every month") << 2 << 30;
        QTest::newRow("every 3 months") << 3 << 90;
        QTest::newRow("every 6 months") << 4 << 180;
        QTest::newRow("never") << 5 << 0;
        QTest::newRow("unknown high") << 6 << 30;
        QTest::newRow("unknown negative") << -1 << 30;
    }

    void scheduleIntervals() {
        QFETCH(int, range);
        QFETCH(int, days);
        const std::optional<int> interval = UpdateIntervalDays(range);
        QCOMPARE(interval.value_or(0), days);
        const int64_t now = 1'700'000'000;
        const int64_t span = int64_t{days} * 86400;
        // Due only once the last check plus the interval lies strictly before now.
        QCOMPARE(ScheduledCheckDue(range, now - span - 1, now), days != 0);
        QCOMPARE(ScheduledCheckDue(range, now - span, now), false);
        QCOMPARE(ScheduledCheckDue(range, 0, now), days != 0);
    }

    void addressesFollowTheSiteAddress() {
        std::string site = SiteAddress();
        while (!site.empty() && site.back() == '/') {
            site.pop_back();
        }
        QVERIFY(site.find("://") != std::string::npos);
        QCOMPARE(HomePageUrl(), site + "/vorlent/");
        QCOMPARE(UpdateDataUrl(), site + "/files/vorlent.dat");
        QCOMPARE(UninstallPageUrl(), site + "/vorlent/uninstall.html");
        QCOMPARE(ConverterSearchUrl("pic", "png"), site + "/find/pic-png/");
        QCOMPARE(SupportMailUrl(), "mailto:" + SupportEmail());
        QCOMPARE(FeedbackMailUrl("Tessaro 2.4"),
                 "mailto:" + SupportEmail() + "?subject=Tessaro%202.4%20Feedback");
    }
};

}  // namespace tessaro

QTEST_GUILESS_MAIN(tessaro::UpdateCheckTest)
#include "update_check_test.moc"
