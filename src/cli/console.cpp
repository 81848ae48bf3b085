#include "cli/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tessaro {
namespace {

// Where PrintLine writes: standard output unless it carries a record of the run.
FILE* g_lines = stdout;

}  // namespace

void KeepStandardOutputForRecords() { g_lines = stderr; }

void PrintLine(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), g_lines);
    std::fputc('\n', g_lines);
    std::fflush(g_lines);
}

void PrintErrorLine(const std::string& text) {
    const std::string line = text + "\n";
    std::fflush(stdout);  // keep the order of lines when both streams share a terminal
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void PrintError(const std::string& message) { PrintErrorLine("Error: " + message); }

void PrintWarning(const std::string& message) { PrintErrorLine("Warning: " + message); }

void WaitForKey() {
    if (!isatty(STDIN_FILENO)) {
        return;
    }
    termios saved{};
    const bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        // One key, not one line: no canonical mode, no echo.
        termios keys = saved;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

}  // namespace tessaro
