/*
 * Builds the update area's style sheet by appending extra rules to the shared panel sheet. The
 * rules are selected by the dynamic properties compact, kind, muted and destructive, and by the
 * object name update-available-box, so widgets opt in by setting those.
 */
#include "updatestyle.h"
#include "render/palette.h"
#include "ui/widgets/panelstyle.h"

namespace tavelo {

QString updateStyleSheet(const Palette &pal)
{
    // Placeholder %5 appears twice, giving the tool-button hover and the update box the same
    // accent colour. The disabled primary colour is written with QColor::HexArgb because the
    // default name() would drop its 0.75 alpha.
    return panelStyleSheet(pal)
           + QStringLiteral(
                 "QPushButton[compact=\"true\"] { padding: 3px 10px; font-size: 12px;"
                 " min-height: 18px; }"
                 "QPushButton[kind=\"primary\"]:disabled { color: %1; background: %2; }"
                 "QLabel[muted=\"true\"] { color: %3; font-size: 12px; }"
                 "QLabel[destructive=\"true\"] { color: %4; font-size: 12px; }"
                 "QToolButton { border: none; border-radius: 4px; padding: 2px; }"
                 "QToolButton:hover { background: %5; }"
                 "QWidget#update-available-box { background: %5; border-radius: 8px; }"
                 "QWidget#update-available-box QLabel { color: %6; background: transparent; }")
                 .arg(pal.primaryForeground.name(),
                      withAlpha(pal.primary, 0.75).name(QColor::HexArgb),
                      pal.mutedForeground.name(), pal.destructive.name(), pal.accent.name(),
                      pal.accentForeground.name());
}

} // namespace tavelo
