// Qt's GUI application object for the tests that measure or draw text: always on the
// offscreen platform, so the tests need no display.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "draw/canvas.h"

namespace tessaro::test {

inline void RequireGuiApplication() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(EnsureGuiApplication());
}

}  // namespace tessaro::test
