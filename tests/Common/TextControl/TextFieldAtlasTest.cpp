// The glyph atlas, the renderer and the field's update phases on a headless
// device, with fonts of exact cells.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/TraceCapture.h"

namespace {

using namespace texttest;

// Shared setup for the tests that need a device. The constructor opens a scene and attaches the
// field to the atlas, and the destructor's body closes the scene before the members are destroyed,
// field first and fonts last. The constructor uses EXPECT because ASSERT returns from its
// function, which a constructor does not allow. `sizes` holds one edge length per texture, so {64,
// 64} makes two small textures and the default one of 256.
struct AtlasFixture {
  FakeFonts fonts;
  dgtest::GraphicsFixture gfx;
  CTextFieldCharTextureBuffer atlas;
  CTextField field;
  explicit AtlasFixture(std::vector<u32> sizes = {256}) {
    EXPECT_EQ(gfx.result, hr::Ok);
    EXPECT_EQ(gfx.graphics.BeginScene(), hr::Ok);
    EXPECT_EQ(atlas.Create(&gfx.graphics, static_cast<u32>(sizes.size()), sizes.data()), hr::Ok);
    EXPECT_EQ(field.Initialize(&gfx.graphics, nullptr, nullptr, 0), hr::Ok);
    EXPECT_EQ(atlas.Attach(&field), hr::Ok);
    field.SetSize(600, 400);
  }
  ~AtlasFixture() { gfx.graphics.EndScene(); }
  // Replaces the field's text. The style argument overwrites what InitTextFieldStyle put there, so
  // a caller that passes none gets the defaults of CharStyle itself.
  HRESULT Set(const char16_t* text, u16 size = 20, CharStyle style = {}) {
    TextFieldText t;
    InitTextFieldStyle(&t, 0);
    t.text = text;
    t.size = size;
    t.style = style;
    return field.SetText(&t);
  }
};

// A strip of one alpha surface of w x h.
struct Strip {
  CAlphaSurface surface;
  CharPieces pieces;
  Strip(u32 w, u32 h) {
    surface.Create(w, h, 4, false);
    surface.Fill(200);
    pieces.stripWidth = w;
    pieces.stripHeight = h;
    // Points into this very object, so a copy of a Strip would still refer to the original's
    // surface.
    pieces.surfaces[0] = &surface;
    pieces.surfaceCount = 1;
  }
  // Lets a test write `&strip` where AddStrip and Allocate take the pieces. The usual address of a
  // Strip is therefore not to be had with a plain `&`.
  const CharPieces* operator&() const { return &pieces; }
};

// Strips are laid left to right on a shelf until one would cross the right edge. In this 256
// texture the first ends at 200, and 200 + 100 is 300, so the second opens a shelf at y 30, below
// the first strip's height.
TEST(GlyphAtlas, ShelfRule) {
  AtlasFixture a;
  CTextFieldCharTexture& t = *a.atlas.TextureAt(0);
  // Values that are not 0, so that the (0, 0) expected below must have been written by AddStrip.
  u32 x = 9, y = 9;
  Strip first(200, 30), second(100, 20);
  ASSERT_EQ(t.AddStrip(&first, &x, &y), hr::Ok);
  EXPECT_EQ((Point{static_cast<i32>(x), static_cast<i32>(y)}), (Point{0, 0}));
  ASSERT_EQ(t.AddStrip(&second, &x, &y), hr::Ok);  // cursor (200, 0, 30): a new shelf
  EXPECT_EQ((Point{static_cast<i32>(x), static_cast<i32>(y)}), (Point{0, 30}));
  // 100 + 156 is exactly 256: a strip may touch the right edge, and one pixel more sends it to the
  // next shelf at 30 + 20.
  EXPECT_TRUE(t.FindPosition(156, 10, &x, &y));
  EXPECT_EQ((Point{static_cast<i32>(x), static_cast<i32>(y)}), (Point{100, 30}));
  EXPECT_TRUE(t.FindPosition(157, 10, &x, &y));  // not on this shelf: the next, below 50
  EXPECT_EQ(y, 50u);
  EXPECT_FALSE(t.Fits(257, 1));
  EXPECT_FALSE(t.Fits(10, 227));  // 226 rows below the current shelf
  // A strip that cannot be placed is answered with False, which keeps it apart from the error code
  // for a null argument.
  Strip wide(300, 1);
  EXPECT_EQ(t.AddStrip(&wide, &x, &y), hr::False);
  EXPECT_EQ(t.AddStrip(nullptr, &x, &y), hr::InvalidArg);
}

// Two strips of 40 rows need 80, more than the 64 of one texture, so the second goes to texture 1.
// That leaves 24 free rows in each. The small strip still goes to texture 1, and the last big one
// finds neither room there nor a texture after it.
TEST(GlyphAtlas, PackingMovesOnAndNeverBack) {
  AtlasFixture a({64, 64});
  Strip big(64, 40), small(10, 10);
  u32 tex = 9, x = 0, y = 0;
  ASSERT_EQ(a.atlas.Allocate(&big, &tex, &x, &y), hr::Ok);
  EXPECT_EQ(tex, 0u);
  ASSERT_EQ(a.atlas.Allocate(&big, &tex, &x, &y), hr::Ok);
  EXPECT_EQ(tex, 1u);
  ASSERT_EQ(a.atlas.Allocate(&small, &tex, &x, &y), hr::Ok);  // would fit in texture 0 too
  EXPECT_EQ(tex, 1u);
  EXPECT_EQ(a.atlas.Allocate(&big, &tex, &x, &y), kHrAtlasFull);
}

TEST(GlyphAtlas, AttachDetachAndRefusals) {
  AtlasFixture a;
  CTextFieldCharTextureBuffer other;
  // Attaching twice to the same atlas is harmless and says False, while a field held by another
  // atlas is refused until that atlas detaches it.
  EXPECT_EQ(a.atlas.Attach(&a.field), hr::False);
  EXPECT_EQ(other.Attach(&a.field), hr::Fail);
  EXPECT_EQ(other.Detach(&a.field), hr::InvalidArg);
  EXPECT_EQ(a.atlas.Attach(nullptr), hr::InvalidArg);
  EXPECT_EQ(a.atlas.Detach(&a.field), hr::Ok);
  EXPECT_EQ(a.field.TextureBuffer(), nullptr);
  // Drawing needs an atlas to hold the glyphs, so a detached field answers NotReady even though it
  // was initialized.
  EXPECT_EQ(a.field.Draw(255), hr::NotReady);
  EXPECT_EQ(a.atlas.Create(nullptr, 1, nullptr), hr::InvalidArg);
  EXPECT_EQ(a.atlas.GetTexture(5), nullptr);
  CTextFieldCharTextureBuffer empty;
  EXPECT_EQ(empty.ReleaseTextures(), hr::NotReady);
}

// A change re-packs from empty; a full atlas answers its code with every
// character left where it was, and the field stays updatable.
TEST(GlyphAtlas, FullAtlasKeepsPlacesAndRecovers) {
  AtlasFixture a({128});
  ASSERT_EQ(a.Set(u"ABC"), hr::Ok);
  ASSERT_EQ(a.atlas.Update(), hr::Ok);
  EXPECT_EQ(a.atlas.Update(), hr::False);  // nothing dirty
  // B's place beside A serves as the mark for the second text: the fake cells are equally wide, so
  // E lands on the same x if packing starts from an empty texture.
  const u32 bx = a.field.CharAt(1)->slot.x;
  EXPECT_EQ(a.field.CharAt(0)->slot.x, 0u);
  EXPECT_GT(bx, 0u);
  ASSERT_EQ(a.Set(u"DEF"), hr::Ok);
  ASSERT_EQ(a.atlas.Update(), hr::Ok);
  EXPECT_EQ(a.field.CharAt(0)->slot.x, 0u);  // from empty again
  EXPECT_EQ(a.field.CharAt(1)->slot.x, bx);

  // A copy, since the slot inside the character is what the failing update might change.
  const CharTextureSlot before = a.field.CharAt(1)->slot;
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.size = 20;
  t.text = u"漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字";  // far more than 128 x 128 holds
  ASSERT_EQ(a.field.AddText(&t), hr::Ok);
  lwtest::TraceCapture trace;
  EXPECT_EQ(a.atlas.Update(), kHrAtlasFull);
  EXPECT_EQ(a.field.CharAt(1)->slot.x, before.x);
  EXPECT_EQ(a.field.CharAt(1)->slot.y, before.y);
  // Draw runs the pending atlas update itself and passes its code on. The failure has to leave the
  // atlas dirty, or this draw would use places that were never assigned to the added characters.
  EXPECT_EQ(a.field.Draw(255), kHrAtlasFull);  // tries again, not stuck
  // The updating mark must be cleared on the failing path as well as on success.
  EXPECT_FALSE(a.atlas.IsUpdating());
  // SetText drops the long text, and the two letters left fit again, so the next draw succeeds
  // with no other reset.
  ASSERT_EQ(a.Set(u"GH"), hr::Ok);
  EXPECT_EQ(a.field.Draw(255), hr::Ok);
  EXPECT_FALSE(a.atlas.IsDirty());
}

// The fake font's wide cell is 20 pixels at size 20, so the strip exceeds the 16 pixel texture
// even on an empty shelf.
TEST(GlyphAtlas, AStripWiderThanTheOnlyTextureNeverFits) {
  AtlasFixture a({16});
  ASSERT_EQ(a.Set(u"あ"), hr::Ok);
  EXPECT_EQ(a.atlas.Update(), kHrAtlasFull);
}

TEST(GlyphRender, AlphaRunsAndCapacity) {
  AtlasFixture a;
  CharStyle s;
  // Half alpha on the outline alone, so that its product with the draw alpha differs from those of
  // the shadow and the glyph.
  s.outlineAlpha = 128;
  ASSERT_EQ(a.Set(u"AB", 20, s), hr::Ok);
  a.field.SetPosition(10, 10);
  ASSERT_EQ(a.field.Draw(128), hr::Ok);
  const CTextFieldCharRender& r = a.field.Renderer();
  EXPECT_EQ(r.QueuedChars(), 2u);
  EXPECT_EQ(r.RunsUsed(), 1u);  // all pieces of both characters in one run
  // Two characters of three pieces, each piece two triangles of 6 vertices: 2 x 3 x 6 = 36. A
  // character's pieces come as shadow, outline, glyph, from back to front, hence the offsets 0, 6
  // and 12 below.
  ASSERT_EQ(r.VerticesUsed(), 36u);
  const auto* v = r.VertexArray();
  EXPECT_EQ(v[0].colour >> 24, 128u);   // shadow: 255 x 128 / 255
  EXPECT_EQ(v[6].colour >> 24, 64u);    // outline: 128 x 128 / 255
  EXPECT_EQ(v[12].colour >> 24, 128u);  // glyph
  EXPECT_EQ(v[12].colour & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(v[0].colour & 0xFFFFFF, 0x202020u);

  // More characters than the renderer queues in one draw. The 76 beyond 1024 are left out and an
  // error is traced, yet Draw still answers Ok.
  std::u16string many(1100, u'A');
  ASSERT_EQ(a.Set(many.c_str(), 4), hr::Ok);
  a.field.SetSize(1280, 720);
  lwtest::TraceCapture trace;
  const u32 sizes[] = {1024};
  ASSERT_EQ(a.atlas.Create(&a.gfx.graphics, 1, sizes), hr::Ok);
  // The result is not checked: Attach answers False for a field that is attached already, and
  // either answer will do here.
  a.atlas.Attach(&a.field);
  EXPECT_EQ(a.field.Draw(255), hr::Ok);
  EXPECT_EQ(a.field.Renderer().QueuedChars(), 1024u);
  EXPECT_TRUE(trace.Has(u"error"));
}

// A field drawn again as it was draws the vertices it built then; every
// change of what they are built from builds them again, and what it draws
// is what the field draws when made to lay out and pack everything anew.
TEST(GlyphRender, AnUnchangedFieldKeepsItsVertices) {
  AtlasFixture a;
  CTextField other;
  ASSERT_EQ(other.Initialize(&a.gfx.graphics, nullptr, nullptr, 0), hr::Ok);
  // The other field packs first: its text moves this field's glyphs.
  ASSERT_EQ(a.atlas.Detach(&a.field), hr::Ok);
  ASSERT_EQ(a.atlas.Attach(&other), hr::Ok);
  ASSERT_EQ(a.atlas.Attach(&a.field), hr::Ok);
  other.SetSize(600, 400);
  ASSERT_EQ(a.Set(u"AB\nC"), hr::Ok);
  a.field.SetPosition(10, 10);
  // Copies the vertices as raw bytes, because the next draw may write over the renderer's array.
  // Comparing bytes covers position, colour and texture coordinates together.
  auto vertices = [&] {
    const CTextFieldCharRender& r = a.field.Renderer();
    return std::vector<u8>(reinterpret_cast<const u8*>(r.VertexArray()),
                           reinterpret_cast<const u8*>(r.VertexArray() + r.VerticesUsed()));
  };
  // What the draw lambda passes on, captured by reference so that a case can change it. A negative
  // line draws the whole field.
  u32 alpha = 255;
  i32 line = -1;
  auto draw = [&] { return line < 0 ? a.field.Draw(alpha) : a.field.DrawLine(static_cast<u32>(line), 1, alpha); };
  ASSERT_EQ(draw(), hr::Ok);
  // One step of a sequence, not a case on its own: each starts from the state the one before left.
  // "The same place again" relies on the move to (12, 10), and once `line` is 1 the later cases
  // draw just the second line.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool builds;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"the place", [&] { a.field.SetPosition(12, 10); }, true},
      {"the same place again", [&] { a.field.SetPosition(12, 10); }, false},
      {"the alpha", [&] { alpha = 128; }, true},
      {"the colour",
       [&] {
         CharAttributes c;
         c.count = 0xFFFFFFFFu;
         c.style.colour = 0x00FF00;
         c.mask = charattr::Colour;
         ASSERT_EQ(a.field.SetCharAttributes(&c), hr::Ok);
       },
       true},
      {"one line of it", [&] { line = 1; }, true},
      {"the other field's text, packed before it",
       [&] {
         TextFieldText t;
         InitTextFieldStyle(&t, 0);
         // The other field had no text until now. Its glyphs are packed first and push this
         // field's to new places, so the vertices must change although nothing in this field did.
         t.text = u"WXYZWXYZWXYZ";
         ASSERT_EQ(other.SetText(&t), hr::Ok);
       },
       true},
      {"its own text", [&] { ASSERT_EQ(a.Set(u"DE\nFG"), hr::Ok); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<u8> before = vertices();
    // Read anew in each round, since the forced update and redraw at the end of a round may add to
    // the counter.
    const u64 builds = a.field.VertexBuilds();
    c.change();
    ASSERT_EQ(draw(), hr::Ok);
    EXPECT_EQ(a.field.VertexBuilds(), builds + (c.builds ? 1 : 0));
    const std::vector<u8> drawn = vertices();
    if (c.builds) {
      EXPECT_NE(drawn, before);
    }
    // Forces layout and packing from scratch. If a change had failed to reach the kept vertices,
    // the redraw would differ from what was drawn before it.
    ASSERT_EQ(a.field.UpdateTextures(true), hr::Ok);
    ASSERT_EQ(draw(), hr::Ok);
    EXPECT_EQ(drawn, vertices());
  }
  other.Finalize();
}

// Measuring a line breaks the text again, which puts its characters where
// the breaking alone leaves them (before alignment): the next update lays
// them out again, so a centred line is drawn centred after a measurement.
TEST(TextFieldLayout, AMeasuredLineIsLaidOutAgainAtTheNextUpdate) {
  AtlasFixture a;
  a.field.SetSize(200, 100);
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.text = u"AA";
  t.charFlags = textalign::LineCenter;
  ASSERT_EQ(a.field.SetText(&t), hr::Ok);
  ASSERT_EQ(a.atlas.Update(), hr::Ok);
  const i32 centred = a.field.CharAt(0)->x;
  // Without an offset from centring, the place before alignment and the place after it would both
  // be 0, and the last check would prove nothing.
  ASSERT_GT(centred, 0);
  EXPECT_GT(a.field.MeasureLine(0), 0);
  a.atlas.Update();
  EXPECT_EQ(a.field.CharAt(0)->x, centred);
}

TEST(GlyphRender, RendererRefusals) {
  CTextFieldCharRender r;
  EXPECT_EQ(r.Create(0, 1), hr::InvalidArg);
  EXPECT_EQ(r.Create(2048, 1), hr::InvalidArg);
  EXPECT_EQ(r.Create(10, 0), hr::InvalidArg);
  // Created successfully first, so that the refusals below come from the null arguments and not
  // from a renderer that was never set up.
  ASSERT_EQ(r.Create(10, 30), hr::Ok);
  EXPECT_EQ(r.Add(0, 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr, 0, 0, 255), hr::InvalidArg);
  EXPECT_EQ(r.Flush(nullptr, nullptr), hr::InvalidArg);
}

// Answers a colour for the value 1 and kNoColour for others, so one test can cover both outcomes.
u32 RedForOne(i32 value, void*) { return value == 1 ? 0x0000FFu : kNoColour; }

TEST(TextFieldColours, DefaultColourPositionsAndRuby) {
  AtlasFixture a;
  ASSERT_EQ(a.Set(u"ABCDE\nFGHIJ"), hr::Ok);
  RubySpan s;
  s.line = 1;
  s.column = 4;
  s.baseCount = 1;
  s.text = u"か";
  s.size = 10;
  ASSERT_EQ(a.field.AddRuby(&s), hr::Ok);
  a.field.SetColourCallback(&RedForOne, nullptr);
  DefaultColourPosition p{1, 3, 1};
  ASSERT_EQ(a.field.AddDefaultColourPosition(&p), hr::Ok);
  DefaultColourPosition q{0, 1, 2};  // the callback answers no colour for 2
  ASSERT_EQ(a.field.AddDefaultColourPosition(&q), hr::Ok);
  ASSERT_EQ(a.field.UpdateTextures(false), hr::Ok);
  const u32 want[] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x0000FF, 0x0000FF};
  for (u32 i = 0; i < a.field.CharCount(); ++i) {
    if (i == 5) continue;  // the line feed
    EXPECT_EQ(a.field.CharAt(i)->Style().colour, want[i]) << i;
  }
  EXPECT_EQ(a.field.CharAt(9)->defaultColour, 1);
  EXPECT_EQ(a.field.CharAt(1)->defaultColour, 2);
  EXPECT_EQ(a.field.CharAt(0)->defaultColour, -1);
  // The character's own colour is kept beside the one in effect, which the callback has replaced
  // in Style().
  EXPECT_EQ(a.field.CharAt(9)->ownColour, 0xFFFFFFu);
  EXPECT_EQ(a.field.RubyAt(0)->Style().colour, 0x0000FFu);
}

TEST(TextFieldAttributes, ChangeEveryCharacterAndKeepImagesOnColour) {
  AtlasFixture a;
  ASSERT_EQ(a.Set(u"AB\nCD"), hr::Ok);
  ASSERT_EQ(a.field.UpdateTextures(false), hr::Ok);
  Rect layoutBefore, glyphBefore;
  a.field.GetLayoutRect(&layoutBefore, false);
  a.field.GetGlyphRect(&glyphBefore, false);
  // The address of the image data: the same pointer after the colour change shows that the glyph
  // was not built again.
  const u8* glyphBits = a.field.CharAt(0)->Glyph().Bits();
  CharAttributes c;
  c.count = 0xFFFFFFFF;
  c.mask = charattr::Colour;
  c.style.colour = 0x00FF00;
  ASSERT_EQ(a.field.SetCharAttributes(&c), hr::Ok);
  for (u32 i : {0u, 1u, 3u, 4u}) EXPECT_EQ(a.field.CharAt(i)->Style().colour, 0x00FF00u) << i;
  EXPECT_EQ(a.field.CharAt(0)->Glyph().Bits(), glyphBits);
  Rect layoutAfter, glyphAfter;
  a.field.GetLayoutRect(&layoutAfter, false);
  a.field.GetGlyphRect(&glyphAfter, false);
  EXPECT_EQ(layoutBefore, layoutAfter);
  EXPECT_EQ(glyphBefore, glyphAfter);
  // The layout rectangle holds outline and shadow, the glyph rectangle the cells.
  EXPECT_LT(layoutAfter.left, glyphAfter.left + 2);
  EXPECT_GT(layoutAfter.bottom, glyphAfter.bottom - 20);

  // A size change rebuilds glyphs from (1, 1) on: two characters.
  c = CharAttributes{};
  c.line = 1;
  c.column = 1;
  c.count = 5;
  c.mask = charattr::Size;
  c.size = 40;
  ASSERT_EQ(a.field.SetCharAttributes(&c), hr::Ok);
  EXPECT_EQ(a.field.CharAt(4)->size, 40);
  EXPECT_EQ(a.field.CharAt(4)->CellHeight(), 40);
  EXPECT_EQ(a.field.CharAt(3)->size, 20);
  c.line = 9;
  EXPECT_EQ(a.field.SetCharAttributes(&c), hr::Ok);  // past the last line: nothing
  EXPECT_EQ(a.field.SetCharAttributes(nullptr), hr::InvalidArg);
}

TEST(TextFieldBounds, EmptyFieldAndLastCharacter) {
  AtlasFixture a;
  // Filled with ones, so that the zeros of an empty field must have been written.
  Rect r{1, 1, 1, 1};
  ASSERT_EQ(a.field.GetLayoutRect(&r, true), hr::Ok);
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
  ASSERT_EQ(a.field.GetGlyphRect(&r, false), hr::Ok);
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
  ASSERT_EQ(a.field.GetLastCharRect(&r), hr::Ok);
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
  ASSERT_EQ(a.Set(u"AB\nあ"), hr::Ok);
  ASSERT_EQ(a.field.GetLastCharRect(&r), hr::Ok);
  // The last character opens the second line: 20 pixels down, in a wide cell of 20 x 20.
  EXPECT_EQ(r, (Rect{0, 20, 20, 40}));
  a.field.SetPosition(100, 50);
  Rect rel, abs;
  a.field.GetGlyphRect(&rel, false);
  a.field.GetGlyphRect(&abs, true);
  EXPECT_EQ(abs.left, rel.left + 100);
  EXPECT_EQ(abs.top, rel.top + 50);
  EXPECT_EQ(a.field.GetLastCharRect(nullptr), hr::InvalidArg);
}

TEST(TextFieldDraw, DrawLineQueuesPartOfALineAndItsRuby) {
  AtlasFixture a;
  ASSERT_EQ(a.Set(u"あいうえお"), hr::Ok);
  RubySpan s;
  s.baseCount = 5;
  s.text = u"かきくけこ";
  s.size = 20;
  s.flags = rubyflag::Distribute;
  ASSERT_EQ(a.field.AddRuby(&s), hr::Ok);
  ASSERT_EQ(a.field.DrawLine(0, 2, 255), hr::Ok);
  // Five ruby characters spread over five bases of the same size stand one above each, so two
  // drawn bases bring two ruby characters along.
  EXPECT_EQ(a.field.Renderer().QueuedChars(), 4u);  // two characters and the ruby over them
  ASSERT_EQ(a.field.DrawLine(0, 0xFFFFFFFF, 255), hr::Ok);
  EXPECT_EQ(a.field.Renderer().QueuedChars(), 10u);
  ASSERT_EQ(a.field.DrawLine(3, 1, 255), hr::Ok);
  // The draw before queued 10, and a line that does not exist leaves that count standing.
  EXPECT_EQ(a.field.Renderer().QueuedChars(), 10u);  // no such line: nothing drawn
}

TEST(TextFieldSprites, CollectLineSprites) {
  AtlasFixture a;
  ASSERT_EQ(a.Set(u"AB\nC"), hr::Ok);
  ASSERT_EQ(a.field.UpdateTextures(false), hr::Ok);
  u32 nc = 0, nr = 0;
  // Called with null arrays it just reports the counts, so a caller can size its arrays for the
  // second call.
  ASSERT_EQ(a.field.CollectLineSprites(0, &nc, nullptr, &nr, nullptr), hr::Ok);
  EXPECT_EQ(nc, 2u);
  EXPECT_EQ(nr, 0u);
  TextFieldSpriteRecord chars[2], ruby[1];
  ASSERT_EQ(a.field.CollectLineSprites(0, &nc, chars, &nr, ruby), hr::Ok);
  EXPECT_EQ(chars[1].code, u'B');
  EXPECT_EQ(chars[1].x, 10);
  EXPECT_EQ(chars[1].glyph.alpha, 255u);
  EXPECT_EQ(chars[1].outline.colour, 0x202020u);
  // The arrays must be both given or both null, even where the line has no ruby, as here.
  EXPECT_EQ(a.field.CollectLineSprites(0, &nc, chars, &nr, nullptr), hr::InvalidArg);
}

TEST(TextFieldLinks, EventsOfItemNotifications) {
  struct Case {
    u32 notification, event;
    bool clears, sets;
  };
  const Case cases[] = {{1, 6, true, false},  {2, 2, false, true},  {3, 2, false, true}, {4, 3, false, false},
                        {6, 4, false, false}, {7, 5, true, false},  {11, 7, false, false}, {12, 8, false, false},
                        {16, 9, false, false}, {5, 0, false, false}, {99, 0, false, false}};
  for (const Case& c : cases) {
    // Reset for each notification, so that a flag the function leaves alone reads as false.
    bool clears = false, sets = false;
    EXPECT_EQ(TextFieldLinkEvent(c.notification, &clears, &sets), c.event) << c.notification;
    EXPECT_EQ(clears, c.clears) << c.notification;
    EXPECT_EQ(sets, c.sets) << c.notification;
  }
}

// Links are not kept (nothing in the program makes them), but a linked
// character's image covers its cell's width and the row under it.
TEST(TextFieldLinks, LinkedCharacterCoversTheUnderlineRow) {
  AtlasFixture a;
  TextFieldLinkRange range{0, 0, 2, nullptr};
  // Answers Ok yet stores no entry, which is why the test sets linkRange on the character by hand
  // below.
  EXPECT_EQ(a.field.AddHyperlink(&range), hr::Ok);
  ASSERT_EQ(a.Set(u"AB"), hr::Ok);
  ASSERT_EQ(a.field.UpdateTextures(false), hr::Ok);
  EXPECT_TRUE(a.field.LinkEntries().empty());
  EXPECT_FALSE(a.field.HasCurrentLink());
  Rect plain, cell, linked;
  CTextField::CChar* c = a.field.CharAt(0);
  ASSERT_TRUE(c->GetImageRect(&plain));
  c->GetCellRect(&cell);
  c->linkRange = &range;
  ASSERT_TRUE(c->GetImageRect(&linked));
  EXPECT_EQ(linked.left, cell.left);
  EXPECT_EQ(linked.right, cell.right);
  // The image's own rectangle is widened, not replaced: a glyph reaching beyond the cell keeps its
  // rows, and the underline row adds 1 plus the shadow's offset below the cell.
  EXPECT_EQ(linked.top, std::min(plain.top, cell.bottom));
  EXPECT_EQ(linked.bottom, std::max(plain.bottom, cell.bottom + 1 + c->Style().shadowY));
}

}  // namespace
