#pragma once

#include <QtGlobal>

namespace tavelo {

// The largest document any reader takes (the window, the command line, the MCP server,
// recovery copies): 1 GB. A chart of 1,000,000 members imported with every column filled is
// written in under 500 MB, so whatever the program writes at the sizes it is made for can be
// read back everywhere; larger files are refused before they are read.
inline constexpr qint64 kMaxDocumentBytes = 1024LL * 1024 * 1024;

} // namespace tavelo
