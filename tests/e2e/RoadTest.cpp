// The game played through its own entry on the demo data, from a fresh
// install to the end of the run.
#include <gtest/gtest.h>

#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "platform/posix/FileSystem.h"

namespace e2e {
namespace {

// Fresh system file: the start-up dialog goes unattended to its default
// button, the logo is cut short by a key in its second frame, the title's
// quit button asks first and "はい" ends the program in order, writing the
// system file and the global save.
TEST(Road, FromAFreshInstallThroughTheLogoToTheTitleAndOutAgain) {
  Install install;
  const Outcome o = install.Play(ToTheTitleAndQuit());
  ASSERT_EQ(o.failure, "") << o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwakeSys.bin"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwake000.bin"));
}

} // namespace
} // namespace e2e
