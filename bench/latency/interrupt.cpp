/*
 * Keeps a flag that a signal handler sets and nothing here clears, so code that waits has to ask
 * requested() itself.
 */
#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace interrupt {

namespace {

std::atomic<bool> flag{false};

void note(int)
{
    flag = true;
}

} // namespace

void install()
{
    struct sigaction action = {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool requested()
{
    return flag.load();
}

} // namespace interrupt
