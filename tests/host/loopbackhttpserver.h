#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for network tests: fixed answers per path (or one chosen
// per request), and a record of every request it received, body included.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

struct LoopbackAnswer
{
    int status = 200;
    QByteArray body;
    QByteArray extraHeaders;       // "Name: value\r\n" lines
    bool silent = false;           // accept the request but never answer
    bool hangUp = false;           // close the connection without a word
    bool undeclaredLength = false; // no Content-Length: the body ends when the connection does
    int trickleMs = 0;             // send the body one byte at a time, this far apart
};

class LoopbackHttpServer
{
public:
    LoopbackHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { onData(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl base() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }
    void answer(const QByteArray &path, LoopbackAnswer a) { m_answers.insert(path, a); }
    // Decides every answer at the time the request arrives, instead of the fixed ones.
    void answerWith(std::function<LoopbackAnswer(const QByteArray &path)> choose)
    {
        m_choose = std::move(choose);
    }
    // Request heads (request line and headers) in arrival order.
    const QList<QByteArray> &requests() const { return m_requests; }
    // Their bodies, in the same order.
    const QList<QByteArray> &bodies() const { return m_bodies; }

private:
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return; // the body is still on its way
        m_requests.append(head);
        m_bodies.append(buffer.mid(end + 4, length));
        buffer.remove(0, end + 4 + length);
        QByteArray target = head.split(' ').value(1);
        const QByteArray path = target.split('?').value(0);
        const auto it = m_answers.constFind(path);
        LoopbackAnswer a = m_choose                 ? m_choose(path)
                           : it != m_answers.cend() ? *it
                                                    : LoopbackAnswer{404, "not found", {}, false};
        if (a.hangUp) {
            socket->abort();
            return;
        }
        if (a.silent)
            return;
        const QByteArray reason = a.status == 200   ? "OK"
                                  : a.status == 204 ? "No Content"
                                  : a.status == 404 ? "Not Found"
                                                    : "Status";
        QByteArray response = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason + "\r\n";
        if (!a.undeclaredLength)
            response += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        response += "Connection: close\r\n" + a.extraHeaders + "\r\n";
        if (a.trickleMs > 0) {
            socket->write(response);
            auto *timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = a.body] {
                if (*sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid((*sent)++, 1));
            });
            timer->start(a.trickleMs);
            return;
        }
        socket->write(response + a.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, LoopbackAnswer> m_answers;
    std::function<LoopbackAnswer(const QByteArray &)> m_choose;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QByteArray> m_requests;
    QList<QByteArray> m_bodies;
};
