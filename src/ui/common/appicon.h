#pragma once

#include <QIcon>

namespace tavelo {

// The application's icon (window, task switcher, About box): the people glyph in white on a
// rounded square of the light theme's primary colour, at the usual sizes.
QIcon appIcon();

} // namespace tavelo
