/*
 * Tests RunProcess against real programs: capturing output larger than a pipe holds together with
 * the exit code, and killing a program that passes its capture limit or its time limit. A killed
 * program reports exited as false.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tessaro {
namespace {

using namespace std::chrono_literals;

TEST(ProcessTest, CapturesAllOutputAndTheExitCode) {
    std::string output;
    // More than a pipe holds, so that the output is read while the program runs and after.
    const ProcessResult result =
        RunProcess("/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x; printf end; exit 3"},
                   20s, &output);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.timedOut);
    // 300000 x characters followed by "end".
    EXPECT_EQ(output.size(), 300003u);
    EXPECT_EQ(output.substr(output.size() - 4), "xend");
}

TEST(ProcessTest, AProgramWritingPastTheCaptureLimitIsKilled) {
    std::string output;
    const ProcessResult result = RunProcess("/usr/bin/yes", {}, 20s, &output, 0, 100000);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.outputCut);
    EXPECT_FALSE(result.exited);
    EXPECT_FALSE(result.timedOut);
    // The captured output may go somewhat past the 100000-byte limit; the test allows 4096 bytes
    // more.
    EXPECT_LE(output.size(), 100000u + 4096u);
}

TEST(ProcessTest, AProgramPastItsTimeLimitIsKilled) {
    const ProcessResult result = RunProcess("/bin/sleep", {"30"}, 200ms);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exited);
}

}  // namespace
}  // namespace tessaro
