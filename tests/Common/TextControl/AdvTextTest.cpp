// The message text object over the fake fonts on the software device: lines
// of a message-text stream with every control code typed out over frames,
// the range attributes landing on the right characters, and the reveal
// timing rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/TextControl/AdvText.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/TextControl/TextFontInfoBuffer.h"
#include "Common/TextControl/TextRubyInfoBuffer.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Lib/user/QbtsStream.h"

namespace {

// Types message text into a text object frame by frame, drawing on the test graphics device, and
// checks which characters are shown, how they are styled and when the reveal ends. Styles supplies
// the sizes and colours and ApplyStyle turns them into a character style; both are handed to the
// text object as callbacks when the fixture sets it up. A test fills a stream and, if needed, the
// attribute buffers, passes them on through Add, and then drives time with Update. The first two
// updates after text is added to an empty page are a delay and consume their time without showing
// anything.
bool Styles(AdvTextBaseStyle* base, AdvTextStyle* text, void*) {
  *base = AdvTextBaseStyle{};
  // The base size 30 differs from the text size 20 below, so a test can tell from a character's
  // size which style it came from.
  base->size = 30;
  base->colour = 0x00FF00;
  *text = AdvTextStyle{};
  text->size = 20;
  text->rubySize = 8;
  text->colour = 0xFFFFFF;
  text->subColour = 0x101010;
  return true;
}

// Sets the two colours only; the remaining fields, the outline and shadow flags among them, are
// left as InitCharStyle made them.
bool ApplyStyle(CharStyle* out, const AdvTextBaseStyle*, const AdvTextStyle* text, void*) {
  InitCharStyle(out, 0);
  out->colour = text->colour;
  out->shadowColour = text->subColour;
  return true;
}

// Holds one text object with the atlas and device it draws through, and one attribute buffer of
// each kind. Tests add records to the buffers before calling Add, which passes all five along.
class AdvTextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(gfx.result, hr::Ok);
    const u32 sizes[] = {1024};
    ASSERT_EQ(atlas.Create(&gfx.graphics, 1, sizes), hr::Ok);
    // The 8 is the number of lines the text can hold; RefusalsAndSettings shows the refusal when
    // there are more.
    ASSERT_EQ(text.Initialize(8, false, &gfx.graphics, nullptr, nullptr, 100, &atlas, &Styles, &ApplyStyle, nullptr,
                              nullptr),
              hr::Ok);
    text.Field().SetSize(1000, 400);
  }
  HRESULT Add(const CQbtsStream& s, u32 msPerChar, u32 startLine = 0, u32 startByte = 0) {
    // The line data handed over starts 4 bytes into the stream's buffer. `startLine` and
    // `startByte` say where the new part begins when text is appended to a line already on the
    // page.
    return text.AddScriptText(0, s.LineCount(), s.Data() + 4, startLine, startByte, msPerChar, &font, &ruby, &links,
                              &indent, &colours);
  }
  // Frames of `frameMs` until the reveal completes (at most 10000).
  u32 FramesToComplete(u32 frameMs) {
    u32 frames = 0;
    // The limit of 10000 frames lets a reveal that never ends fail on the frame count instead of
    // hanging the run.
    while (text.IsDisplaying() && frames < 10000) {
      EXPECT_EQ(text.Update(frameMs), hr::Ok);
      EXPECT_EQ(DrawFrame(), hr::Ok);
      ++frames;
    }
    return frames;
  }
  HRESULT DrawFrame() {
    if (Failed(gfx.graphics.BeginScene())) return hr::Fail;
    // The draw result is kept until the scene is closed, so a failed draw does not leave the scene
    // open for the next frame.
    const HRESULT h = text.Draw();
    gfx.graphics.EndScene();
    return h;
  }
  // Steps a mode-0 page needs: each line its characters (an empty line one),
  // and one to finish.
  u32 StepsOf() {
    u32 steps = 1;
    for (u32 i = 0; i < text.LineCount(); ++i) steps += std::max<u32>(text.LineLength(i), 1);
    return steps;
  }

  // Members are destroyed in reverse order, so the text goes before the atlas and the graphics
  // whose addresses it was given in SetUp. Keep them declared ahead of it.
  texttest::FakeFonts fonts;
  dgtest::GraphicsFixture gfx;
  CTextFieldCharTextureBuffer atlas;
  CAdvText text;
  CTextFontInfoBuffer font;
  CTextRubyInfoBuffer ruby;
  CTextHyperlinkInfoBuffer links;
  CTextIndentInfoBuffer indent;
  CTextCharDefColorInfoBuffer colours;
};

