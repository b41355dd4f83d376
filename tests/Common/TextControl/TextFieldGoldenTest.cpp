// Text fields drawn with the stand-in faces on the software device, compared
// bit-exactly with goldens under tests/goldens/text. The pixels hold only for
// the FreeType version and font files recorded in text/manifest.txt; a change
// there fails with a message saying so. UPDATE_GOLDENS=1 makes them anew.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "lwfixture/lib/FontGoldenManifest.h"
#include "platform/gfx/Image.h"
#include "platform/posix/Random.h"

namespace {

namespace g = plat::gfx;

const char16_t kPage[] =
    u"吾輩は猫である。名前はまだ無い。The quick brown fox jumps over the lazy dog. "
    u"「どこで生れたか」とんと見当がつかぬ。\n0123456789 ABCxyz!? 何でも薄暗いじめじめした所で泣いていた。";

class TextGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = lwfix::FontGoldenMismatch("text/manifest.txt");
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_EQ(gfx.result, hr::Ok);
    ASSERT_EQ(RegisterFontTable(u""), hr::Ok);
    const u32 sizes[] = {1024, 1024};
    ASSERT_EQ(atlas.Create(&gfx.graphics, 2, sizes), hr::Ok);
    ASSERT_EQ(field.Initialize(&gfx.graphics, nullptr, nullptr, 0), hr::Ok);
    ASSERT_EQ(atlas.Attach(&field), hr::Ok);
  }
  void TearDown() override {
    field.Finalize();
    ReleaseFontTable();
  }
  TextFieldText Text(const char16_t* s, u32 face, u16 size) {
    TextFieldText t;
    InitTextFieldStyle(&t, 0);
    t.text = s;
    t.faceId = face;
    t.size = size;
    return t;
  }
  // Draws the field over a plain background and crops the area around it.
  void Expect(const Rect& area, const std::string& name) {
    g::Device* d = gfx.graphics.GetDevice();
    d->Clear(0, nullptr, g::clearflag::Target, 0xFF203040u, 1, 0);
    ASSERT_EQ(gfx.graphics.BeginScene(), hr::Ok);
    ASSERT_EQ(field.Draw(255), hr::Ok);
    gfx.graphics.EndScene();
    const g::Image all = g::ReadBackBuffer(d);
    g::Image crop{static_cast<u32>(area.Width()), static_cast<u32>(area.Height()), {}};
    for (i32 y = area.top; y < area.bottom; ++y)
      for (i32 x = area.left; x < area.right; ++x) crop.pixels.push_back(all.At(x, y));
    std::string report;
    EXPECT_TRUE(g::MatchesGolden(crop, "text/" + name + ".png", &report)) << report;
  }

  void Pages();
  void RubyLine();
  void VerticalField();
  void Effects();

  dgtest::GraphicsFixture gfx;
  CTextFieldCharTextureBuffer atlas;
  CTextField field;
};

void TextGolden::Pages() {
  for (u32 face = 0; face < 4; ++face) {
    for (u16 size : {20, 32}) {
      SCOPED_TRACE(testing::Message() << "face " << face << " size " << size);
      field.SetFlags(0);
      field.SetSize(600, 260);
      field.SetPosition(20, 20);
      field.SetLineSpacing(size / 4);
      TextFieldText t = Text(kPage, face, size);
      ASSERT_EQ(field.SetText(&t), hr::Ok);
      Expect(Rect{10, 10, 630, 290}, "page_face" + std::to_string(face) + "_" + std::to_string(size));
    }
  }
}

void TextGolden::RubyLine() {
  field.SetLineSpacing(0);
  field.SetSize(600, 80);
  field.SetPosition(20, 40);
  field.SetFlags(1);  // centred block
  TextFieldText t = Text(u"漢字の読み方を覚える。Ruby over Latin.", 1, 28);
  ASSERT_EQ(field.SetText(&t), hr::Ok);
  struct R {
    u16 column, count;
    u32 flags;
    const char16_t* text;
  };
  for (const R& r : {R{0, 2, rubyflag::Center, u"かんじ"}, R{3, 1, rubyflag::Start, u"よ"},
                     R{7, 2, rubyflag::Distribute, u"おぼ"}, R{11, 4, rubyflag::End | rubyflag::BaseColour, u"るび"}}) {
    RubySpan s;
    s.column = r.column;
    s.baseCount = r.count;
    s.flags = r.flags;
    s.text = r.text;
    s.faceId = 1;
    s.size = 14;
    s.weight = 600;
    ASSERT_EQ(field.AddRuby(&s), hr::Ok);
  }
  CharAttributes a;
  a.column = 11;
  a.count = 4;
  a.mask = charattr::Colour;
  a.style.colour = 0x40C0FF;
  ASSERT_EQ(field.SetCharAttributes(&a), hr::Ok);
  Expect(Rect{10, 10, 630, 130}, "ruby_line");
}

void TextGolden::VerticalField() {
  field.SetFlags(textfieldflag::Vertical | 2);  // columns from the right edge
  field.SetSize(200, 260);
  field.SetPosition(30, 20);
  TextFieldText t = Text(u"縦書きの文章です。\n二行目、三列。", 2, 24);
  t.style.flags |= charstyle::Vertical;
  ASSERT_EQ(field.SetText(&t), hr::Ok);
  Expect(Rect{10, 10, 250, 290}, "vertical");
}

void TextGolden::Effects() {
  field.SetFlags(0);
  field.SetSize(500, 60);
  field.SetPosition(30, 30);
  TextFieldText t = Text(u"揺れる文字 Shaking text", 0, 28);
  ASSERT_EQ(field.SetText(&t), hr::Ok);
  plat::SeedRandom(20261214);
  auto* vib = new CTextFieldCharaEffect_Vibration;
  vib->SetParams(3, 3, 40);
  field.SetCharEffect(vib);
  field.UpdateCharEffects(25);
  Expect(Rect{10, 10, 550, 110}, "effect_vibration");

  auto* pump = new CTextFieldCharaEffect_Pump;
  pump->SetParams(2.0f, 2.0f, 100);
  field.SetCharEffect(pump);
  ASSERT_EQ(gfx.graphics.BeginScene(), hr::Ok);
  ASSERT_EQ(field.Draw(255), hr::Ok);  // the first draw starts every character's clock
  gfx.graphics.EndScene();
  field.UpdateCharEffects(50);
  Expect(Rect{10, 10, 550, 110}, "effect_pump");
}

// One test for all goldens, since hashing the font files is the slow part:
// a page in each face at two sizes, a ruby line, a vertical field and each
// character effect at a fixed time.
TEST_F(TextGolden, PagesRubyVerticalAndEffects) {
  Pages();
  RubyLine();
  VerticalField();
  Effects();
}

}  // namespace
