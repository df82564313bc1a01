#include "versionbadge.h"

#include "core/i18n/catalog.h"
#include "render/palette.h"

namespace tavelo {

VersionBadge::VersionBadge(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("version-badge"));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    setFont(f);
    setAlignment(Qt::AlignCenter);
    // A pill as tall as its text wherever it is placed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

void VersionBadge::setState(const std::optional<QString> &state)
{
    m_state = state;
    refresh();
}

void VersionBadge::refresh()
{
    static const QStringList known = {QStringLiteral("draft"), QStringLiteral("scheduled"),
                                      QStringLiteral("published"), QStringLiteral("archived")};
    if (!m_state || !known.contains(*m_state)) {
        hide();
        return;
    }
    const Palette &pal = Palette::current();
    QColor bg, fg;
    if (*m_state == QLatin1String("scheduled")) {
        bg = QColor(0xdb, 0xea, 0xfe);
        fg = QColor(0x14, 0x47, 0xe6);
    } else if (*m_state == QLatin1String("published")) {
        bg = QColor(0xdc, 0xfc, 0xe7);
        fg = QColor(0x00, 0x81, 0x38);
    } else if (*m_state == QLatin1String("archived")) {
        bg = QColor(0xff, 0xfb, 0xeb);
        fg = QColor(0xdd, 0x74, 0x00);
    } else {
        bg = pal.muted;
        fg = pal.mutedForeground;
    }
    if (pal.isDark && *m_state != QLatin1String("draft")) {
        // The light pastel fills glare on a dark window: keep the hue, drop the lightness.
        bg = withAlpha(fg, 0.22);
        fg = fg.lighter(150);
    }
    setText(Catalog::instance().text(QStringLiteral("versionBadge.") + *m_state));
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; "
                                 "padding: 1px 8px; }")
                      .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb)));
    show();
}

} // namespace tavelo