// Every control code of the stream, two-byte characters and an empty line.
const char kEveryCode[] =
    "\x01\x41\x42" "a\x02\x41\x42\x43\x82\xA0\n"
    "\x03\x01\x04\x05\x06\x07\x08\x09\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D"
    "\x1E\x1F\x88\x9F" "b\n"
    "\n"
    "end";

// Types out the same four lines at several speeds. The literal is split before 'a' and 'b' because
// both are hexadecimal digits and would otherwise be taken into the escape in front of them.
TEST_F(AdvTextFixture, EveryControlCodeTypesOutAtEachSpeed) {
  CQbtsStream s;
  ASSERT_EQ(s.AppendText(kEveryCode), hr::Ok);
  ASSERT_EQ(s.LineCount(), 4u);
  struct Speed {
    u32 msPerChar, frameMs;
  };
  // The pairs cover no typing delay, one character per frame, several frames per character (50 and
  // 16, 100 and 33) and many characters per frame (7 and 100).
  for (const Speed sp : {Speed{0, 16}, Speed{16, 16}, Speed{50, 16}, Speed{100, 33}, Speed{7, 100}}) {
    SCOPED_TRACE(testing::Message() << sp.msPerChar << " ms per character, frames of " << sp.frameMs);
    text.ClearText();
    ASSERT_EQ(Add(s, sp.msPerChar), hr::Ok);
    ASSERT_EQ(text.LineCount(), 4u);
    // The control codes reach the field as characters of their own.
    EXPECT_EQ(text.LineLength(0), 9u);
    // Bytes 01 and 03 to 09 make 8, 0B to 1F 21, and the two-byte character and the b one each:
    // 31. 0A is left out because it is the line feed.
    EXPECT_EQ(text.LineLength(1), 31u);
    EXPECT_EQ(text.LineLength(2), 0u);
    EXPECT_EQ(text.LineLength(3), 3u);
    EXPECT_EQ(text.AddedChars(), 9u + 31u + 0u + 3u + 3u);  // with the three line feeds
    // At 0 ms per character the addition completes the page itself, so there are no frames to
    // count.
    if (sp.msPerChar == 0) {
      EXPECT_FALSE(text.IsDisplaying());
      EXPECT_EQ(text.GetState(), CAdvText::Completed);
      continue;
    }
    const u32 steps = StepsOf();
    EXPECT_EQ(steps, 9u + 31u + 1u + 3u + 1u);
    // Two delay frames plus the typing time rounded up to whole frames. At 50 ms and 16 ms frames,
    // 45 steps take 2250 ms, which is 141 frames, 143 in all.
    const u32 expected = 2 + (steps * sp.msPerChar + sp.frameMs - 1) / sp.frameMs;
    EXPECT_EQ(FramesToComplete(sp.frameMs), expected);
    EXPECT_EQ(text.CurrentLine(), 3u);
    EXPECT_EQ(text.ShownChars(), 3u);
    EXPECT_TRUE(text.Flags() & advtextflag::Complete);
  }
}

