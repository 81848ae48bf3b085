/*
 * Turns termination signals into a call on the GUI thread through a self-pipe. The handler only
 * writes one byte into a non-blocking pipe. A socket notifier on the read end, made on the
 * constructing thread, empties the pipe and calls the callback from the event loop. A byte written
 * before the loop runs stays in the pipe until then. The destructor puts the earlier handlers
 * back.
 */
#include "ui/common/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>

#include "platform/fd.h"

namespace tessaro {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The writing end of the watch's pipe, for the handler; -1 when no watch is active.
volatile sig_atomic_t writeEnd = -1;

extern "C" void OnTerminationSignal(int) {
    // errno is saved and restored because write may change it while the interrupted code still
    // needs its value.
    const int saved = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a request; nothing more is needed.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

struct TerminationWatch::Impl {
    Fd readEnd;
    Fd writeEnd;
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<struct sigaction, kSignals.size()> previous{};
    bool active = false;
};

TerminationWatch::TerminationWatch(std::function<void()> onRequest) : impl_(new Impl) {
    int ends[2];
    // When the pipe cannot be made, no handler is installed and Active stays false.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    impl_->readEnd = Fd(ends[0]);
    impl_->writeEnd = Fd(ends[1]);
    impl_->notifier =
        std::make_unique<QSocketNotifier>(impl_->readEnd.Get(), QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated,
                     [fd = impl_->readEnd.Get(), onRequest = std::move(onRequest)] {
                         char bytes[16];
                         // All pending bytes are read before the callback runs, so signals that
                         // arrive in a burst give one call.
                         while (read(fd, bytes, sizeof bytes) > 0) {
                         }
                         onRequest();
                     });
    writeEnd = impl_->writeEnd.Get();
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &action, &impl_->previous[i]);
    }
    impl_->active = true;
}

TerminationWatch::~TerminationWatch() {
    if (impl_->active) {
        for (size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], &impl_->previous[i], nullptr);
        }
        writeEnd = -1;
    }
}

bool TerminationWatch::Active() const { return impl_->active; }

}  // namespace tessaro
