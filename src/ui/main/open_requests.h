// Files handed to a running window by a later start of the program ("Open with" from a file
// manager while the window is open): a local socket beside the single-instance lock. The later
// start writes the paths, waits for the window's answer and ends.
#pragma once

#include <string>
#include <vector>

namespace tessaro {

struct MainWindow;

// The socket's path for the lock file at `lockPath`: the same name ending in ".socket".
std::string OpenRequestSocketPath(const std::string& lockPath);

// Listens on `socketPath` while the window lives (a socket file left by an ended window is
// replaced; only this user may connect). Each request's paths are added to the list as dropped
// paths are, once no conversion or import is in progress, and the window is raised. False
// when the socket cannot be opened; the window works on without it then.
bool ListenForOpenRequests(MainWindow& window, const std::string& socketPath);

// Hands `paths` (absolute; none: the window is only raised) to the window listening on
// `socketPath`. True once that window has answered; false when none answered within
// `timeoutMilliseconds`. Needs no application object of its own.
bool HandOverToRunningWindow(const std::string& socketPath, const std::vector<std::string>& paths,
                             int timeoutMilliseconds);

}  // namespace tessaro
