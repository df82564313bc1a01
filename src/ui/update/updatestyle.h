#pragma once

#include <QString>

namespace tavelo {

struct Palette;

// The panel look plus what the update banner and the settings dialog's update area add:
// compact buttons, a busy primary button that stays readable, muted and destructive lines,
// and the tinted box that offers an update.
QString updateStyleSheet(const Palette &palette);

} // namespace tavelo
