/*
 * Loads the SVG icons bundled under :/icons and turns them into pixmaps and icons in a requested
 * colour. svgSource reads each file only once. pixmap recolours a copy of the source by text
 * replacement, renders it at device size and marks it with the device pixel ratio. cachedPixmap
 * memoises pixmap by name, colour, size, ratio and fill, and icon gathers three sizes at two
 * ratios.
 */
#include "icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tavelo::icons {

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

const QByteArray &svgSource(const QString &name)
{
    // Cached: the same few icons are drawn again on every theme change.
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(resourcePath(name));
        // A missing or unreadable file is cached as empty bytes, so it is not read again and its
        // pixmaps come out transparent.
        it = cache.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

bool exists(const QString &name)
{
    return QFile::exists(resourcePath(name));
}

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio,
               bool filled)
{
    // A copy, so the replacements below never change the cached source.
    QByteArray svg = svgSource(name);
    // Filling runs first, turning unfilled shapes into currentColor so that the next replacement
    // colours them as well.
    if (filled)
        svg.replace("fill=\"none\"", "fill=\"currentColor\"");
    // HexRgb leaves out alpha; the colour's alpha is applied as painter opacity instead.
    svg.replace("currentColor", color.name(QColor::HexRgb).toUtf8());
    const int device = qRound(size * devicePixelRatio);
    QPixmap pm(device, device);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (renderer.isValid()) {
        QPainter painter(&pm);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QPixmap cachedPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio,
                     bool filled)
{
    static QHash<QString, QPixmap> cache;
    // HexArgb in the key keeps colours that differ only in alpha apart, and the trailing f or
    // empty field separates filled and unfilled pixmaps.
    const QString key = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
                        + QString::number(size) + QLatin1Char('|')
                        + QString::number(devicePixelRatio)
                        + (filled ? QStringLiteral("|f") : QStringLiteral("|"));
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, pixmap(name, color, size, devicePixelRatio, filled));
    return *it;
}

QIcon icon(const QString &name, const QColor &color)
{
    QIcon result;
    for (int size : {16, 20, 24}) {
        result.addPixmap(pixmap(name, color, size, 1.0));
        result.addPixmap(pixmap(name, color, size, 2.0));
    }
    return result;
}

} // namespace tavelo::icons
