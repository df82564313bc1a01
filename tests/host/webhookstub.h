#pragma once

// A chat webhook on 127.0.0.1 for feedback tests: it reads each POST whole, records its body,
// and then answers with the chosen status or closes the connection without a word.

#include "loopbackhttpserver.h"

class WebhookStub
{
public:
    // An HTTP status to answer with; 0 closes the connection without answering, -1 keeps it
    // open and never answers.
    int status = 200;

    WebhookStub()
    {
        m_server.answerWith([this](const QByteArray &) {
            LoopbackAnswer a{status, "ok", "Content-Type: text/plain\r\n", status < 0};
            a.hangUp = status == 0;
            return a;
        });
    }

    QUrl url() const { return m_server.base().resolved(QUrl(QStringLiteral("/hooks/feedback"))); }
    // Bodies of the requests received in full, in arrival order.
    const QList<QByteArray> &bodies() const { return m_server.bodies(); }
    // Request heads (request line and headers) in the same order.
    const QList<QByteArray> &heads() const { return m_server.requests(); }

private:
    LoopbackHttpServer m_server;
};
