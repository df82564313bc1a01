#include "recentfilelist.h"
#include "core/json/jsonwriter.h"
#include "documenttexts.h"

#include <boost/json.hpp>

namespace tavelo {

namespace {

QString jsonText(const boost::json::value &value)
{
    const auto &s = value.as_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

boost::json::string toJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace

namespace recentfiles {

QString fileNameOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

RecentFileList parse(const std::optional<QString> &json)
{
    RecentFileList list;
    if (!json)
        return list;
    boost::system::error_code ec;
    const QByteArray utf8 = json->toUtf8();
    const boost::json::value root
        = boost::json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), ec);
    if (ec || !root.is_array())
        return list;
    for (const auto &item : root.as_array()) {
        const auto *object = item.if_object();
        if (!object)
            continue;
        const auto *path = object->if_contains("path");
        if (!path || !path->is_string())
            continue;
        RecentFileEntry entry;
        entry.path = jsonText(*path);
        const auto *name = object->if_contains("name");
        entry.name = name && name->is_string() ? jsonText(*name) : fileNameOf(entry.path);
        const auto *openedAt = object->if_contains("openedAt");
        if (openedAt && openedAt->is_string())
            entry.openedAt = jsonText(*openedAt);
        list.append(entry);
    }
    return list;
}

QString serialize(const RecentFileList &list)
{
    boost::json::array array;
    for (const auto &entry : list) {
        boost::json::object object;
        object["path"] = toJson(entry.path);
        object["name"] = toJson(entry.name);
        object["openedAt"] = toJson(entry.openedAt);
        array.emplace_back(std::move(object));
    }
    return QString::fromStdString(json::compact(array));
}

RecentFileList withAdded(RecentFileList list, const QString &path, const QString &openedAt)
{
    list = withRemoved(std::move(list), path);
    list.prepend({path, fileNameOf(path), openedAt});
    while (list.size() > kMaxEntries)
        list.removeLast();
    return list;
}

RecentFileList withRemoved(RecentFileList list, const QString &path)
{
    list.removeIf([&](const RecentFileEntry &e) { return e.path == path; });
    return list;
}

QStringList paths(const RecentFileList &list)
{
    QStringList out;
    out.reserve(list.size());
    for (const auto &entry : list)
        out.append(entry.path);
    return out;
}

} // namespace recentfiles

QString formatWindowTitle(const std::optional<QString> &filePath, bool dirty)
{
    QString base = QString::fromUtf8(kUntitledName);
    if (filePath) {
        base = recentfiles::fileNameOf(*filePath);
        if (base.endsWith(QLatin1String(".org")))
            base.chop(4);
    }
    QString title = base + QStringLiteral(".org");
    if (dirty)
        title += QStringLiteral(" ●");
    return title;
}

} // namespace tavelo
