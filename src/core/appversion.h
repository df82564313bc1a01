#pragma once

#include <QString>

namespace tavelo {

// The application's release version ("0.1.0-beta.9"), the same everywhere it is shown or sent.
extern const char kAppVersion[];
QString appVersion();

} // namespace tavelo
