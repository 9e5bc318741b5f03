#include "termination_signals.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace termination_signals {

#ifdef Q_OS_UNIX
namespace {

// A signal handler may only do async-signal-safe things: it writes one byte into a socket
// pair whose other end the event loop watches.
int g_pipe[2] = {-1, -1};

void on_signal(int signal)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    // A second signal ends the program at once, should the orderly end hang.
    ::signal(signal, SIG_DFL);
}

} // namespace

void quit_on_termination(QCoreApplication &application)
{
    if (g_pipe[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(g_pipe[1], &byte, 1);
        // Every running event loop returns, modal dialogs' included.
        QCoreApplication::exit(0);
    });

    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
#else
void quit_on_termination(QCoreApplication &) {}
#endif

} // namespace termination_signals
