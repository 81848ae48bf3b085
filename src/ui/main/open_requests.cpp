#include "ui/main/open_requests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>

#include "ui/main/input_list_ui.h"
#include "ui/main/window_record.h"

namespace tessaro {
namespace {

// A request is every path followed by a NUL byte, and one more NUL byte at its end; the
// answer is a single line feed.
constexpr char kAnswer = '\n';
// How often a window that is busy converting or importing looks at waiting requests again.
constexpr int kBusyRetryMilliseconds = 300;

// The paths of a whole request; false while it is not complete.
bool ParseRequest(const QByteArray& bytes, std::vector<std::string>& paths) {
    if (bytes.isEmpty() || bytes.back() != '\0') {
        return false;
    }
    paths.clear();
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\0', start);
        if (end == start) {
            return end == bytes.size() - 1;  // the closing empty entry
        }
        paths.emplace_back(bytes.constData() + start, static_cast<size_t>(end - start));
        start = end + 1;
    }
    return false;
}

void RaiseWindow(MainWindow& mw) {
    QMainWindow* window = mw.window;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// Adds the paths when the window is free to take them; otherwise tries again shortly.
void TakePaths(MainWindow* mw, std::vector<std::string> paths) {
    if (mw->stopWorkNow || QCoreApplication::closingDown()) {
        QTimer::singleShot(kBusyRetryMilliseconds, mw->window,
                           [mw, paths = std::move(paths)] { TakePaths(mw, paths); });
        return;
    }
    RaiseWindow(*mw);
    DropPaths(*mw, paths);
}

}  // namespace

std::string OpenRequestSocketPath(const std::string& lockPath) {
    const std::string suffix = ".lock";
    const bool hasSuffix =
        lockPath.size() >= suffix.size() &&
        lockPath.compare(lockPath.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (hasSuffix ? lockPath.substr(0, lockPath.size() - suffix.size()) : lockPath) + ".socket";
}

bool ListenForOpenRequests(MainWindow& mw, const std::string& socketPath) {
    auto* server = new QLocalServer(mw.window);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder of the single-instance lock listens, so a socket file that is there
    // was left by a window that has ended.
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    if (!server->listen(QString::fromStdString(socketPath))) {
        delete server;
        return false;
    }
    MainWindow* target = &mw;
    QObject::connect(server, &QLocalServer::newConnection, server, [server, target] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             &QLocalSocket::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, target] {
                buffer->append(socket->readAll());
                std::vector<std::string> paths;
                if (!ParseRequest(*buffer, paths)) {
                    return;
                }
                buffer->clear();
                socket->write(&kAnswer, 1);
                socket->flush();
                // Taken once this event is handled: a folder's scan runs its own event loop.
                QTimer::singleShot(0, target->window, [target, paths = std::move(paths)] {
                    TakePaths(target, paths);
                });
            });
        }
    });
    return true;
}

bool HandOverToRunningWindow(const std::string& socketPath, const std::vector<std::string>& paths,
                             int timeoutMilliseconds) {
    // Blocking socket calls want an application object; a later start has none yet.
    std::unique_ptr<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "tessaro";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QByteArray request;
    for (const std::string& path : paths) {
        request.append(path.data(), static_cast<qsizetype>(path.size()));
        request.append('\0');
    }
    request.append('\0');
    QElapsedTimer clock;
    clock.start();
    auto left = [&] {
        return std::max<int>(1, timeoutMilliseconds - static_cast<int>(clock.elapsed()));
    };
    QLocalSocket socket;
    // The window may be starting still: its socket comes a moment after its lock.
    while (true) {
        socket.connectToServer(QString::fromStdString(socketPath));
        if (socket.waitForConnected(left())) {
            break;
        }
        if (clock.elapsed() >= timeoutMilliseconds) {
            return false;
        }
        socket.abort();
        struct timespec pause {
            0, 50 * 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(left())) {
        return false;
    }
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(left()) || clock.elapsed() >= timeoutMilliseconds) {
            return socket.bytesAvailable() > 0;
        }
    }
    return socket.read(1) == QByteArray(1, kAnswer);
}

}  // namespace tessaro
