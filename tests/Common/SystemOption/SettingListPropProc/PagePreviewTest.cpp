// The pages' previews inside the settings dialog on the host's clock: the
// text page's row of "■" types itself at the speed set while the page is
// shown, waits as auto mode would, starts again, starts over when the speed
// changes, and stops with its page, all unseen (the page has no control for
// the row, so it is read from the preview itself); the mouse page paints each cursor shape
// of the program's cursor table in its square.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/TextPreview.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Painter.h"
#include "platform/window/Cursor.h"

namespace {

using namespace pagetest;

constexpr int kText = kTextPageTemplateId, kMouse = kMousePageTemplateId;
constexpr int kPreviewRow = 1121, kSpeed = 1034;
constexpr u32 kTick = kTextPreviewStepMs;

// The preview timer's messages that reached the text page's procedure.
int g_previewTicks = 0;
intptr_t CountingTextPageProc(Dialog& page, const Msg& m) {
  if (m.kind == MsgKind::Timer) ++g_previewTicks;
  return TextPageProc(page, m);
}

class PagePreview : public PageDialog {
 protected:
  void SetUp() override {
    PageDialog::SetUp();
    BindSettingsPage(kSettingPageText, {&CountingTextPageProc, kTextPageDescriptions, nullptr});
    g_previewTicks = 0;
  }
  void TearDown() override {
    BindSettingsPages();
    PageDialog::TearDown();
  }
  size_t Mark() const { return host.PendingActions(); }
  // `n` timer ticks of the preview.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) host.Wait(kTick);
  }
  // The characters of the text page's row, shown or not.
  static size_t RowChars(const Dialog& page) {
    const CTextPreview* p = TextPagePreview(page);
    EXPECT_NE(p, nullptr);
    return p ? p->Text().size() : 0;
  }
};

TEST_F(PagePreview, TheTextRowTypesOnTheClockWhileItsPageIsShown) {
  constexpr u32 speed = 20, base = 500;
  g_SystemInf.SetTextSpeed(speed);
  g_SystemInf.SetAutoWaitBase(base);
  g_SystemInf.SetAutoWaitPerChar(0);
  struct Turn {
    bool shown = false;  // the text page is in the dialog
    size_t chars = 0;
    bool timer = false;
    bool rowControl = false;  // the page holds a control for the row
    int ticks = 0;  // preview ticks the page's procedure received so far
  };
  std::vector<Turn> turns;
  observe = [&](Dialog& top) {
    Turn t;
    t.ticks = g_previewTicks;
    if (Dialog* page = top.ResourceId() == kDlg ? PageIn(top, kText) : nullptr) {
      t.shown = true;
      t.chars = RowChars(*page);
      t.timer = page->HasTimer(100);
      t.rowControl = page->HasItem(kPreviewRow);
    }
    turns.push_back(t);
  };
  host.Select(kSettingsTreeId, kItemText, kDlg);
  const size_t opened = Mark();
  // Long enough to type the row, wait, clear it and start again.
  constexpr int kRound = 120;
  Ticks(kRound);
  const size_t beforeLeaving = Mark();
  host.Select(kSettingsTreeId, kItemOthers, kDlg);
  const size_t left = Mark();
  Ticks(20);
  const size_t away = Mark();
  host.Select(kSettingsTreeId, kItemText, kDlg);
  const size_t back = Mark();
  Ticks(10);
  const size_t typingAgain = Mark();
  host.Click(answer::Cancel, kDlg);
  EXPECT_FALSE(Run());
  const int ticksAtClose = g_previewTicks;
  for (int i = 0; i < 10; ++i) host.Advance(kTick);
  ASSERT_GT(turns.size(), typingAgain);

  // Opened empty, the row gets one character per `speed` ms once the first
  // tick after the 30 ms pause has passed.
  const u32 start = (kTextPreviewPauseMs + kTick - 1) / kTick * kTick;
  EXPECT_TRUE(turns[opened].shown);
  EXPECT_TRUE(turns[opened].timer);
  EXPECT_FALSE(turns[opened].rowControl) << "the row would show on the page";
  EXPECT_EQ(turns[opened].chars, 0u);
  size_t full = 0, cleared = 0;
  for (size_t k = 1; opened + k < beforeLeaving; ++k) {
    const Turn& t = turns[opened + k];
    const u32 ms = static_cast<u32>(k) * kTick;
    if (!full) {
      const u32 typed = ms < start ? 0 : (ms - start) / speed;
      ASSERT_EQ(t.chars, std::min(typed, kTextPreviewLength)) << ms << " ms";
      if (t.chars == kTextPreviewLength) full = k;
    } else if (!cleared && t.chars == 0) {
      cleared = k;
    }
  }
  ASSERT_NE(full, 0u);
  ASSERT_NE(cleared, 0u);
  // The full row stays for the auto wait and the pause after it, to the next tick.
  const u32 stayed = static_cast<u32>(cleared - full) * kTick;
  EXPECT_GE(stayed, base + kTextPreviewPauseMs);
  EXPECT_LT(stayed, base + kTextPreviewPauseMs + 2 * kTick);
  // The next round is typing.
  EXPECT_GT(turns[beforeLeaving].chars, 0u);
  EXPECT_LT(turns[beforeLeaving].chars, kTextPreviewLength);
  EXPECT_EQ(turns[beforeLeaving].ticks, kRound);

  // Left, the page and its timer are gone: no tick reaches it until it is shown again.
  EXPECT_FALSE(turns[left].shown);
  EXPECT_EQ(turns[away].ticks, turns[left].ticks);
  // Back on the page the row starts over from the pause.
  EXPECT_TRUE(turns[back].shown);
  EXPECT_EQ(turns[back].chars, 0u);
  EXPECT_EQ(turns[typingAgain].chars, (10 * kTick - start) / speed);
  // Closed, nothing ticks any more.
  EXPECT_EQ(g_previewTicks, ticksAtClose);
}

