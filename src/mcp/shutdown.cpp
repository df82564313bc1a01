#include "shutdown.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace tavelo::mcp::shutdown {

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_busy = 0;
volatile std::sig_atomic_t g_writing = 0;

void onSignal(int)
{
    g_stop = 1;
    // _exit is async-signal-safe; a tool call holds no state that must outlive the process
    // except a file being written, which is guarded by WriteScope.
    if (g_busy && !g_writing)
        ::_exit(0);
}

} // namespace

void installHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read returns with EINTR so the loop can end between messages.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A client that went away shows up as a failed write, not as a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);
}

bool requested()
{
    return g_stop != 0;
}

BusyScope::BusyScope()
{
    g_busy = 1;
    if (g_stop)
        ::_exit(0);
}

BusyScope::~BusyScope()
{
    g_busy = 0;
}

WriteScope::WriteScope()
{
    g_writing = 1;
}

WriteScope::~WriteScope()
{
    g_writing = 0;
    if (g_stop && g_busy)
        ::_exit(0);
}

} // namespace tavelo::mcp::shutdown
