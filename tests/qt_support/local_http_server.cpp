/*
 * Serves canned HTTP replies to local connections. The constructor listens on a port the system
 * picks, and Accept collects each new socket and the bytes it sends. Once a request header is
 * complete, Answer writes the reply pieces one timer step after another, then disconnects.
 * ReplyWith, ReplyInPieces and NeverAnswer only set the state that is read when a header
 * completes.
 */
#include "local_http_server.h"

#include <QHostAddress>
#include <QTimer>

namespace tessaro::test {

LocalHttpServer::LocalHttpServer() {
    // Port 0 lets the system pick a free port, which Port() and Url() then report.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

LocalHttpServer::~LocalHttpServer() {
    for (QTcpSocket* socket : sockets_) {
        socket->abort();
    }
}

void LocalHttpServer::ReplyWith(const QByteArray& reply) { ReplyInPieces({{0, reply}}); }

void LocalHttpServer::ReplyInPieces(const QList<Piece>& pieces) {
    pieces_ = pieces;
    answer_ = true;
}

void LocalHttpServer::NeverAnswer() { answer_ = false; }

QString LocalHttpServer::Url(const QString& path, const QString& scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(Port()).arg(path);
}

void LocalHttpServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        sockets_.append(socket);
        const qsizetype index = received_.size();
        received_.append(QByteArray());
        // Answers once the request's header is complete. A client that does not speak plain
        // HTTP (a TLS client sends its greeting and waits) is cut off.
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
            // The captured index ties each connection to its own slot in received_, which only
            // grows.
            QByteArray& bytes = received_[index];
            bytes.append(socket->readAll());
            if (bytes.size() >= 4 && !bytes.startsWith("GET ")) {
                socket->close();
                return;
            }
            // The property lets a header be answered once, even as more bytes arrive. answer_ is
            // read only at that moment, so a connection that arrived under NeverAnswer stays
            // unanswered after a later ReplyWith.
            if (bytes.contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                socket->setProperty("answered", true);
                if (answer_) {
                    Answer(socket, 0);
                }
            }
        });
    }
}

void LocalHttpServer::Answer(QTcpSocket* socket, int from) {
    if (from >= pieces_.size()) {
        socket->disconnectFromHost();
        return;
    }
    const Piece piece = pieces_[from];
    // The timer is tied to the socket and dropped with it. Each step reads pieces_ anew, and
    // disconnectFromHost after the last piece lets written bytes go out before the close.
    QTimer::singleShot(piece.delayMs, socket, [this, socket, piece, from] {
        socket->write(piece.bytes);
        socket->flush();
        Answer(socket, from + 1);
    });
}

QByteArray HttpReply(const QByteArray& body, const QByteArray& status) {
    return "HTTP/1.0 " + status +
           "\r\nServer: test\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace tessaro::test