TEST_F(AdvTextFixture, SkipStylesPlainGlyphsAndCompletes) {
  CQbtsStream s;
  s.AppendText(kEveryCode);
  // Set before the text is added, so that the characters are styled for skipping as they go in.
  text.SetSkipFlag(true);
  ASSERT_EQ(Add(s, 50), hr::Ok);
  EXPECT_TRUE(text.IsSkipStyled());
  for (u32 i = 0; i < text.Field().CharCount(); ++i) {
    // Line feeds are characters of the field too; they are passed over here and carry no demand on
    // their style.
    if (text.Field().CharAt(i)->Code() == u'\n') continue;
    CharStyle st;
    text.Field().CharAt(i)->GetBaseStyle(&st);
    EXPECT_EQ(st.flags & (charstyle::Shadow | charstyle::Outline | charstyle::RingOnly), 0u) << i;
  }
  // A skipping window completes the page at once.
  text.Update(16);
  // Update has used up just one delay frame, so the page is still typing and this call has
  // something to complete. The second call finds it done and answers hr::False.
  EXPECT_EQ(text.CompleteDisplay(), hr::Ok);
  EXPECT_FALSE(text.IsDisplaying());
  EXPECT_EQ(text.CompleteDisplay(), hr::False);
  EXPECT_EQ(DrawFrame(), hr::Ok);
  // Skip over: the text is styled again.
  text.SetSkipFlag(false);
  // Clearing the flag is followed by a forced restyle, after which the outline is back on the
  // characters.
  ASSERT_EQ(text.ApplyStyle(true), hr::Ok);
  EXPECT_FALSE(text.IsSkipStyled());
  CharStyle st;
  text.Field().CharAt(0)->GetBaseStyle(&st);
  EXPECT_NE(st.flags & charstyle::Outline, 0u);
}

TEST_F(AdvTextFixture, RevealTimingRules) {
  CQbtsStream s;
  s.AppendText("abc\nde");
  // Mode 0, 50 ms: two delay frames, then 6 steps (3 + 2 + 1).
  ASSERT_EQ(Add(s, 50), hr::Ok);
  EXPECT_EQ(text.StartDelay(), 2u);
  text.Update(1000);
  text.Update(1000);  // the delay frames drop their time
  EXPECT_EQ(text.ShownChars(), 0u);
  // 250 ms are five steps of 50: three for "abc" and two for "de". One finishing step remains, so
  // the page still counts as displaying with all its text shown.
  text.Update(250);
  EXPECT_TRUE(text.IsDisplaying());
  EXPECT_EQ(text.CurrentLine(), 1u);
  EXPECT_EQ(text.ShownChars(), 2u);
  // Left-over time is carried on: 49 ms are not enough for the last step, and 1 ms more completes
  // it.
  text.Update(49);
  EXPECT_TRUE(text.IsDisplaying());
  text.Update(1);
  EXPECT_FALSE(text.IsDisplaying());

  // Mode 1 completes on the first update, before the delay runs out.
  text.ClearText();
  ASSERT_EQ(text.SetDisplayMode(1), hr::Ok);
  ASSERT_EQ(Add(s, 1000), hr::Ok);
  // No time passes and a character would take 1000 ms, yet the page completes.
  text.Update(0);
  EXPECT_FALSE(text.IsDisplaying());

  // Mode 2 with lines of 3 and 1: complete when 4 are shown.
  CQbtsStream t;
  t.AppendText("abc\nd");
  text.ClearText();
  ASSERT_EQ(text.SetDisplayMode(2), hr::Ok);
  ASSERT_EQ(Add(t, 10), hr::Ok);
  // Two updates of 0 ms use up the delay, so the 30 ms that follow all count: three steps of 10.
  text.Update(0);
  text.Update(0);
  text.Update(30);
  EXPECT_EQ(text.ShownChars(), 3u);
  EXPECT_TRUE(text.IsDisplaying());
  text.Update(10);
  EXPECT_FALSE(text.IsDisplaying());
  // Once a mode 2 page is complete, the count holds this maximum in place of a number of
  // characters.
  EXPECT_EQ(text.ShownChars(), 0xFFFFFFFFu);
  EXPECT_EQ(text.SetDisplayMode(3), hr::InvalidArg);

  // Text appended to a page continues the reveal where it stood.
  text.ClearText();
  text.SetDisplayMode(0);
  CQbtsStream u;
  u.AppendText("ab");
  u.CommitCursor();
  ASSERT_EQ(Add(u, 10), hr::Ok);
  text.Update(0);
  text.Update(0);
  text.Update(10);
  EXPECT_EQ(text.ShownChars(), 1u);
  u.AppendText("cd");
  ASSERT_EQ(Add(u, 10, 0, 2), hr::Ok);
  EXPECT_EQ(text.LineLength(0), 4u);
  EXPECT_EQ(text.ShownChars(), 1u);
  EXPECT_EQ(text.AddedChars(), 4u);
}

