// The scrolling info line: loop widths, its fades, and goldens of a long line
// at fixed frame times on the software device with the stand-in faces.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/ScrollInfoText.h"
#include "Common/TextControl/TextTestUtil.h"
#include "lwfixture/lib/FontGoldenManifest.h"
#include "platform/gfx/Image.h"

namespace {

namespace g = plat::gfx;

const char16_t kLongLine[] =
    u"お知らせ：本日のセーブデータは自動で保存されます。The quick brown fox jumps over the lazy dog. "
    u"「次の章」は第三話から始まります。0123456789 — 長い一行の情報が画面の下を流れていきます。";

TEST(ScrollInfoText, LoopWidthsAndFades) {
  texttest::FakeFonts fonts;  // wide codes 20 pixels, narrow 10, at size 20
  dgtest::GraphicsFixture gfx;
  ASSERT_EQ(gfx.result, hr::Ok);
  CScrollInfoText info;
  ASSERT_EQ(info.Create(&gfx.graphics), hr::Ok);
  // 20 wide characters with letter spacing -2: narrower than 1080, loops at 1280.
  ASSERT_EQ(info.SetText(u"ああああああああああああああああああああ"), hr::Ok);
  EXPECT_EQ(info.LoopWidth(), 1280);
  EXPECT_EQ(info.StartDelay(), 500);
  // 111 wide characters: about 2000 pixels with the outline, looping 200 later.
  ASSERT_EQ(info.SetText(std::u16string(111, u'あ').c_str()), hr::Ok);
  Rect r;
  ASSERT_EQ(info.Field().GetLayoutRect(&r, false), hr::Ok);
  EXPECT_GT(r.right - r.left, 1990);
  EXPECT_EQ(info.LoopWidth(), r.right - r.left + 200);
  info.Update(400);
  EXPECT_EQ(info.Offset(), 0.0f);
  info.Update(200);  // the pause is over: the frame's time moves the line
  EXPECT_FLOAT_EQ(info.Offset(), 20.0f);
  const i32 loop = info.LoopWidth();
  for (i32 i = 0; i < loop / 100; ++i) info.Update(1000);
  info.Update(static_cast<u32>(loop % 100 * 10));
  EXPECT_NEAR(info.Offset(), 20.0f, 0.01f);  // one loop width later it is where it was

  EXPECT_EQ(info.SetState(5), hr::InvalidArg);
  info.HideNow();
  ASSERT_EQ(info.SetState(1), hr::Ok);
  info.Update(0);
  EXPECT_EQ(info.State(), 2u);
  EXPECT_EQ(info.Alpha(), 0);
  info.Update(150);
  info.Update(0);
  EXPECT_NEAR(info.Alpha(), 127, 2);
  info.Update(200);
  info.Update(0);
  EXPECT_EQ(info.State(), 0u);
  EXPECT_EQ(info.Alpha(), 255);
  info.ShowNow();
  info.SetState(3);
  info.Update(0);
  info.Update(400);
  info.Update(0);
  EXPECT_EQ(info.Alpha(), 0);
  EXPECT_FALSE(info.Shown());
  EXPECT_EQ(info.SetText(nullptr), hr::Ok);
}

TEST(ScrollInfoText, LongLineGoldens) {
  const std::string why = lwfix::FontGoldenMismatch("text/manifest.txt");
  ASSERT_TRUE(why.empty()) << why;
  dgtest::GraphicsFixture gfx;
  ASSERT_EQ(gfx.result, hr::Ok);
  ASSERT_EQ(RegisterFontTable(u""), hr::Ok);
  {
    CScrollInfoText info;
    ASSERT_EQ(info.Create(&gfx.graphics), hr::Ok);
    ASSERT_EQ(info.SetText(kLongLine), hr::Ok);
    info.ShowNow();
    g::Device* d = gfx.graphics.GetDevice();
    u32 frame = 0;
    // 16 ms frames; pictures at the start, mid-way and after the seam.
    for (u32 stop : {1u, 200u, 1400u}) {
      for (; frame < stop; ++frame) info.Update(16);
      d->Clear(0, nullptr, g::clearflag::Target, 0xFF102030u, 1, 0);
      ASSERT_EQ(gfx.graphics.BeginScene(), hr::Ok);
      ASSERT_EQ(info.Draw(info.Alpha()), hr::Ok);
      gfx.graphics.EndScene();
      const g::Image all = g::ReadBackBuffer(d);
      g::Image band{1280, 40, {}};
      for (i32 y = 680; y < 720; ++y)
        for (i32 x = 0; x < 1280; ++x) band.pixels.push_back(all.At(x, y));
      std::string report;
      EXPECT_TRUE(g::MatchesGolden(band, "text/scroll_info_" + std::to_string(stop) + ".png", &report)) << report;
    }
  }
  ReleaseFontTable();
}

}  // namespace
