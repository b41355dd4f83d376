/*
 * Checks dialogs and drawing without a real window: a message box against its golden picture, box
 * layout against the painter's own text measure, canvas clipping on a tiny image, and the colour
 * chooser's answer. The dialog tests script their keys, scrolls and clicks on the HeadlessHost
 * first, because the call that opens a dialog returns only with its answer. Whatever needs the
 * open dialog is checked in a step observer, which a flag limits to one pass.
 */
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
  // Queued before the box opens. Return takes the default button, which DefButton2 makes the
  // second of Yes and No, hence IdNo below.
  host.Key(plat::vk::kReturn);
  EXPECT_EQ(host.ShowMessageBox(nullptr,
                                u"システム設定ファイルに書き込めませんでした。\n［はい］を選択すると再度書き込みを試みます。"
                                u"［いいえ］を選択するとゲームを終了します。",
                                u"ランタンウェイク", box::YesNo | box::IconQuestion | box::DefButton2),
            box::IdNo);
  EXPECT_TRUE(painted);
}

// A box is sized to its text as the painter shows it: every line of the
// text, wrapped where the painter wraps it, stands inside the text's place,
// and the whole box inside the game's window; "&" is shown as it is.
TEST(MessageBoxLayout, EveryLineOfTheTextStandsInsideTheBox) {
  const std::u16string longPath = u"/home/player/.local/share/WWW-mmm-wide-letters/Games/lanternwake/data/bg0000.wag";
  std::u16string veryLong;
  // Twelve times 24 characters make 288 without a single space, so wrapping cannot rely on spaces.
  for (int i = 0; i < 12; ++i) veryLong += u"/some/Much/Longer/folder";
  struct Case {
    const char* name;
    std::u16string text;
    u32 type;
  } cases[] = {
      {"background warning with a long path",
       u"背景画像ファイルを読み込めませんでした。\n\n" + longPath + u"\nファイルが見つかりません。\n\n背景を表示せずにゲームを続けます。",
       box::IconWarning},
      {"wide half-width letters", u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWmmmmmmmmmmmmmmmmmmmmmmmm", box::Ok},
      {"a path wider than a box may be", u"ファイル \"" + veryLong + u"/bgm0000.bin\" の再生を開始できませんでした。",
       box::IconInformation},
      {"carriage returns and an ampersand", u"R&D\r\nTom && Jerry\r\n最後の行", box::OkCancel | box::IconError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessHost host;
    bool seen = false;
    host.SetStepObserver([&](Dialog& d) {
      if (seen) return;
      seen = true;
      Control& text = d.Item(kMessageBoxTextId);
      EXPECT_EQ(text.DisplayText(), c.text) << "shown as it is";
      Painter painter;
      const Rect r = text.Bounds();
      // Measured at the width the control really got, so a box sized with other line breaks than
      // the painter's fails here.
      EXPECT_LE(painter.TextBlockHeight(c.text, r.Width(), 9, kDialogFace), r.Height()) << "a line cut under the edge";
      EXPECT_LE(r.right, d.ClientSize().cx);
      EXPECT_LE(r.bottom, d.Item(BoxButtons(c.type)[0]).Bounds().top) << "the text runs into the buttons";
      const Size outer = Painter::WindowSize(d.ClientSize());
      EXPECT_LE(outer.cx, 1280);
      EXPECT_LE(outer.cy, 720);
    });
    host.Key(plat::vk::kReturn);
    host.ShowMessageBox(nullptr, c.text, u"ランタンウェイク", c.type);
    EXPECT_TRUE(seen);
  }
}

TEST(Painter, CanvasClipsAndEdgesStayInside) {
  plat::gfx::Image img{20, 10, std::vector<plat::gfx::Argb>(200, 0xFF000000u)};
  Canvas c(&img, {0, 0}, {0, 0, 20, 10});
  Canvas sub = c.Sub({5, 2, 10, 6});
  // Overshoots on every side, so only the clip limits it: x 5 to 9 and y 2 to 5 turn white, right
  // and bottom being exclusive.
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
  // The start colour 0x000034FF holds red in its low byte. Red becomes 0x12, green stays 0x34 and
  // blue becomes 0x56, which gives 0x00563412.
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
  // Red and blue change places and the alpha byte is filled with 0xFF; the way back drops it.
  EXPECT_EQ(ColorRefToArgb(0x00563412u), 0xFF123456u);
  EXPECT_EQ(ArgbToColorRef(0xFF123456u), 0x00563412u);
}

}  // namespace