// Bad arguments must leave the text empty, so these calls come first, while the field still has no
// characters. The settings that need a revealing text follow after Add.
TEST_F(AdvTextFixture, RefusalsAndSettings) {
  CQbtsStream s;
  s.AppendText("abc\nde");
  EXPECT_EQ(text.AddScriptText(0, 0, s.Data() + 4, 0, 0, 10, nullptr, nullptr, nullptr, nullptr, nullptr),
            hr::InvalidArg);
  EXPECT_EQ(text.AddScriptText(0, 2, s.Data() + 4, 3, 0, 10, nullptr, nullptr, nullptr, nullptr, nullptr),
            hr::InvalidArg);
  EXPECT_EQ(text.AddScriptText(0, 2, s.Data() + 4, 1, 3, 10, nullptr, nullptr, nullptr, nullptr, nullptr), hr::Fail);
  EXPECT_EQ(text.Field().CharCount(), 0u);
  EXPECT_FALSE(text.HasText());
  CAdvText fresh;
  EXPECT_EQ(fresh.AddScriptText(0, 2, s.Data() + 4, 0, 0, 10, nullptr, nullptr, nullptr, nullptr, nullptr),
            kHrAdvTextNotReady);
  EXPECT_EQ(fresh.Initialize(0, false, &gfx.graphics, nullptr, nullptr, 0, &atlas, &Styles, &ApplyStyle, nullptr,
                             nullptr),
            hr::InvalidArg);
  // More lines than the capacity.
  CAdvText one;
  ASSERT_EQ(one.Initialize(1, false, &gfx.graphics, nullptr, nullptr, 200, &atlas, &Styles, &ApplyStyle, nullptr,
                           nullptr),
            hr::Ok);
  // Two lines offered to a text with room for one.
  EXPECT_EQ(one.AddScriptText(0, 2, s.Data() + 4, 0, 0, 10, nullptr, nullptr, nullptr, nullptr, nullptr), hr::Fail);

  text.SetAlpha(300);
  // Alpha is capped at 256 and not refused.
  EXPECT_EQ(text.Alpha(), 256u);
  EXPECT_EQ(text.SetTextFlags(0x40), hr::InvalidArg);
  EXPECT_EQ(text.SetPositionPoint(nullptr), hr::InvalidArg);
  // Without text there is no reveal to move.
  EXPECT_EQ(text.SetRevealPosition(1, 1), kHrAdvTextNotRevealing);
  ASSERT_EQ(Add(s, 10), hr::Ok);
  EXPECT_EQ(text.SetCharEffect(3), hr::Ok);
  EXPECT_NE(text.Field().CharAt(0)->EffectUnit(), nullptr);
  // An unknown preset is refused before the present effect is touched; 0 is the value that removes
  // it.
  EXPECT_EQ(text.SetCharEffect(7), hr::InvalidArg);
  EXPECT_NE(text.Field().CharAt(0)->EffectUnit(), nullptr);  // kept
  EXPECT_EQ(text.SetCharEffect(0), hr::Ok);
  EXPECT_EQ(text.Field().CharAt(0)->EffectUnit(), nullptr);
  EXPECT_EQ(CreateCharEffectPreset(7), nullptr);
  EXPECT_EQ(text.SetRevealPosition(0, 1), hr::InvalidArg);
  EXPECT_EQ(text.SetRevealPosition(2, 9), hr::Ok);
  EXPECT_EQ(text.CurrentLine(), 1u);
  EXPECT_EQ(text.ShownChars(), 2u);
  EXPECT_EQ(text.SetRevealPosition(3, 1), hr::Ok);  // beyond the text: complete
  EXPECT_FALSE(text.IsDisplaying());
  text.SetPosition(40, 500);
  Rect r;
  ASSERT_EQ(text.GetLastCharRect(&r), hr::Ok);
  // The rectangle takes the text's position into account, so it cannot lie left of the 40 just
  // set.
  EXPECT_GE(r.left, 40);
  EXPECT_EQ(text.GetLastCharRect(nullptr), hr::InvalidArg);
}

