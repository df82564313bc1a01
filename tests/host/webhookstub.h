#pragma once

// A chat webhook on 127.0.0.1 for feedback tests: it reads each POST whole, records its body,
// and then answers with the chosen status or closes the connection without a word.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class WebhookStub
{
public:
    // An HTTP status to answer with; 0 closes the connection without answering, -1 keeps it
    // open and never answers.
    int status = 200;

    WebhookStub()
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

    QUrl url() const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/hooks/feedback").arg(m_server.serverPort()));
    }
    // Bodies of the requests received in full, in arrival order.
    const QList<QByteArray> &bodies() const { return m_bodies; }
    // Request heads (request line and headers) in the same order.
    const QList<QByteArray> &heads() const { return m_heads; }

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
            return;
        m_heads.append(head);
        m_bodies.append(buffer.mid(end + 4, length));
        m_buffers.remove(socket);
        if (status == 0) {
            socket->abort();
            return;
        }
        if (status < 0)
            return;
        const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Status";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                      + "\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                        "Connection: close\r\n\r\nok");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QByteArray> m_heads;
    QList<QByteArray> m_bodies;
};
