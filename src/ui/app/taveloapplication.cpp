#include "taveloapplication.h"
#include "approot.h"
#include "host/files/documenthandover.h"
#include "mainwindow.h"

#include <QDebug>
#include <QFileOpenEvent>

#include <exception>

namespace tavelo {

TaveloApplication::TaveloApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TaveloApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        crashed(QString::fromUtf8(e.what()));
    } catch (...) {
        crashed(QString());
    }
    return false;
}

bool TaveloApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen && m_handover) {
        m_handover->handOverUrls({static_cast<QFileOpenEvent *>(event)->url()});
        return true;
    }
    return QApplication::event(event);
}

void TaveloApplication::crashed(const QString &message)
{
    if (m_window)
        m_window->root().showCrash(std::nullopt, message);
    else
        qWarning().noquote() << QStringLiteral("[SYS-001] Unhandled error:") << message;
}

} // namespace tavelo
