#include "TerminationSignals.h"

#include "platform/real/PulseSoundOutput.h"
#include "program/Program.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_socket[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminate(int)
{
    // Async-signal-safe: one byte into a non-blocking socket. A full socket already says enough.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_socket[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(Program& program, PulseSoundOutput& sound)
    : m_program(program)
{
    if (g_socket[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_socket) != 0)
            return;
        ::fcntl(g_socket[1], F_SETFL, ::fcntl(g_socket[1], F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_socket[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignal);
    sound.giveUpWhenReadable(g_socket[0]);
    // A signal that cut an alarm's sound short is seen before the event loop comes round to it:
    // nothing more of that alarm runs.
    m_program.scheduler().endRequested = [] { return pending(); };

    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    m_program.scheduler().endRequested = nullptr;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        sigaction(number, &action, nullptr);
}

int TerminationSignals::fd()
{
    return g_socket[0];
}

bool TerminationSignals::pending()
{
    pollfd signalled = {g_socket[0], POLLIN, 0};
    return g_socket[0] >= 0 && ::poll(&signalled, 1, 0) > 0;
}

void TerminationSignals::onSignal()
{
    // The byte stays unread (the sound output watches for it), so the notifier is switched off
    // rather than left to fire again and again.
    m_notifier->setEnabled(false);
    if (m_requested)
        return;
    m_requested = true;
    m_program.EndProgram();
    // Every running event loop returns, and any opened later returns at once: an open message
    // box (the start-up error box, an alarm's message) no longer holds the program. A signal that
    // came before the main loop started is honoured when it starts.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                              Qt::QueuedConnection);
}
