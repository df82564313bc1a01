#pragma once

namespace tavelo::mcp::shutdown {

// SIGTERM and SIGINT end the server promptly. Between messages the read loop sees the request
// and stops; while a tool call is running the process exits at once from the signal, except
// during the few moments a document is being written, after which the loop stops.
void installHandlers();
bool requested();

// Marks a tool call in progress: a stop request ends the process immediately.
class BusyScope
{
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
};

// Marks a document write: a stop request waits until it is over, so no temporary file is left
// behind. Ends the process at its close when a stop was requested meanwhile.
class WriteScope
{
public:
    WriteScope();
    ~WriteScope();
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;
};

} // namespace tavelo::mcp::shutdown
