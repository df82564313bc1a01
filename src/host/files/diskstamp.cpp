#include "diskstamp.h"

#include <QFile>

#include <sys/stat.h>

namespace tavelo {

DiskStamp DiskStamp::of(const QString &path)
{
    DiskStamp stamp;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(info.st_size);
#ifdef __APPLE__
    const struct timespec &modified = info.st_mtimespec;
#else
    const struct timespec &modified = info.st_mtim;
#endif
    stamp.modifiedNs = qint64(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
    stamp.inode = quint64(info.st_ino);
    return stamp;
}

} // namespace tavelo