// Puts one record of each kind on the page and checks the character it lands on and its
// neighbours, then appends to a line to show which records a continued addition uses.
TEST_F(AdvTextFixture, RangeAttributesLandFromTheStartOn) {
  CQbtsStream s;
  s.AppendText("abcdef\nghij");
  TextFontInfo f;
  f.line = 0;
  f.column = 1;
  f.count = 2;
  f.sizeCode = 6;  // 200 %
  f.colourCode = 0x0000FF;
  f.subColourCode = fontcode::SystemColour;
  font.Add(&f);
  TextFontInfo g;
  g.line = 1;
  g.column = 0;
  g.count = 1;
  // Takes the size from the base style, 30, and not from the text style's 20.
  g.sizeCode = fontcode::System;
  g.faceId = 2;
  font.Add(&g);
  const u16 at[2] = {0, 4};
  indent.Add(at);
  const u16 blue[2] = {1, 2};
  colours.Add(blue, 7);
  const std::vector<u8> rubyText = {2, 0, 0, 0, 'x', 'y'};
  ruby.Add(0, 1, 1, 2, 1, rubyText.data());
  ASSERT_EQ(Add(s, 10), hr::Ok);
  const CTextField& field = text.Field();
  EXPECT_EQ(field.CharAt(0)->size, 20);
  EXPECT_EQ(field.CharAt(1)->size, 40);
  EXPECT_EQ(field.CharAt(2)->size, 40);
  EXPECT_EQ(field.CharAt(1)->ownColour, 0x0000FFu);
  EXPECT_EQ(field.CharAt(3)->size, 20);
  const u32 g0 = 7;  // "abcdef\n" then 'g'
  EXPECT_EQ(field.CharAt(g0)->size, 30);
  EXPECT_EQ(field.CharAt(g0)->faceId, 2u);
  EXPECT_EQ(field.GetIndentColumn(0), 4);
  // Position (1, 2) is 'i', two characters after 'g'.
  EXPECT_EQ(field.CharAt(g0 + 2)->defaultColour, 7);
  EXPECT_EQ(field.RubyCount(), 2u);
  EXPECT_EQ(field.RubyAt(0)->base, field.CharAt(g0 + 1));

  // Continuing line 1 from byte 4: only records from (1, 4) on apply.
  CTextFontInfoBuffer late;
  TextFontInfo before = g;
  before.column = 3;
  // Code 2 is half the size, 10 in place of 20. If this record were applied, 'j' would shrink,
  // which the check on it rules out.
  before.sizeCode = 2;
  late.Add(&before);
  TextFontInfo after = g;
  after.column = 4;
  after.sizeCode = 2;
  after.faceId = 0xFFFFFFFFu;
  late.Add(&after);
  s.CommitCursor();
  s.AppendText("KL");
  ASSERT_EQ(text.AddScriptText(0, s.LineCount(), s.Data() + 4, 1, 4, 10, &late, nullptr, nullptr, nullptr, nullptr),
            hr::Ok);
  EXPECT_EQ(field.CharAt(g0 + 3)->size, 20);  // 'j' keeps its size
  EXPECT_EQ(field.CharAt(g0 + 4)->size, 10);  // 'K' at (1, 4)
  // The face 0xFFFFFFFF names no face of its own, so 'K' has face 0 and not the 2 copied from `g`.
  EXPECT_EQ(field.CharAt(g0 + 4)->faceId, 0u);
  // An invalid size code fails the addition after the text went in.
  TextFontInfo bad = g;
  bad.line = 5;
  bad.sizeCode = 9;
  late.Add(&bad);
  EXPECT_EQ(text.AddScriptText(0, s.LineCount(), s.Data() + 4, 1, 6, 10, &late, nullptr, nullptr, nullptr, nullptr),
            hr::Fail);
}

}  // namespace
