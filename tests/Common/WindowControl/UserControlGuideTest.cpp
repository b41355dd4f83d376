/*
 * Checks the on-screen key guide from its cap lookup table up to finished pixels, then two
 * rectangle helpers that need no fixture. The fixture writes picture data, loads a label texture
 * and swaps the global key assignment for a small known one, so a command mask leads to
 * predictable keys and from there to predictable caps. A guide has to be loaded before it accepts
 * entries, and the tests that count or measure sprites call Rebuild first, because the batch
 * reflects the entries as of that call. Layout is read from sprite vertices, and the complete
 * strip is compared with a golden picture.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/WindowControl/DialogFixture.h"
#include "Common/WindowControl/UserControlGuide.h"
#include "Common/WindowControl/VariableRects.h"
#include "lwfixture/lib/BrokenForms.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/choice/ChoiceFixture.h"
#include "platform/base/Text.h"

namespace {

using namespace dialogtest;

// Command bits of the tests' key assignment.
constexpr u64 kDecide = 0x80, kBack = 0x100, kMenu = 0x200, kSkip = 0x400, kPadOnly = 0x40;

class Guide : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    TaskHide(game_);
    ASSERT_TRUE(lwfix::WriteChoiceData(dir_.Path()));
    // The path may come without a trailing slash, and appending the file name directly would then
    // name a file outside the folder.
    std::u16string root = dir_.Path();
    if (root.back() != u'/') root += u'/';
    const std::vector<u8> labels = lwfix::CanvasPng(lwfix::GuideLabelsCanvas());
    ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(root + u"gd/labels.png"), labels.data(), labels.size()));
    u32 size[2] = {};
    ASSERT_EQ(LoadPngFileToTexture(&labels_, size, u"gd/labels.png", 0, 1, nullptr, nullptr), hr::Ok);
    // The key assignment is global to the process, so it is copied before Clear and put back in
    // TearDown; otherwise these bindings would leak into later tests.
    saved_.CopyFrom(&g_KeyAssignInfo);
    g_KeyAssignInfo.Clear();
    // Device 0 entries use keyboard codes and count for caps; device 1 entries do not. kDecide is
    // bound on both, kPadOnly on device 1 alone, and the bits 0x1 to 0x10 supply five plain
    // keyboard commands, one more than an entry shows.
    const struct {
      u64 mask;
      u32 device, key;
    } binds[] = {{kDecide, 0, vk::kReturn}, {kDecide, 1, 32}, {kBack, 0, vk::kEscape}, {kMenu, 0, 'M'},
                 {kSkip, 0, vk::kControl}, {kPadOnly, 1, 33}, {0x1, 0, 'A'},      {0x2, 0, 'B'},
                 {0x4, 0, 'C'},            {0x8, 0, 'D'},     {0x10, 0, 'E'}};
    for (const auto& b : binds) {
      KeyAssignKey k;
      k.code = MakeKeyCode(b.device, b.key);
      ASSERT_NE(g_KeyAssignInfo.Add(b.mask, &k), nullptr);
    }
  }
  void TearDown() override {
    guide_.Release();
    labels_.Release();
    g_KeyAssignInfo.CopyFrom(&saved_);
    DialogTest::TearDown();
  }
  // An entry whose label is row `row` of the label picture, 8 pixels a letter.
  static GuideEntry Entry(u64 mask, u32 row, u32 letters) {
    // The mask is stored as two 32-bit halves. Six letters on row 2 give a label 48 wide with an
    // advance of 52, taken from y = 2 + 14 * 2 = 30.
    GuideEntry e;
    e.maskLow = static_cast<u32>(mask), e.maskHigh = static_cast<u32>(mask >> 32);
    e.labelOffsetX = 4, e.labelOffsetY = -12, e.labelAdvance = static_cast<i32>(8 * letters + 4);
    e.labelSrcX = 2, e.labelSrcY = static_cast<i32>(2 + 14 * row);
    e.labelWidth = static_cast<i32>(8 * letters), e.labelHeight = 10;
    return e;
  }
  // The left edge of sprite n of the batch.
  float SpriteLeft(u32 n) {
    // Four vertices make one sprite. Taking the smallest x of the four keeps the result
    // independent of the corner order; n must be below the batch's count after a Rebuild.
    const SpriteVertex* v = guide_.Sprites().Vertices() + 4 * n;
    return std::min({v[0].x, v[1].x, v[2].x, v[3].x});
  }

  CSTexture labels_;
  CKeyAssignInfo saved_;
  CUserControlGuide guide_;
};

// The table is indexed by position while FindKeyCap searches by key code. An unknown key yields a
// record with key -1 whose first part is not drawn, so callers get no null there, whereas
// FindKeyCapForCommand does return null when a command has no keyboard key.
TEST_F(Guide, TheCapTableAndItsLookups) {
  const KeyCapRecord* t = GetKeyCapTable();
  EXPECT_EQ(t[0].key, 0x30);
  EXPECT_EQ(t[0].parts[0].srcX, 14);
  EXPECT_EQ(t[0].parts[0].advance, 14);
  EXPECT_EQ(t[109].key, 226);
  EXPECT_EQ(FindKeyCap(13)->parts[0].srcY, 266);
  EXPECT_EQ(FindKeyCap(13)->parts[0].width, 47);
  EXPECT_EQ(FindKeyCap(7)->key, -1);
  EXPECT_FALSE(FindKeyCap(7)->parts[0].Drawn());
  EXPECT_EQ(FindKeyCapForCommand(kDecide), FindKeyCap(vk::kReturn));
  EXPECT_EQ(FindKeyCapForCommand(kPadOnly), nullptr);
  u32 offsets13 = 0, offsets14 = 0;
  // Each cap uses just its first part. A cap may reach past the label area's left edge or its top
  // edge, but not both, since pasted labels would then overwrite it.
  for (u32 i = 0; i < kKeyCapCount; ++i) {
    const KeyCapPart& p = t[i].parts[0];
    EXPECT_FALSE(t[i].parts[1].Drawn()) << i;
    EXPECT_GE(p.height, 13) << i;
    EXPECT_LE(p.height, 16) << i;
    offsets13 += p.offsetY == -13;
    offsets14 += p.offsetY == -14;
    // Nothing in the label area.
    EXPECT_FALSE(p.srcX + p.width > kGuideLabelX && p.srcY + p.height > kGuideLabelY) << i;
  }
  EXPECT_EQ(offsets13, 3u);
  EXPECT_EQ(offsets14, 1u);
}

// An entry has room for four commands. A pad-only command takes one of those places without
// drawing, so five commands including it give three caps and the label, 4 sprites instead of 5.
TEST_F(Guide, EntriesAndTheirCaps) {
  GuideEntry e = Entry(kDecide, 0, 6);
  EXPECT_EQ(guide_.AddEntry(&e), kHrGuideNotLoaded);
  ASSERT_EQ(guide_.Load(), hr::Ok);
  EXPECT_EQ(guide_.AddEntry(nullptr), hr::InvalidArg);
  const struct {
    const char* what;
    u64 mask;
    u32 sprites;  // caps drawn + the label
  } cases[] = {
      {"pad only: no cap", kPadOnly, 1},
      {"one key", kBack, 2},
      {"five keyboard commands: four caps", 0x1F, 5},
      {"a pad-only command counts toward the four", kPadOnly | kDecide | kBack | kMenu | kSkip, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clear drops the previous case's entry, so the sprite count belongs to this mask alone.
    guide_.Clear();
    GuideEntry entry = Entry(c.mask, 0, 6);
    ASSERT_EQ(guide_.AddEntry(&entry), hr::Ok);
    guide_.Rebuild();
    EXPECT_EQ(guide_.Sprites().GetCount(), c.sprites);
  }
  guide_.Clear();
  // The same entry is added repeatedly: duplicates are accepted, and the limit is on the number of
  // entries, not on distinct ones.
  for (u32 i = 0; i < kGuideMaxEntries; ++i) ASSERT_EQ(guide_.AddEntry(&e), hr::Ok) << i;
  EXPECT_EQ(guide_.AddEntry(&e), kHrGuideFull);
  // Labels without a picture are taken from the label area.
  EXPECT_EQ(guide_.Entry(0).labelSrcX, 2 + kGuideLabelX);
  // Setters answer 1 when nothing changes; the alignment is refused above 2.
  EXPECT_EQ(guide_.SetPosition(0, 0), hr::False);
  EXPECT_EQ(guide_.SetPosition(1, 0), hr::Ok);
  // 300 is answered as "no change" and not as an invalid argument, so an excessive alpha is held
  // at the full value the guide already has.
  EXPECT_EQ(guide_.SetAlpha(300), hr::False);
  EXPECT_EQ(guide_.SetAlpha(128), hr::Ok);
  EXPECT_EQ(guide_.SetAlign(3), hr::InvalidArg);
  EXPECT_EQ(guide_.SetAlign(guidealign::Left), hr::False);
  EXPECT_EQ(guide_.SetEntries(nullptr, nullptr), hr::InvalidArg);
  // The list ends at its null pointer, giving two entries. Their labels are pasted one below the
  // other even though they are identical: 10 + 10 = 20 high, the second starting 10 below the
  // first.
  const GuideEntry* list[] = {&e, &e, nullptr};
  EXPECT_EQ(guide_.SetEntries(list, &labels_), hr::Ok);
  EXPECT_EQ(guide_.EntryCount(), 2u);
  EXPECT_EQ(guide_.PastedHeight(), 20);
  EXPECT_EQ(guide_.Entry(1).labelSrcY, kGuideLabelY + 10);
  // Setting entries without a picture replaces the old ones and brings the pasted height back to
  // 0.
  EXPECT_EQ(guide_.SetEntryArray(&e, 1, nullptr), hr::Ok);
  EXPECT_EQ(guide_.PastedHeight(), 0);
}

// A strip of one cap (14) and a label (87) is 101 wide; centred it starts 50 to the left.
TEST_F(Guide, AlignmentMovesTheStrip) {
  ASSERT_EQ(guide_.Load(), hr::Ok);
  GuideEntry e = Entry(0x1, 0, 6);
  e.labelAdvance = 87;
  ASSERT_EQ(guide_.AddEntry(&e), hr::Ok);
  guide_.SetPosition(640, 600);
  // Right alignment ends the strip at 640, so it starts at 640 - 101 = 539. Half of 101 is 50.5,
  // and the tolerance of 0.51 accepts either rounding of the centred start.
  const struct {
    u32 align;
    float left;
  } cases[] = {{guidealign::Left, 640}, {guidealign::Right, 539}, {guidealign::Centre, 590}};
  for (const auto& c : cases) {
    guide_.SetAlign(c.align);
    guide_.Rebuild();
    EXPECT_NEAR(SpriteLeft(0), c.left, 0.51f) << c.align;
  }
}

TEST_F(Guide, AThreeEntryStrip) {
  ASSERT_EQ(guide_.Load(), hr::Ok);
  const GuideEntry entries[] = {Entry(kDecide, 0, 6), Entry(kBack, 1, 4), Entry(kMenu | kSkip, 2, 4)};
  ASSERT_EQ(guide_.SetEntryArray(entries, 3, &labels_), hr::Ok);
  // Rebuild is not called in this test, so the golden matches only if the position, alignment and
  // entries reach the sprites by the time Draw has run.
  guide_.SetPosition(640, 690);
  guide_.SetAlign(guidealign::Centre);
  CGraphics& g = TheGraphics();
  ASSERT_EQ(g.BeginScene(), hr::Ok);
  // Default states and the full viewport keep the golden independent of whatever was drawn
  // earlier.
  g.RestoreDefaultStates();
  g.SetFullViewport();
  g.Clear();
  ASSERT_EQ(guide_.Draw(nullptr), hr::Ok);
  // Single caps drawn directly: position 110 draws nothing.
  EXPECT_EQ(guide_.DrawKeyCap(0, 100, 100), hr::Ok);
  EXPECT_EQ(guide_.DrawKeyCap(12, 120, 100), hr::Ok);
  EXPECT_EQ(guide_.DrawKeyCap(110, 140, 100), hr::False);
  g.EndScene();
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/guide_strip.png", &report)) << report;
}

// A guide picture that is there but cannot be read names its file and what
// ails it, and leaves no texture.
TEST_F(Guide, ABrokenPictureNamesItsFile) {
  std::u16string root = dir_.Path();
  if (root.back() != u'/') root += u'/';
  const std::u16string path = root + u"gd/ControlGuide.png";
  std::vector<u8> whole;
  // The intact bytes are read once and each broken form is made from them, so damage does not add
  // up from one form to the next.
  ASSERT_TRUE(lwfix::ReadFileBytes(plat::Utf16ToUtf8(path), &whole));
  for (const lwfix::BrokenForm form : {lwfix::BrokenForm::Cut, lwfix::BrokenForm::Zeroed, lwfix::BrokenForm::Empty}) {
    SCOPED_TRACE(static_cast<int>(form));
    ASSERT_TRUE(lwfix::MakeBrokenForm(path, whole, form, {}));
    const Result r = guide_.Load();
    EXPECT_TRUE(Failed(r));
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, path);
    // An empty file has its own fault kind; a cut one and a zeroed one are both reported as
    // broken.
    EXPECT_EQ(r.Fault()->kind, form == lwfix::BrokenForm::Empty ? DataFaultKind::Empty : DataFaultKind::Broken);
    EXPECT_EQ(guide_.GetTexture(), nullptr);
  }
}

// The tests work on the fixture's own guide_, so the global instance must still have neither
// texture nor entries.
TEST_F(Guide, TheProgramsGuideIsNeverLoaded) {
  EXPECT_EQ(g_UserControlGuide.GetTexture(), nullptr);
  EXPECT_EQ(g_UserControlGuide.EntryCount(), 0u);
}

TEST(VariableRects, SplitAndClamp) {
  Rect out[4];
  Size size;
  const Rect source{0, 0, 200, 100}, corners{16, 8, 16, 8};
  // The corners need 16 + 16 = 32 across, so a width of 10 is raised to 32, while 50 is kept. The
  // top-left piece takes what the right and bottom borders leave, 16 by 42; the other pieces come
  // from the far edges of the source.
  ASSERT_TRUE(SplitVariableRect(out, &source, &corners, 10, 50, &size));
  EXPECT_EQ(size, (Size{32, 50}));
  EXPECT_EQ(out[0], (Rect{0, 0, 16, 42}));
  EXPECT_EQ(out[1], (Rect{184, 0, 200, 42}));
  EXPECT_EQ(out[2], (Rect{0, 92, 16, 100}));
  EXPECT_EQ(out[3], (Rect{184, 92, 200, 100}));
  // A target larger than the source limits the top-left piece to the source minus its far borders,
  // 200 - 16 = 184 by 100 - 8 = 92. The size output may be null, unlike the other three pointers.
  ASSERT_TRUE(SplitVariableRect(out, &source, &corners, 500, 500, nullptr));
  EXPECT_EQ(out[0], (Rect{0, 0, 184, 92}));
  lwtest::TraceCapture trace;
  EXPECT_FALSE(SplitVariableRect(nullptr, &source, &corners, 1, 1, nullptr));
  EXPECT_FALSE(SplitVariableRect(out, nullptr, &corners, 1, 1, nullptr));
  EXPECT_FALSE(SplitVariableRect(out, &source, nullptr, 1, 1, nullptr));
  // The upper bound is inclusive: 50 becomes 40, not 39.
  i32 x = -5, y = 50;
  ClampPoint(&x, &y, 0, 0, 40, 40);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 40);
}

}  // namespace
