// Termination requests (SIGTERM, SIGINT, SIGHUP) turned into calls on the GUI thread, so that a
// window asked to end by its session, its terminal or `kill` ends as if closed by the user:
// a conversion in progress stops after the file in hand, and the settings are saved.
#pragma once

#include <functional>
#include <memory>

namespace tessaro {

class TerminationWatch {
  public:
    // Catches the signals from now on. A request that arrives before the event loop runs is
    // kept and delivered once it does; `onRequest` runs on the thread that made the watch.
    explicit TerminationWatch(std::function<void()> onRequest);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // False when the signals could not be caught (they then end the process as by default).
    bool Active() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessaro
