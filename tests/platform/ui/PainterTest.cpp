#include "platform/ui/Painter.h"

#include <gtest/gtest.h>

#include "platform/base/Keyboard.h"
#include "platform/ui/ColourChooser.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/DialogGolden.h"

namespace {

using namespace plat::ui;

TEST(DialogGolden, MessageBox) {
  HeadlessHost host;
  std::string report;
  bool painted = false;
  host.SetStepObserver([&](Dialog& d) {
    if (painted) return;
    painted = true;
    EXPECT_TRUE(lwtest::MatchesDialogGolden(d, "message_box", &report)) << report;
  });
  host.Key(plat::vk::kReturn);
  EXPECT_EQ(host.ShowMessageBox(nullptr,
                                u"システム設定ファイルに書き込めませんでした。\n［はい］を選択すると再度書き込みを試みます。"
                                u"［いいえ］を選択するとゲームを終了します。",
                                u"ランタンウェイク", box::YesNo | box::IconQuestion | box::DefButton2),
            box::IdNo);
  EXPECT_TRUE(painted);
}

TEST(Painter, CanvasClipsAndEdgesStayInside) {
  plat::gfx::Image img{20, 10, std::vector<plat::gfx::Argb>(200, 0xFF000000u)};
  Canvas c(&img, {0, 0}, {0, 0, 20, 10});
  Canvas sub = c.Sub({5, 2, 10, 6});
  sub.Fill({-10, -10, 100, 100}, 0xFFFFFFFFu);
  for (u32 y = 0; y < 10; ++y)
    for (u32 x = 0; x < 20; ++x)
      EXPECT_EQ(img.At(x, y), (x >= 5 && x < 10 && y >= 2 && y < 6) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
  c.Raised({0, 0, 20, 10});
  EXPECT_EQ(img.At(0, 0), colour::Light);
  EXPECT_EQ(img.At(19, 9), colour::DarkShadow);
}

TEST(ColourChooser, SlidersMakeTheColourAndCustomColoursAreKeptOnOk) {
  HeadlessHost host;
  std::array<u32, 16> custom;
  custom.fill(0xFFFFFF);
  host.Scroll(colourid::Red, scroll::ThumbTrack, 0x12)
      .Scroll(colourid::Blue, scroll::ThumbPosition, 0x56)
      .Click(colourid::AddCustom)
      .Click(1);
  auto chosen = ChooseColour(host, nullptr, 0x000034FF, custom);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, 0x00563412u);
  EXPECT_EQ(custom[0], 0x00563412u);
  // A custom colour picked and cancelled changes nothing.
  host.Click(colourid::FirstCustom).Click(2);
  EXPECT_FALSE(ChooseColour(host, nullptr, 0x000000FF, custom).has_value());
  EXPECT_EQ(ColorRefToArgb(0x00563412u), 0xFF123456u);
  EXPECT_EQ(ArgbToColorRef(0xFF123456u), 0x00563412u);
}

}  // namespace
