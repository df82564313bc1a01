#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavelo {

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the main thread, so the application can
// keep the user's unsaved work before it ends. Only one instance may exist at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tavelo
