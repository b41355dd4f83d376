// The fixtures' temporary folder: one that cannot be made stops the test
// binary with a message, rather than leaving fixtures in the working folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "lwfixture/lib/TempDir.h"

namespace {

TEST(TempDirDeathTest, AFolderThatCannotBeMadeStopsWithWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setenv("TMPDIR", "/nonexistent-lanternwake-folder", 1);
        lwfix::TempDir dir;
      },
      "no temporary folder could be made in /nonexistent-lanternwake-folder/");
}

}  // namespace
