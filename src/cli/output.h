#pragma once

#include "host/files/atomicfile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace tavelo::cli {

struct Io;

// Standard output as a device that notices every failed write (a full disk, a closed pipe):
// the verb's exit status must not claim success for output that never arrived.
class StdoutDevice : public QIODevice
{
public:
    explicit StdoutDevice(int fd);

    bool failed() const { return m_error != 0; }
    // The errno of the first failed write.
    int error() const { return m_error; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_fd;
    int m_error = 0;
};

// Where a verb writes its result: standard output, or a file that is replaced only once the
// whole result has been written. Every failure is reported on standard error.
class OutputFile
{
public:
    explicit OutputFile(Io &io)
        : m_io(io)
    {
    }

    // An empty path or "-" is standard output.
    bool open(const QString &path, AtomicFile::Existing existing = AtomicFile::Existing::Replace);
    bool write(QByteArrayView bytes);
    bool failed() const { return m_failed; }
    // Completes the output; without it a file output is abandoned and the old file stays.
    bool commit();

private:
    bool flushBuffer();
    bool reportFailure(const QString &why);

    Io &m_io;
    QString m_path;
    bool m_toStdout = false;
    bool m_failed = false;
    AtomicFile m_file;
    QByteArray m_buffer;
};

} // namespace tavelo::cli
