// The window movie player on a system without a movie decoder.
#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Lib/user/DShowRender.h"
#include "lwfixture/lib/TempDir.h"

namespace {

TEST(DShowRenderTest, NoMovieOpensAndAClosedPlayerDoesNothing) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"mv\\mv0001.bin", std::string_view("movie")));
  CDShowRender player;
  EXPECT_EQ(player.SetOwner(nullptr, Rect{0, 0, 1280, 720}), hr::Ok);
  EXPECT_EQ(player.Open((dir / u"mv/mv0002.bin").c_str(), true), hr::FileNotFound);
  lwtest::TraceCapture trace;
  EXPECT_EQ(player.Open((dir / u"mv/mv0001.bin").c_str(), true), hr::NotImpl);
  EXPECT_TRUE(trace.Has(u"mv0001.bin"));
  EXPECT_FALSE(player.IsOpen());
  EXPECT_EQ(player.Play(), hr::False);
  EXPECT_EQ(player.Resume(), hr::Ok);
  EXPECT_EQ(player.SetVolume(-100), hr::False);
  EXPECT_EQ(player.Stop(), hr::Ok);
  player.Suspend();
  EXPECT_FALSE(player.IsRunning());
  EXPECT_EQ(player.Release(), 0u);
  EXPECT_EQ(player.VideoRect().Width(), 1280);
}

}  // namespace
