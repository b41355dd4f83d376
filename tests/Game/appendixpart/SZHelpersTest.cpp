// The title's and the extras' drawing helpers on the program's graphics
// object: the edge cases of the picture drawings, the interpolation, the
// refusals of the sound and the text label, and a golden of a part, a bar
// and a number drawn from one small picture.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/DialogFixture.h"
#include "Game/appendixpart/util/SZDigit.h"
#include "Game/appendixpart/util/SZMath.h"
#include "Game/appendixpart/util/SZSound.h"
#include "Game/appendixpart/util/SZText.h"
#include "Game/appendixpart/util/SZTexture.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace sztest {

using namespace dialogtest;

// The test picture: 128x32, a digit strip in the top row (ten cells of
// 10x16, each a shade of its own with a dark bar that tells the digits
// apart) and three bar pieces below (cap, middle, cap).
std::vector<u8> PicturePng() {
  constexpr u32 w = 128, h = 32;
  std::vector<u8> px(w * h * 3);
  for (u32 y = 0; y < h; ++y) {
    for (u32 x = 0; x < w; ++x) {
      u8* p = &px[(y * w + x) * 3];
      if (y < 16 && x < 100) {
        const u32 d = x / 10;
        const bool bar = (x % 10) >= 2 && (x % 10) < 8 && y == 2 + d;  // a mark whose height tells the digit
        p[0] = bar ? 0 : static_cast<u8>(60 + d * 19);
        p[1] = bar ? 0 : 200;
        p[2] = bar ? 0 : static_cast<u8>(240 - d * 20);
      } else if (y >= 16) {
        const u32 piece = x < 8 ? 0 : x < 24 ? 1 : x < 32 ? 2 : 3;
        const u8 c[4][3] = {{220, 60, 60}, {240, 200, 80}, {60, 60, 220}, {20, 20, 20}};
        std::copy(c[piece], c[piece] + 3, p);
      } else {
        p[0] = p[1] = p[2] = static_cast<u8>(x * 2);
      }
    }
  }
  return lwfix::EncodePng8(w, h, 2, px.data());
}

class SZHelpersTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(plat::CreateDirectoryTree(dir_.Path() + u"/gd"));
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(PicturePng()));
    const std::vector<u8> wag = lwfix::BuildWag(set);
    ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(dir_.Path()) + "/gd/parts.wag", wag.data(), wag.size()));
  }
  // Draws on a black screen and answers what the screen shows.
  g::Image DrawOnBlack(const std::function<void()>& draw) {
    CGraphics& gr = TheGraphics();
    EXPECT_EQ(gr.BeginScene(), hr::Ok);
    gr.RestoreDefaultStates();
    gr.SetFullViewport();
    const Rect screen{0, 0, 1280, 720};
    DrawRectSprite(&gr, &screen, 0, 0, 1, 1, 0, 0x000000, 255, 0);
    draw();
    gr.EndScene();
    return Screen();
  }
  int owner_ = 0;
};

