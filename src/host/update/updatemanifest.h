#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tavelo {

// One package in the release feed: where to fetch it, its minisign signature and, when the
// feed states it, its size in bytes.
struct UpdatePackage
{
    QUrl url;
    QByteArray signature;
    std::optional<qint64> size;
};

// The release feed's answer: the newest version, optional notes and date, and one package
// per target ("linux-x86_64", "darwin-aarch64", ...).
struct UpdateManifest
{
    QString version;
    QString notes;
    QString pubDate;
    QHash<QString, UpdatePackage> platforms;

    static Result<UpdateManifest> parse(const QByteArray &json);
};

// Semantic version order ("1.2.0" > "1.2.0-beta.10" > "1.2.0-beta.9"); a leading "v" is
// allowed. Empty when either text is not a version.
std::optional<int> compareVersions(const QString &a, const QString &b);

// The feed targets that fit this machine, most specific first: "<os>-<arch>-<kind>" for the
// installed form (for example "linux-x86_64-appimage"), then "<os>-<arch>".
QStringList updateTargets(const QString &installKind = {});

} // namespace tavelo