TEST_F(PagePreview, ANewTextSpeedStartsTheRowOverAndTheSameOneDoesNot) {
  g_SystemInf.SetTextSpeed(20);
  std::vector<size_t> chars;
  observe = [&](Dialog& top) {
    Dialog* page = top.ResourceId() == kDlg ? PageIn(top, kText) : nullptr;
    chars.push_back(page ? RowChars(*page) : 0);
  };
  host.Select(kSettingsTreeId, kItemText, kDlg);
  Ticks(20);
  const size_t typing = Mark();
  host.Scroll(kSpeed, scroll::ThumbTrack, 2, kText);  // 20 ms: the same speed
  const size_t same = Mark();
  host.Scroll(kSpeed, scroll::ThumbTrack, 5, kText);  // 50 ms
  const size_t changed = Mark();
  Ticks(4);
  const size_t oneMore = Mark();
  host.Click(answer::Cancel, kDlg);
  EXPECT_FALSE(Run());
  ASSERT_GT(chars.size(), oneMore);
  EXPECT_GT(chars[typing], 10u);
  EXPECT_EQ(chars[same], chars[typing]);
  // The row is emptied at once, then types at the new speed.
  EXPECT_EQ(chars[changed], 0u);
  EXPECT_EQ(chars[oneMore], 4 * kTick / 50);
}

TEST_F(PagePreview, TheMousePagePaintsTheCursorTableInItsSquares) {
  plat::gfx::Image image;
  Rect squares[2];
  observe = [&](Dialog& top) {
    Dialog* page = top.ResourceId() == kDlg ? PageIn(top, kMouse) : nullptr;
    if (!page || !image.pixels.empty()) return;
    const Rect b = page->Bounds();
    image.width = static_cast<u32>(b.right - b.left);
    image.height = static_cast<u32>(b.bottom - b.top);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0u);
    plat::ui::Canvas canvas(&image, {0, 0}, {0, 0, b.right - b.left, b.bottom - b.top});
    plat::ui::Painter painter;
    painter.PaintClient(*page, canvas);
    squares[0] = page->Item(1279).Bounds();
    squares[1] = page->Item(1280).Bounds();
  };
  host.Select(kSettingsTreeId, kItemMouse, kDlg).Wait(0).Click(answer::Cancel, kDlg);
  EXPECT_FALSE(Run());
  ASSERT_FALSE(image.pixels.empty());
  const auto rows = plat::ProgramCursorRows();
  // The arrow stands in the middle of its 32-pixel square, off the outline.
  i32 width = 0;
  for (const char* row : rows) width = std::max(width, static_cast<i32>(std::strlen(row)));
  const i32 left = (32 - width) / 2, top = (32 - static_cast<i32>(rows.size())) / 2;
  ASSERT_GE(left, 2);
  ASSERT_GE(top, 2);
  for (u32 shape = 0; shape < 2; ++shape) {
    SCOPED_TRACE(shape);
    const Rect& sq = squares[shape];
    // The table's program cursor is the arrow in reverse: white outline, black fill.
    const bool program = plat::CursorShapeOfTable(shape) == plat::CursorShape::Program;
    const u32 outline = program ? 0xFFFFFFFFu : 0xFF000000u, fill = program ? 0xFF000000u : 0xFFFFFFFFu;
    int drawn = 0;
    for (i32 y = 0; y < static_cast<i32>(rows.size()) && sq.top + top + y < sq.bottom; ++y) {
      for (i32 x = 0; rows[y][x] && sq.left + left + x < sq.right; ++x) {
        const u32 px = image.At(static_cast<u32>(sq.left + left + x), static_cast<u32>(sq.top + top + y));
        if (rows[y][x] == 'X') {
          EXPECT_EQ(px, outline) << x << "," << y;
          ++drawn;
        } else if (rows[y][x] == '.') {
          EXPECT_EQ(px, fill) << x << "," << y;
          ++drawn;
        }
      }
    }
    EXPECT_GT(drawn, 20);
    // The square's outline in the button-shadow colour, its corner too.
    const i32 x = sq.right - sq.left - 1 < 31 ? sq.right - sq.left - 1 : 31;
    EXPECT_EQ(image.At(static_cast<u32>(sq.left + x), static_cast<u32>(sq.top)), plat::ui::colour::Shadow);
    EXPECT_EQ(image.At(static_cast<u32>(sq.left), static_cast<u32>(sq.top)), plat::ui::colour::Shadow);
  }
}

}  // namespace
