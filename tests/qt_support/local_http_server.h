// A real HTTP server on 127.0.0.1 for the tests of the update check. It runs on the test's own
// event loop, answers every connection with one canned reply (or never answers), and keeps
// what each client sent.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace tessaro::test {

class LocalHttpServer : public QObject {
  public:
    // One piece of the reply and how long after the request (or the previous piece) it is sent.
    struct Piece {
        int delayMs = 0;
        QByteArray bytes;
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    // Every request is answered with `reply`, sent at once, then the connection is closed.
    void ReplyWith(const QByteArray& reply);
    // The reply is sent in pieces, each after its delay; then the connection is closed.
    void ReplyInPieces(const QList<Piece>& pieces);
    // Connections are accepted and read, but never answered nor closed.
    void NeverAnswer();

    quint16 Port() const { return server_.serverPort(); }
    // "http://127.0.0.1:port" + path (the scheme may be changed to ask for TLS).
    QString Url(const QString& path, const QString& scheme = QStringLiteral("http")) const;
    // The bytes each client sent, one entry per connection.
    const QList<QByteArray>& Received() const { return received_; }

  private:
    void Accept();
    void Answer(QTcpSocket* socket, int from);

    QTcpServer server_;
    QList<Piece> pieces_;
    bool answer_ = true;
    QList<QByteArray> received_;
    QList<QTcpSocket*> sockets_;
};

// A status line, a few headers, an empty line and `body`, as an HTTP/1.0 server sends it.
QByteArray HttpReply(const QByteArray& body, const QByteArray& status = "200 OK");

}  // namespace tessaro::test
