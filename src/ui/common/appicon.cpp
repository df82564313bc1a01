/*
 * Builds the application icon once and returns that same QIcon on every later call: for each of
 * seven square sizes it paints a rounded square in the brand colour and centres a white people
 * glyph on it.
 */
#include "appicon.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QPainter>
#include <QPixmap>

namespace tavelo {

QIcon appIcon()
{
    // Made once: the light primary is the brand colour whatever the theme.
    static const QIcon icon = [] {
        QIcon out;
        const QColor brand = Palette::light().primary;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pm(size, size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(brand);
            const qreal radius = size * 0.22;
            p.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
            // The glyph is about 62% of the side, centred. At 32 px it is qRound(19.84) = 20 px,
            // placed at (32 - 20) / 2 = 6 from each edge.
            const int glyph = qRound(size * 0.62);
            const QPixmap people = icons::pixmap(QStringLiteral("users"), Qt::white, glyph);
            p.drawPixmap((size - glyph) / 2, (size - glyph) / 2, people);
            p.end();
            out.addPixmap(pm);
        }
        return out;
    }();
    return icon;
}

} // namespace tavelo
