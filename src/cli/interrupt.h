// Removal of the run's scratch folder when the run is interrupted (Ctrl+C, a closed terminal,
// a termination request), which otherwise ends the process at once and leaves it behind.
#pragma once

#include <string>

namespace tessaro {

// While it exists, SIGINT, SIGTERM and SIGHUP first kill the external programs being waited
// for and remove the scratch outputs being written (platform/interrupt_undo.h), then the files
// in `folder` and in the folders directly inside it, those folders and `folder` itself, then
// end the process as the signal would have. The previous handlers come back when it is
// destroyed. A signal that is ignored (a run under nohup) stays ignored. One guard at a time.
class InterruptCleanup {
  public:
    explicit InterruptCleanup(const std::string& folder);
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  private:
    bool installed_[3] = {};
};

}  // namespace tessaro
