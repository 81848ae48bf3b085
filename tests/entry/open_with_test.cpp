// A start with file names, as a file manager's "Open with" makes it: without a window it
// opens one; with a window running it hands the files over and ends at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace tessaro {
namespace {

using test::TempFolder;
using Clock = std::chrono::steady_clock;

pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), TESSARO_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, TESSARO_EXECUTABLE, nullptr, nullptr, argv.data(), environ) == 0 ? pid
                                                                                              : -1;
}

// The exit status of `pid`, waiting at most `seconds`; -1 (and the process killed) after.
int Wait(pid_t pid, int seconds) {
    const auto limit = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpenWith, ALaterStartHandsItsFilesToTheRunningWindow) {
    TempFolder runtime;
    TempFolder home;
    TempFolder files;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::WriteFile(files / "a.pict", "x");

    const pid_t first = Start({files / "a.pict"});
    ASSERT_GT(first, 0);
    // The window listens once it is up; a start that never gets there is a failure.
    const auto limit = Clock::now() + std::chrono::seconds(60);
    bool listening = false;
    while (!listening && Clock::now() < limit) {
        for (const auto& entry : std::filesystem::directory_iterator(runtime.Path())) {
            listening = listening || entry.path().extension() == ".socket";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(listening) << "the window never listened";

    // Relative names are made absolute by the later start itself.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(files.Path());
    const pid_t later = Start({"a.pict"});
    std::filesystem::current_path(before);
    ASSERT_GT(later, 0);
    EXPECT_EQ(Wait(later, 30), 0);
    // Without files it only brings the window to the front, and ends as well.
    EXPECT_EQ(Wait(Start({}), 30), 0);

    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first, 60), 0);
}

}  // namespace
}  // namespace tessaro
