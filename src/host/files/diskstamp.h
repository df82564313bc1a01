#pragma once

#include <QString>

namespace tavelo {

// What a file on disk looked like at one moment: enough to tell that something else replaced or
// rewrote it since (another program, a git checkout, the assistant's server).
struct DiskStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    static DiskStamp of(const QString &path);

    friend bool operator==(const DiskStamp &, const DiskStamp &) = default;
};

} // namespace tavelo
