// The window asked to end by a signal (its session logging out, Ctrl+C in its terminal, kill)
// ends as if closed by the user: its settings are saved and it exits normally.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace tessaro {
namespace {

using test::TempFolder;

// True once process `pid` catches `signal` with a handler of its own (SigCgt in its status).
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal - 1)) & 1;
        }
    }
    return false;
}

TEST(WindowEnd, ASignalClosesTheWindowAndSavesItsSettings) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder runtime;
        TempFolder home;
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char* argv[] = {const_cast<char*>(TESSARO_EXECUTABLE), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, TESSARO_EXECUTABLE, nullptr, nullptr, argv, environ), 0);

        // Waits for the window to take the signal as a request; a start that never gets there
        // is a failure, however slow the machine.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool ended = false;
        while (!Catches(pid, signal) && std::chrono::steady_clock::now() < limit) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(ended) << "the window ended by itself";
        ASSERT_TRUE(Catches(pid, signal)) << "the window never watched for the signal";
        kill(pid, signal);
        const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > closing) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                FAIL() << "the window did not end";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(test::Exists(home / "Brunhalt/vorlent/config.ini"));
    }
}

}  // namespace
}  // namespace tessaro
