// The single-instance lock of the window, and that the command line never waits for it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/command_line.h"
#include "entry/instance_lock.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::CommandResult;
using test::TempFolder;

TEST(InstanceLock, OneHolderPerTitle) {
    TempFolder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    EXPECT_EQ(InstanceLockPath("Tessaro 2.4"), runtime / "Tessaro 2.4.lock");
    {
        const InstanceLock first("Tessaro 2.4");
        EXPECT_TRUE(first.Held());
        const InstanceLock second("Tessaro 2.4");
        EXPECT_FALSE(second.Held());
        // Another version neither blocks nor is blocked.
        const InstanceLock other("Tessaro 2.5");
        EXPECT_TRUE(other.Held());
    }
    // Released with its holder.
    const InstanceLock again("Tessaro 2.4");
    EXPECT_TRUE(again.Held());
}

TEST(InstanceLock, ASecondWindowEndsAtOnceAndTheCommandLineIsNeverBlocked) {
    TempFolder runtime;
    TempFolder home;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const InstanceLock window(ProductTitle());
    ASSERT_TRUE(window.Held());

    // A window start of the same version: ends with 0, says nothing, writes nothing.
    const CommandResult second = test::Run({TESSARO_EXECUTABLE});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
    EXPECT_FALSE(test::Exists(home / "Brunhalt/vorlent/config.ini"));

    // The command line runs all the same.
    const CommandResult version = test::Run({TESSARO_EXECUTABLE, "-v"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "2.4\n");
}

TEST(WindowStart, AnUnreachableDisplayEndsWithAMessageNotAnAbort) {
    TempFolder runtime;
    TempFolder home;
    const CommandResult r = test::Run({"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                       "DISPLAY=:219", "XDG_RUNTIME_DIR=" + runtime.Path(),
                                       "XDG_CONFIG_HOME=" + home.Path(), TESSARO_EXECUTABLE});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error: Cannot connect to the display :219\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tessaro
