#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe, for the handler; -1 while none is installed.
std::atomic<int> wakeDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// All a handler may safely do: wake the event loop, which does the rest.
extern "C" void WakeEventLoop(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = write(wakeDescriptor.load(), &byte, 1);
    errno = saved;
}

}  // namespace

QuitOnTerminationSignals::QuitOnTerminationSignals() {
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;  // the signals then end the process at once, as by default
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Quit(); });
    wakeDescriptor.store(pipe_[1]);

    struct sigaction action {};
    action.sa_handler = WakeEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) {
            sigaction(kSignals[i], &action, nullptr);
        }
    }
}

QuitOnTerminationSignals::~QuitOnTerminationSignals() {
    if (!notifier_) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &previous_[i], nullptr);
    }
    wakeDescriptor.store(-1);
    notifier_.reset();
    close(pipe_[0]);
    close(pipe_[1]);
}

void QuitOnTerminationSignals::Quit() {
    char bytes[16];
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    // exit() rather than quit(): it leaves the nested loops of a dialog or a
    // message box too, and no window can refuse it.
    QCoreApplication::exit(0);
}
