// The update check as the user sees it: the busy cursor while the server is asked, the
// answer's message box, and the question before the automatic check.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "app/settings.h"
#include "web/update_check.h"

class QWidget;

namespace tessaro {

// Where the check asks and how long it waits. The program always uses DefaultUpdateSource();
// tests point it at a server of their own.
struct UpdateSource {
    std::string url;        // the update data file
    std::string userAgent;  // ProductTitle()
    std::chrono::milliseconds idleLimit = kUpdateIdleLimit;
    int ownVersion = 0;  // this program's version number
};

UpdateSource DefaultUpdateSource();

// Called once the check is over (after its message box was answered), with its outcome.
using UpdateFinished = std::function<void(UpdateOutcome)>;

// Asks the server and returns at once; false (and nothing happens) when a check is already
// under way. While the server is asked the window stays usable and the mouse shows the busy
// cursor. Then: no usable answer gives the error "Internet connection problems!", a version
// up to this one the "No Update" box, a newer one the "New Update" question whose Yes opens
// the product's home page. `window` (which may be null or closed meanwhile) owns the boxes.
bool CheckForUpdate(QWidget* window, UpdateFinished finished = {},
                    const UpdateSource& source = DefaultUpdateSource());

// The automatic check the main window runs once after it is shown (never in screenshot mode).
// When it is due by `settings.UpdateRange` and `settings.UpdateDate`, asks "Do you want to
// check for updates?" and on Yes starts CheckForUpdate; when it was due, UpdateDate becomes the
// present moment whatever the answer. Returns whether it asked.
bool ScheduledUpdateCheck(QWidget* window, ConverterSettings& settings,
                          const UpdateSource& source = DefaultUpdateSource());

}  // namespace tessaro
