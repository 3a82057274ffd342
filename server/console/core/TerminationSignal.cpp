#include "TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server {

namespace {

int g_pipe[2] = {-1, -1};

// Only async-signal-safe calls here: the signal number goes down the pipe to the event loop.
void onSignal(int signalNumber)
{
    const char number = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
}

void install(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::drain);
    connect(this, &TerminationSignal::received, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    install(SIGTERM, onSignal);
    install(SIGINT, onSignal);
}

TerminationSignal::~TerminationSignal()
{
    install(SIGTERM, SIG_DFL);
    install(SIGINT, SIG_DFL);
}

void TerminationSignal::drain()
{
    char number = 0;
    if (::read(g_pipe[0], &number, 1) == 1)
        emit received(int(number));
}

} // namespace kv::server
