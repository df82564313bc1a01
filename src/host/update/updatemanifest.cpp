/*
 * Reads the JSON release feed and does the version and target matching that update checks rely on.
 * A semantic version string is parsed into numeric parts plus pre-release identifiers, and
 * compareVersions orders two such strings. updateTargets builds this machine's feed keys from the
 * OS, the CPU architecture and the install kind. UpdateManifest::parse accepts a feed only if it
 * has a valid version and a platforms object. It keeps every platform entry as found, and leaves
 * judging each one to whoever picks it.
 */
#include "updatemanifest.h"

#include "core/i18n/catalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSysInfo>

namespace tavelo {

namespace {

struct Version
{
    // The three numeric parts of a version; pre-release identifiers are split on dots, so
    // "beta.10" becomes ["beta", "10"].
    int major = 0, minor = 0, patch = 0;
    QStringList pre;
};

std::optional<Version> parseVersion(QString text)
{
    // Leading zeros are rejected, so "01.2.3" fails. An optional "v" and build metadata after "+"
    // are accepted, and the metadata is then ignored.
    static const QRegularExpression re(QStringLiteral(
        "^v?(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)(?:-([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?"
        "(?:\\+[0-9A-Za-z.-]+)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    Version v;
    bool ok1 = false, ok2 = false, ok3 = false;
    v.major = m.captured(1).toInt(&ok1);
    v.minor = m.captured(2).toInt(&ok2);
    v.patch = m.captured(3).toInt(&ok3);
    // A part too large for an int fails toInt, and the whole version counts as unparseable.
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    if (m.hasCaptured(4) && !m.captured(4).isEmpty())
        v.pre = m.captured(4).split(QLatin1Char('.'));
    return v;
}

int sign(qint64 d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Pre-release identifiers: numbers compare as numbers and sort before words.
int comparePre(const QStringList &a, const QStringList &b)
{
    // A version without pre-release ranks above any pre-release of the same number: "1.2.0" beats
    // "1.2.0-rc.1".
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
    // Identifiers are compared in pairs. Example: "beta.10" against "beta.9" has an equal first
    // pair, then 10 > 9 numerically, so the result is 1, where a text comparison would have given
    // -1.
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i) {
        bool na = false, nb = false;
        const qulonglong x = a[i].toULongLong(&na);
        const qulonglong y = b[i].toULongLong(&nb);
        if (na && nb) {
            if (x != y)
                return x < y ? -1 : 1;
        } else if (na != nb) {
            return na ? -1 : 1;
        } else if (const int c = a[i].compare(b[i]); c != 0) {
            return sign(c);
        }
    }
    // When every shared identifier is equal, the longer list ranks higher: "alpha" < "alpha.1".
    return sign(a.size() - b.size());
}

// Qt's architecture names are mapped to the feed's names; any other name is passed through
// unchanged.
QString architecture()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (arch == QLatin1String("i386"))
        return QStringLiteral("i686");
    if (arch == QLatin1String("arm"))
        return QStringLiteral("armv7");
    return arch;
}

QString operatingSystem()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("darwin");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    // Every platform other than macOS and Windows reports "linux".
    return QStringLiteral("linux");
#endif
}

} // namespace

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const auto x = parseVersion(a);
    const auto y = parseVersion(b);
    if (!x || !y)
        return std::nullopt;
    if (x->major != y->major)
        return sign(x->major - y->major);
    if (x->minor != y->minor)
        return sign(x->minor - y->minor);
    if (x->patch != y->patch)
        return sign(x->patch - y->patch);
    // Major, minor and patch decide first; pre-release identifiers only break a tie.
    return comparePre(x->pre, y->pre);
}

QStringList updateTargets(const QString &installKind)
{
    const QString base = operatingSystem() + QLatin1Char('-') + architecture();
    if (installKind.isEmpty())
        return {base};
    // Example: on 64-bit Linux with kind "appimage" this gives ["linux-x86_64-appimage",
    // "linux-x86_64"].
    return {base + QLatin1Char('-') + installKind, base};
}

Result<UpdateManifest> UpdateManifest::parse(const QByteArray &json)
{
    using R = Result<UpdateManifest>;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return R::failure(text("updateError.manifestNotJson"));
    const QJsonObject root = doc.object();
    UpdateManifest m;
    m.version = root.value(QLatin1String("version")).toString();
    if (!parseVersion(m.version))
        return R::failure(text("updateError.manifestNoVersion"));
    // A missing notes or pub_date becomes an empty string and is not an error.
    m.notes = root.value(QLatin1String("notes")).toString();
    m.pubDate = root.value(QLatin1String("pub_date")).toString();
    const QJsonValue platforms = root.value(QLatin1String("platforms"));
    if (!platforms.isObject())
        return R::failure(text("updateError.manifestNoPlatforms"));
    const QJsonObject entries = platforms.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An entry that is not an object becomes an empty one, which yields an invalid URL and an
        // empty signature for the later checks to reject.
        const QJsonObject entry = it.value().toObject();
        const QUrl url(entry.value(QLatin1String("url")).toString(), QUrl::StrictMode);
        const QString signature = entry.value(QLatin1String("signature")).toString();
        // Entries are checked when one is chosen: a broken entry for another machine is no
        // reason to refuse the whole feed.
        std::optional<qint64> size;
        // A size that is missing, negative, not a number or beyond the checked bound is dropped.
        // The bound keeps the conversion to qint64 in range.
        if (const QJsonValue declared = entry.value(QLatin1String("size"));
            declared.isDouble() && declared.toDouble() >= 0
            && declared.toDouble() <= 9007199254740992.0)
            size = qint64(declared.toDouble());
        m.platforms.insert(it.key(), UpdatePackage{url, signature.toUtf8(), size});
    }
    return m;
}

} // namespace tavelo