TEST_F(SZHelpersTest, LerpIntClampsAndTruncates) {
  const struct {
    float t;
    i32 expected;
  } cases[] = {{-1.0f, 255}, {0.0f, 255}, {1.0f / 15.0f, 238}, {0.5f, 127}, {1.0f, 0}, {2.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(LerpInt(255, 0, c.t), c.expected) << c.t;
  EXPECT_EQ(LerpPoint({0, 100}, {10, 0}, 0.25f), (Point{2, 75}));
  float v[3];
  const float p[3] = {0, 1, 2}, q[3] = {10, 11, 12};
  LerpVector(v, p, q, 3.0f);
  EXPECT_EQ(v[2], 12.0f);
}

TEST_F(SZHelpersTest, PercentagesAndAngles) {
  EXPECT_EQ(Percent(0, 5), 0u);
  EXPECT_EQ(Percent(5, 0), 0u);
  EXPECT_EQ(Percent(1, 3), 33u);
  EXPECT_EQ(PercentOf(250, 40), 100u);
  EXPECT_EQ(SubtractFloor(3, 5), 0u);
  EXPECT_EQ(SubtractFloor(5, 5), 0u);
  EXPECT_EQ(SubtractFloor(7, 5), 2u);
  EXPECT_NEAR(DegSin(30.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(ATan2Deg(1.0f, 1.0f), 45.0f, 1e-4f);
  EXPECT_NEAR(RadToDeg(DegToRad(123.0f)), 123.0f, 1e-3f);
}

TEST_F(SZHelpersTest, LoadRefusesMissingNamesAndFiles) {
  CSZTexture t;
  EXPECT_EQ(t.Load(nullptr, u"parts.wag", 0, u"p", &owner_), hr::InvalidArg);
  EXPECT_EQ(t.Load(u"gd.arc", u"parts.wag", 0, u"p", nullptr), hr::InvalidArg);
  EXPECT_TRUE(Failed(t.Load(u"gd.arc", u"none.wag", 0, u"p", &owner_)));
  EXPECT_EQ(t.Video(), nullptr);
  ASSERT_EQ(t.Load(u"gd.arc", u"parts.wag", 0, u"p", &owner_), hr::Ok);
  EXPECT_NE(t.Video(), nullptr);
  EXPECT_EQ(t.EntryName(), u"parts.wag");
  t.Release();
  EXPECT_EQ(t.Video(), nullptr);
}

// An all-zero rectangle draws nothing (and needs no picture); a negative
// scale fills nothing; a negative rotation fills as none.
TEST_F(SZHelpersTest, DrawingEdgeCases) {
  CSZTexture empty;
  EXPECT_EQ(empty.Draw(10, 10, 255, Rect{0, 0, 0, 0}, blendslot::Normal), hr::Ok);
  EXPECT_TRUE(Failed(empty.Draw(10, 10, 255, Rect{0, 0, 4, 4}, blendslot::Normal)));
  const g::Image black = DrawOnBlack([] {});
  CSZTexture t;
  EXPECT_EQ(DrawOnBlack([&] { EXPECT_EQ(t.FillRect(0, 0, 50, 50, 255, -1.0f, 1.0f, 0, 0xFFFFFF, 0), hr::Ok); }).pixels,
            black.pixels);
  EXPECT_EQ(DrawOnBlack([&] { EXPECT_EQ(t.FillRect(0, 0, 50, 50, 255, 1.0f, -0.5f, 0, 0xFFFFFF, 0), hr::Ok); }).pixels,
            black.pixels);
  const g::Image flat = DrawOnBlack([&] { t.FillRect(100, 100, 50, 30, 255, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 0); });
  const g::Image turned = DrawOnBlack([&] { t.FillRect(100, 100, 50, 30, 255, 1.0f, 1.0f, -0.7f, 0xFFFFFF, 0); });
  EXPECT_NE(flat.pixels, black.pixels);
  EXPECT_EQ(turned.pixels, flat.pixels);
}

// An odd width centres on its half rounded toward zero: a 7-wide part
// scaled by 3 about (3, 1) lies at x - 3 .. x + 18.
TEST_F(SZHelpersTest, OddWidthCentresOnTheHalfTowardZero) {
  CSZTexture t;
  ASSERT_EQ(t.Load(u"gd.arc", u"parts.wag", 0, u"p", &owner_), hr::Ok);
  const Rect source{8, 16, 15, 19};  // 7x3 of the middle bar piece
  const g::Image drawn =
      DrawOnBlack([&] { EXPECT_EQ(t.DrawTransformed(100, 200, 255, 7, 3, 3.0f, 3.0f, 0.0f, source, 0xFFFFFF, 0), hr::Ok); });
  const g::Image reference = DrawOnBlack([&] {
    const Rect screen{0, 0, 1280, 720};
    DrawTextureSprite(&TheGraphics(), &screen, 103, 201, t.Video(), &source, 3.0f, 1.0f, 3.0f, 3.0f, 0.0f, 0xFFFFFF,
                      255, 0, 0.0f);
  });
  EXPECT_EQ(drawn.pixels, reference.pixels);
}

TEST_F(SZHelpersTest, SoundWithoutNamesIsRefused) {
  CSZSound s;
  lwtest::TraceCapture trace;
  EXPECT_EQ(s.Open(0), hr::InvalidArg);
  s.UseSeChannel();
  EXPECT_EQ(s.Channel(), 1);
  g_SystemInf.SetSeEnabled(false);
  s.UseSeChannel();
  EXPECT_TRUE(s.IsMuted());
  EXPECT_EQ(s.Play(), hr::Ok);  // muted: nothing to do
  EXPECT_FALSE(s.IsPlaying());
}

// A font size of 0 would divide the size limit by zero: refused.
TEST_F(SZHelpersTest, ALabelWithFontSizeZeroIsRefused) {
  CSZText text;
  EXPECT_EQ(text.Set(u"灯", 64, 64, 0, 0, 0, 0xFFFFFF), hr::InvalidArg);
  EXPECT_EQ(text.Set(nullptr, 64, 64, 16, 0, 0, 0xFFFFFF), hr::InvalidArg);
  CSZTextLabel label;
  EXPECT_EQ(label.SetFontSize(0), hr::InvalidArg);
  EXPECT_EQ(label.SetText(u"before create"), hr::Fail);
  EXPECT_EQ(label.Create(&TheGraphics(), nullptr, 0, 0), hr::Fail);
  ASSERT_EQ(label.Create(&TheGraphics(), nullptr, 1, 256), hr::Ok);
  ASSERT_EQ(label.SetFontSize(20), hr::Ok);
  label.SetSizeLimit(60, 40);  // 2 lines of 3
  ASSERT_EQ(label.SetText(u"一二三四五六七八"), hr::Ok);
  EXPECT_EQ(std::u16string(label.Text()), u"一二三四五六");
  EXPECT_EQ(text.SetFlags(0), hr::False);
  EXPECT_EQ(text.SetFlags(4), hr::Ok);
}

TEST_F(SZHelpersTest, BlinkRampsFromTheFirstUpdate) {
  CSZTexture t;
  t.UpdateBlink(16);
  EXPECT_EQ(t.BlinkCounter(), 16);
  EXPECT_EQ(t.BlinkLevel(), 1);
  t.UpdateBlink(16);
  EXPECT_EQ(t.BlinkCounter(), 0);
  EXPECT_EQ(t.BlinkLevel(), 2);
}

// A part, scaled and turned; a bar both ways; a number.
TEST_F(SZHelpersTest, GoldenOfAPartABarAndANumber) {
  CSZTexture t;
  ASSERT_EQ(t.Load(u"gd.arc", u"parts.wag", 0, u"p", &owner_), hr::Ok);
  ASSERT_EQ(t.SetBarParts({0, 16, 8, 32}, {8, 16, 24, 32}, {24, 16, 32, 32}, 8), hr::Ok);
  SpriteGlyph table[kNumberGlyphCount] = {};
  for (i32 d = 0; d < 10; ++d) table[d] = {0, 0, d * 10, 0, 10, 16, 11};
  CSZDigit digits;
  ASSERT_EQ(digits.Init(32, t.Video(), table), hr::Ok);
  const g::Image shot = DrawOnBlack([&] {
    const SZPart part{40, 40, 0, 0, 100, 16};
    EXPECT_EQ(t.DrawPart(part, 0, 0, 255, 0.0f, 1.0f, 0xFFFFFF, 0), hr::Ok);
    EXPECT_EQ(t.DrawPart(part, 0, 60, 200, 0.3f, 2.0f, 0xFF8080, 0), hr::Ok);
    EXPECT_EQ(t.DrawHBar({40, 200}, 255, 200, 0xFFFFFF, 0), hr::Ok);
    EXPECT_EQ(t.DrawHBar({40, 240}, 255, -120, 0xFFFFFF, 0), hr::Ok);
    EXPECT_EQ(digits.DrawNumber(40, 300, 255, 9075, 0, 6, 0), hr::Ok);
    EXPECT_EQ(digits.DrawNumberScaled(40, 340, 255, 31, 3.0f, 0, 0), hr::Ok);
  });
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(shot, "title/helpers.png", &report)) << report;
}

}  // namespace sztest
