#include "platform/posix/Process.h"

#include <gtest/gtest.h>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/ChildSignals.h"

namespace {

// The game blocks SIGINT and SIGTERM for its signal watcher; a program it
// starts must not keep them blocked.
TEST(SpawnProcess, TheProgramStartsWithNoStopSignalBlocked) {
  lwfix::TempDir dir;
  {
    const lwtest::BlockedStopSignals blocked;
    // cp copies its own status.
    ASSERT_TRUE(plat::SpawnProcess({u"cp", u"/proc/self/status", dir / u"status"}, u"", nullptr));
  }
  EXPECT_EQ(lwtest::BlockedStopSignalsIn(plat::Utf16ToUtf8(dir / u"status")), std::optional<std::string>(""));
}

}  // namespace
