#include "web/update_check.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace tessaro {
namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kMaxVersionDigits = 9;

// One fetch in flight: owns its network manager and idle timer, delivers once, then goes.
class VersionFetch : public QObject {
  public:
    VersionFetch(VersionTextCallback done, std::chrono::milliseconds idleLimit)
        : done_(std::move(done)) {
        idleTimer_.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the limit is a promise to the user.
        idleTimer_.setTimerType(Qt::PreciseTimer);
        idleTimer_.setInterval(idleLimit);
        QObject::connect(&idleTimer_, &QTimer::timeout, this, [this] { Finish({}); });
    }

    void Start(const QUrl& url, const std::string& userAgent) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(userAgent));
        request.setRawHeader("Accept", "*/*");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        reply_ = manager_.get(request);
        // Qt keeps no more than this much of the body waiting to be read.
        reply_->setReadBufferSize(static_cast<qint64>(kUpdateReadLimit));
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, this,
                         [this] { idleTimer_.start(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { ReadAvailable(); });
        QObject::connect(reply_, &QNetworkReply::finished, this, [this] { OnFinished(); });
        idleTimer_.start();
    }

    // Hands `text` to the caller through the event loop, so the callback never runs inside
    // Qt Network's own signal handling, and removes this fetch.
    void Finish(const std::string& text) {
        if (delivered_) {
            return;
        }
        delivered_ = true;
        idleTimer_.stop();
        if (reply_ != nullptr && reply_->isRunning()) {
            reply_->abort();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done_), text] { done(text); },
            Qt::QueuedConnection);
        deleteLater();
    }

  private:
    void ReadAvailable() {
        if (delivered_) {
            return;
        }
        idleTimer_.start();
        const qint64 room = static_cast<qint64>(kUpdateReadLimit) - body_.size();
        if (room > 0) {
            body_.append(reply_->read(room));
        }
        if (body_.size() >= static_cast<qint64>(kUpdateReadLimit)) {
            Finish(VersionTextFromBody(std::string_view(body_.constData(), body_.size())));
        }
    }

    void OnFinished() {
        if (delivered_) {
            return;
        }
        if (reply_->error() != QNetworkReply::NoError) {
            // An unreachable server, a TLS failure or an HTTP error page: nothing to read.
            Finish({});
            return;
        }
        ReadAvailable();
        Finish(VersionTextFromBody(std::string_view(body_.constData(), body_.size())));
    }

    VersionTextCallback done_;
    QNetworkAccessManager manager_{this};
    QNetworkReply* reply_ = nullptr;
    QTimer idleTimer_{this};
    QByteArray body_;
    bool delivered_ = false;
};

}  // namespace

std::string VersionTextFromBody(std::string_view body) {
    body = body.substr(0, body.find('\0'));
    body = body.substr(0, body.find("\r\n\r\n"));
    const size_t first = body.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    body = body.substr(first, body.find_last_not_of(' ') - first + 1);
    // Latin-1 has one byte per character, so three bytes are three characters.
    return std::string(body.substr(0, 3));
}

int VersionNumberOf(std::string_view text) {
    int number = 0;
    for (size_t i = 0; i < text.size() && i < kMaxVersionDigits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            break;
        }
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

UpdateOutcome ClassifyVersionText(std::string_view versionText, int ownVersion) {
    const int number = VersionNumberOf(versionText);
    if (number == 0) {
        return UpdateOutcome::ConnectionProblem;
    }
    return number > ownVersion ? UpdateOutcome::NewVersion : UpdateOutcome::NoUpdate;
}

void FetchVersionText(const std::string& url, const std::string& userAgent,
                      VersionTextCallback done, std::chrono::milliseconds idleLimit) {
    if (QCoreApplication::instance() == nullptr) {
        done({});
        return;
    }
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (url.empty() || !address.isValid() || address.host().isEmpty() ||
        (scheme != "http" && scheme != "https")) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done({}); },
            Qt::QueuedConnection);
        return;
    }
    // The fetch deletes itself once it has delivered its answer; one still waiting when the
    // program ends goes with the application object.
    auto* fetch = new VersionFetch(std::move(done), idleLimit);
    fetch->setParent(QCoreApplication::instance());
    fetch->Start(address, userAgent);
}

std::optional<int> UpdateIntervalDays(int32_t updateRange) {
    switch (updateRange) {
        case 0:
            return 1;
        case 1:
            return 7;
        case 3:
            return 90;
        case 4:
            return 180;
        case 5:
            return std::nullopt;
        default:
            return 30;
    }
}

bool ScheduledCheckDue(int32_t updateRange, int64_t updateDate, int64_t now) {
    const std::optional<int> days = UpdateIntervalDays(updateRange);
    return days && updateDate + static_cast<int64_t>(*days) * kSecondsPerDay < now;
}

}  // namespace tessaro
