// The mouse and the keyboard on dialogs as a player uses them: track bars
// dragged and paged, drop-down lists opened and chosen from, keys with their
// releases and repeats, activation as dialogs come and go, and dialogs that
// nobody answers.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Keyboard.h"
#include "platform/ui/FakeSurface.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/OverlayHost.h"
#include "platform/window/Event.h"

namespace {

using namespace plat::ui;
using lwtest::ClockedOverlayHost;
using lwtest::FakeSurface;

constexpr int kVolume = 1026, kTime = 1031, kMonitor = 1286, kBottom = 1287, kKeyBox = 1153;
constexpr u32 kF4 = plat::vk::kF1 + 3;

// 300 x 240 pixels: a vertical and a horizontal track bar, a drop-down at
// the top and one at the bottom, a key box that wants every key, OK and Cancel.
DialogTemplate Controls(int resourceId = 510) {
  DialogTemplate t;
  t.resourceId = resourceId;
  t.caption = u"controls";
  t.du = {200, 160};
  t.rows = {
      {kVolume, CtlKind::TrackBar, u"", {10, 10, 30, 110}, ctl::Vertical | ctl::TabStop},
      {kTime, CtlKind::TrackBar, u"", {40, 10, 140, 30}, ctl::TabStop},
      {kMonitor, CtlKind::Combo, u"", {40, 40, 140, 52}, ctl::TabStop},
      {kKeyBox, CtlKind::Edit, u"", {40, 60, 140, 72}, ctl::TabStop | ctl::WantAllKeys},
      {1, CtlKind::Button, u"OK", {150, 80, 190, 94}, ctl::Default},
      {2, CtlKind::Button, u"キャンセル", {150, 100, 190, 114}, 0},
      {kBottom, CtlKind::Combo, u"", {40, 140, 140, 152}, ctl::TabStop},
  };
  return t;
}

struct Scroll {
  int id, code, pos;
  bool operator==(const Scroll&) const = default;
};

// Records what a page procedure would see. `volume` follows the track bar
// 1026 as the sound page does: every scroll code but ThumbPosition sets it.
struct Recorder {
  std::vector<Msg> msgs;
  std::vector<Scroll> scrolls;
  int volume = -1;
  DialogProc Proc() {
    return [this](Dialog& d, const Msg& m) -> intptr_t {
      msgs.push_back(m);
      if (m.kind == MsgKind::Init) Fill(d);
      if (m.kind == MsgKind::Scroll) {
        scrolls.push_back({m.id, m.code, m.pos});
        if (m.id == kVolume && m.code != scroll::ThumbPosition && m.code <= scroll::Bottom)
          volume = 255 - d.Item(kVolume).Track().Pos();
      }
      return 0;
    };
  }
  static void Fill(Dialog& d) {
    TrackPart& v = d.Item(kVolume).Track();
    v.SetRange(0, 255);
    v.SetPage(51);
    TrackPart& t = d.Item(kTime).Track();
    t.SetRange(0, 45);
    t.SetPage(9);
    for (int id : {kMonitor, kBottom}) {
      ComboPart& c = d.Item(id).Combo();
      c.Add(u"一", 10);
      c.Add(u"二", 20);
      c.Add(u"三", 30);
      c.Select(0);
    }
  }
  std::vector<int> Commands() const {
    std::vector<int> out;
    for (const Msg& m : msgs)
      if (m.kind == MsgKind::Command) out.push_back(m.id * 1000 + m.code);
    return out;
  }
  void Clear() {
    msgs.clear();
    scrolls.clear();
  }
};

class OverlayInputTest : public ::testing::Test {
 protected:
  void SetUp() override { dlg_ = host_.OpenModeless(Controls(), rec_.Proc()); }
  // A point of a control (its own pixels) on the surface.
  Point At(int id, Point local) {
    const Point o = dlg_->OriginInRoot(dlg_->Item(id));
    return host_.ClientToSurface(*dlg_, {o.x + local.x, o.y + local.y});
  }
  // A point on a track bar's axis, in the middle across it.
  Point OnTrack(int id, i32 along) {
    const Control& c = dlg_->Item(id);
    const bool vertical = (c.Flags() & ctl::Vertical) != 0;
    return vertical ? At(id, {c.Bounds().Width() / 2, along}) : At(id, {along, c.Bounds().Height() / 2});
  }
  Point Centre(int id) { return At(id, {dlg_->Item(id).Bounds().Width() / 2, dlg_->Item(id).Bounds().Height() / 2}); }
  // A point of the open drop-down list's row `row`.
  Point OnDropRow(int row) {
    const Rect r = dlg_->DropListRect();
    return host_.ClientToSurface(*dlg_, {r.right - 6, r.top + 1 + row * kDropRowHeight + kDropRowHeight / 2});
  }
  Recorder rec_;  // outlives the host, which destroys the dialog
  FakeSurface surface_;
  ClockedOverlayHost host_{&surface_};
  Dialog* dlg_ = nullptr;
};

TEST_F(OverlayInputTest, TrackBarsDraggedOrPagedByTheMouseSendTheirScrollCodes) {
  struct Case {
    int id, mid, max, page;
  } cases[] = {{kVolume, 128, 255, 51}, {kTime, 20, 45, 9}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    rec_.Clear();
    Control& c = dlg_->Item(k.id);
    const i32 thumb = track::PixelOf(c, c.Track().Pos());
    const i32 end = track::kEnd + track::Length(c);
    // Taken 2 pixels off the thumb's centre: the thumb keeps that offset, so
    // it does not jump to the pointer; beyond the end it stops at the end.
    surface_.Down(OnTrack(k.id, thumb + 2));
    surface_.Move(OnTrack(k.id, track::PixelOf(c, k.mid) + 2));
    surface_.Move(OnTrack(k.id, track::PixelOf(c, k.mid) + 2));  // no new position, no message
    surface_.Move(OnTrack(k.id, end + 40));
    surface_.Move(OnTrack(k.id, track::PixelOf(c, k.mid) + 2));
    surface_.Up(OnTrack(k.id, track::PixelOf(c, k.mid) + 2));
    host_.Pump();
    EXPECT_EQ(rec_.scrolls, (std::vector<Scroll>{{k.id, scroll::ThumbTrack, k.mid},
                                                 {k.id, scroll::ThumbTrack, k.max},
                                                 {k.id, scroll::ThumbTrack, k.mid},
                                                 {k.id, scroll::ThumbPosition, k.mid},
                                                 {k.id, scroll::EndScroll, k.mid}}));
    EXPECT_EQ(dlg_->Focus(), &c);
    // A click in the channel pages toward the pointer, then ends the scroll.
    rec_.Clear();
    surface_.Click(OnTrack(k.id, end - 1));
    surface_.Click(OnTrack(k.id, track::kEnd));
    host_.Pump();
    EXPECT_EQ(rec_.scrolls, (std::vector<Scroll>{{k.id, scroll::PageDown, k.mid + k.page},
                                                 {k.id, scroll::EndScroll, k.mid + k.page},
                                                 {k.id, scroll::PageUp, k.mid},
                                                 {k.id, scroll::EndScroll, k.mid}}));
  }
  // The sound page ignores ThumbPosition: what the mouse set is kept all the same.
  EXPECT_EQ(rec_.volume, 255 - 128);
}

TEST_F(OverlayInputTest, APressHeldInTheChannelPagesUntilTheThumbIsUnderThePointer) {
  Control& c = dlg_->Item(kVolume);
  const Point bottom = OnTrack(kVolume, track::kEnd + track::Length(c));
  surface_.Down(bottom);
  host_.Pump();
  host_.now += 399;
  host_.Pump();
  EXPECT_EQ(rec_.scrolls, (std::vector<Scroll>{{kVolume, scroll::PageDown, 51}}));
  for (int i = 0; i < 6; ++i) {
    host_.now += i == 0 ? 1 : 100;
    host_.Pump();
  }
  surface_.Up(bottom);
  host_.Pump();
  EXPECT_EQ(rec_.scrolls, (std::vector<Scroll>{{kVolume, scroll::PageDown, 51},
                                               {kVolume, scroll::PageDown, 102},
                                               {kVolume, scroll::PageDown, 153},
                                               {kVolume, scroll::PageDown, 204},
                                               {kVolume, scroll::PageDown, 255},
                                               {kVolume, scroll::EndScroll, 255}}));
  EXPECT_EQ(rec_.volume, 0);
  // A track bar disabled under the press takes no more of it.
  rec_.Clear();
  surface_.Down(OnTrack(kVolume, track::kEnd));
  host_.Pump();
  c.Enable(false);
  host_.now += 1000;
  surface_.Up(OnTrack(kVolume, track::kEnd));
  host_.Pump();
  EXPECT_EQ(rec_.scrolls, (std::vector<Scroll>{{kVolume, scroll::PageUp, 204}}));
}

TEST_F(OverlayInputTest, ADropDownOpensOnAClickAndAClickOnAnItemChoosesIt) {
  Control& combo = dlg_->Item(kMonitor);
  surface_.Click(Centre(kMonitor));
  host_.Pump();
  ASSERT_EQ(dlg_->DroppedCombo(), &combo);
  EXPECT_TRUE(combo.Combo().Dropped());
  EXPECT_EQ(combo.Combo().Hot(), 0);
  // Painted over the dialog below the box, the chosen item lit.
  const Rect r = dlg_->DropListRect();
  EXPECT_EQ(r.top, combo.Bounds().bottom);
  EXPECT_EQ(r.Height(), 3 * kDropRowHeight + 2);
  const Point lit = OnDropRow(0);
  EXPECT_EQ(surface_.last.At(static_cast<u32>(lit.x), static_cast<u32>(lit.y)), colour::Highlight);
  surface_.Move(OnDropRow(1));
  host_.Pump();
  EXPECT_EQ(combo.Combo().Hot(), 1);
  surface_.Click(OnDropRow(2));
  host_.Pump();
  EXPECT_EQ(combo.Combo().Selection(), 2);
  EXPECT_EQ(dlg_->DroppedCombo(), nullptr);
  EXPECT_EQ(rec_.Commands(), (std::vector<int>{kMonitor * 1000 + cmd::SelChange}));

  // A click elsewhere only closes the list: OK under it is not pressed.
  rec_.Clear();
  surface_.Click(Centre(kMonitor));
  surface_.Click(Centre(1));
  host_.Pump();
  EXPECT_EQ(dlg_->DroppedCombo(), nullptr);
  EXPECT_TRUE(rec_.Commands().empty());
  // Pressing on the box, moving down the list and releasing on an item chooses it.
  surface_.Down(Centre(kMonitor));
  surface_.Move(OnDropRow(0));
  host_.Pump();
  surface_.Up(OnDropRow(0));
  host_.Pump();
  EXPECT_EQ(combo.Combo().Selection(), 0);
  EXPECT_EQ(rec_.Commands(), (std::vector<int>{kMonitor * 1000 + cmd::SelChange}));
  // Choosing the item already chosen sends nothing.
  rec_.Clear();
  surface_.Click(Centre(kMonitor));
  host_.Pump();
  surface_.Click(OnDropRow(0));
  host_.Pump();
  EXPECT_TRUE(rec_.Commands().empty());

  // Without room below the box the list opens above it.
  surface_.Click(Centre(kBottom));
  host_.Pump();
  ASSERT_EQ(dlg_->DroppedCombo(), &dlg_->Item(kBottom));
  EXPECT_EQ(dlg_->DropListRect().bottom, dlg_->Item(kBottom).Bounds().top);
  EXPECT_LE(dlg_->DropListRect().top, dlg_->Item(kBottom).Bounds().top);
  // A box disabled while open loses its list.
  dlg_->Item(kBottom).Enable(false);
  EXPECT_EQ(dlg_->DroppedCombo(), nullptr);
  EXPECT_EQ(dlg_->DropListRect(), Rect{});
}

TEST_F(OverlayInputTest, KeysWorkAnOpenListWithoutReachingTheDialog) {
  Control& combo = dlg_->Item(kMonitor);
  dlg_->SetFocus(kMonitor);
  struct Step {
    u32 vk, mods;
    bool dropped;
    int hot, selection;
  } steps[] = {
      {kF4, 0, true, 0, 0},
      {plat::vk::kDown, 0, true, 1, 0},
      {plat::vk::kDown, mod::Repeat, true, 2, 0},
      {plat::vk::kDown, 0, true, 2, 0},  // stays on the last
      {plat::vk::kReturn, 0, false, 2, 2},  // chooses, OK is not pressed
      {plat::vk::kDown, mod::Alt, true, 2, 2},
      {plat::vk::kHome, 0, true, 0, 2},
      {plat::vk::kEscape, 0, false, 0, 2},  // closes the list, not the dialog
      {plat::vk::kUp, mod::Alt, true, 2, 2},
      {'A', mod::Alt, true, 2, 2},  // the open list keeps the other keys
      {plat::vk::kUp, 0, true, 1, 2},
      {kF4, 0, false, 1, 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    surface_.Key(steps[i].vk, steps[i].mods);
    host_.Pump();
    EXPECT_EQ(combo.Combo().Dropped(), steps[i].dropped);
    if (steps[i].dropped) {
      EXPECT_EQ(combo.Combo().Hot(), steps[i].hot);
    }
    EXPECT_EQ(combo.Combo().Selection(), steps[i].selection);
  }
  for (int c : rec_.Commands()) EXPECT_EQ(c, kMonitor * 1000 + cmd::SelChange);
  // Tab closes an open list unchanged and moves on.
  surface_.Key(kF4);
  surface_.Key(plat::vk::kDown);
  surface_.Key(plat::vk::kTab);
  host_.Pump();
  EXPECT_FALSE(combo.Combo().Dropped());
  EXPECT_EQ(combo.Combo().Selection(), 1);
  EXPECT_EQ(dlg_->Focus(), &dlg_->Item(kKeyBox));
}

TEST_F(OverlayInputTest, TabEnterAndEscWorkAModelessDialogAndAKeyBoxKeepsThem) {
  // The key box wants every key: its hook sees them with releases and repeats.
  std::vector<Scroll> keys;  // {kind, key, mods}
  dlg_->Hook(kKeyBox, [&](Control&, const Msg& m, intptr_t*) {
    if (m.kind == MsgKind::KeyDown || m.kind == MsgKind::KeyUp) keys.push_back({static_cast<int>(m.kind), m.code, m.pos});
    return m.kind == MsgKind::KeyDown;
  });
  dlg_->SetFocus(kKeyBox);
  surface_.Key(plat::vk::kShift, mod::Shift);
  surface_.Key(plat::vk::kShift, mod::Shift | mod::Repeat);
  surface_.KeyUp(plat::vk::kShift);
  for (u32 k : {plat::vk::kTab, plat::vk::kReturn, plat::vk::kEscape}) surface_.Key(k);
  host_.Pump();
  const int down = static_cast<int>(MsgKind::KeyDown), up = static_cast<int>(MsgKind::KeyUp);
  EXPECT_EQ(keys, (std::vector<Scroll>{{down, 16, static_cast<int>(mod::Shift)},
                                       {down, 16, static_cast<int>(mod::Shift | mod::Repeat)},
                                       {up, 16, 0},
                                       {down, static_cast<int>(plat::vk::kTab), 0},
                                       {down, static_cast<int>(plat::vk::kReturn), 0},
                                       {down, static_cast<int>(plat::vk::kEscape), 0}}));
  EXPECT_EQ(dlg_->Focus(), &dlg_->Item(kKeyBox));
  EXPECT_TRUE(rec_.Commands().empty());
  // Elsewhere Tab moves on, Enter presses the default button and Esc cancels.
  dlg_->SetFocus(1);
  surface_.Key(plat::vk::kTab);
  host_.Pump();
  EXPECT_EQ(dlg_->Focus(), &dlg_->Item(2));
  surface_.Key(plat::vk::kReturn);  // the focused button
  surface_.Key(plat::vk::kTab);
  surface_.Key(plat::vk::kReturn);  // from the drop-down: the default button
  surface_.Key(plat::vk::kEscape);
  host_.Pump();
  EXPECT_EQ(rec_.Commands(), (std::vector<int>{2000, 1000, 2000}));
}

// A page of a dialog, in its page area: a track bar and a drop-down.
DialogTemplate PageOf(int resourceId) {
  DialogTemplate t;
  t.resourceId = resourceId;
  t.du = {100, 100};
  t.rows = {
      {kVolume, CtlKind::TrackBar, u"", {10, 10, 30, 90}, ctl::Vertical},
      {1180, CtlKind::Combo, u"", {40, 10, 95, 22}, 0},
      {1181, CtlKind::Combo, u"", {40, 30, 95, 42}, 0},
  };
  return t;
}

TEST_F(OverlayInputTest, APageGoneOrADialogClosedUnderAPressTakesNoMoreOfIt) {
  std::vector<Scroll> pageScrolls;
  Dialog* page = nullptr;
  page = dlg_->CreateChild(PageOf(138), [&](Dialog& p, const Msg& m) -> intptr_t {
    if (m.kind == MsgKind::Init) p.Item(kVolume).Track().SetRange(0, 255);
    if (m.kind != MsgKind::Scroll) return 0;
    pageScrolls.push_back({m.id, m.code, m.pos});
    // As a reset does: the page goes while its own message runs.
    dlg_->DestroyChild(&p);
    return 0;
  }, 0, {150, 10, 300, 160});
  Control& track = page->Item(kVolume);
  const Point o = dlg_->OriginInRoot(track);
  const i32 cx = o.x + track.Bounds().Width() / 2;
  auto along = [&](int pos) { return host_.ClientToSurface(*dlg_, {cx, o.y + track::PixelOf(track, pos)}); };
  surface_.Down(along(0));
  surface_.Move(along(100));
  surface_.Move(along(200));
  surface_.Up(along(200));
  host_.Pump();
  ASSERT_EQ(pageScrolls.size(), 1u);
  EXPECT_EQ(pageScrolls[0].code, scroll::ThumbTrack);
  EXPECT_TRUE(dlg_->Children().empty());

  // The dialog itself closed on the first message of a drag: the rest of the
  // drag, a turn later, finds nothing to send to.
  rec_.Clear();
  int closes = 0;
  dlg_->Hook(kTime, [&](Control&, const Msg& m, intptr_t*) {
    closes += m.kind == MsgKind::Destroy;
    return false;
  });
  Control& time = dlg_->Item(kTime);
  const i32 y = time.Bounds().Height() / 2;
  surface_.Down(At(kTime, {track::PixelOf(time, 0), y}));
  surface_.Move(At(kTime, {track::PixelOf(time, 30), y}));
  host_.Pump();
  ASSERT_EQ(rec_.scrolls.size(), 1u);
  dlg_->Close();
  host_.Pump();
  EXPECT_FALSE(host_.IsOpen(dlg_));
  EXPECT_EQ(closes, 1);
  surface_.Move({0, 0});
  surface_.Up({0, 0});
  host_.Pump();
  EXPECT_EQ(rec_.scrolls.size(), 1u);
}

TEST_F(OverlayInputTest, DropDownsOnAPageLongListsAndEmptyLists) {
  Dialog* page = dlg_->CreateChild(PageOf(165), [](Dialog& p, const Msg& m) -> intptr_t {
    if (m.kind != MsgKind::Init) return 0;
    // Sixteen pads, as the pad page lists them.
    for (int i = 1; i <= 16; ++i) p.Item(1180).Combo().Add(u"ゲームコントローラ " + std::u16string(1, u'0' + i % 10));
    p.Item(1180).Combo().Select(0);
    return 0;
  }, 0, {150, 10, 300, 160});
  Control& pads = page->Item(1180);
  // The list hangs below the box wherever the page is, over the dialog's own
  // controls, and shows ten rows at most.
  const Point o = dlg_->OriginInRoot(pads);
  EXPECT_EQ(o.x, 150 + pads.Bounds().left);
  const Point onBox = host_.ClientToSurface(*dlg_, {o.x + 10, o.y + 5});
  surface_.Click(onBox);
  host_.Pump();
  ASSERT_EQ(dlg_->DroppedCombo(), &pads);
  const Rect r = dlg_->DropListRect();
  EXPECT_EQ(r, (Rect{o.x, o.y + pads.Bounds().Height(), o.x + pads.Bounds().Width(),
                     o.y + pads.Bounds().Height() + kDropRows * kDropRowHeight + 2}));
  // End scrolls the last item into view; a click on the last row shown chooses it.
  surface_.Key(plat::vk::kEnd);
  host_.Pump();
  EXPECT_EQ(pads.Combo().Hot(), 15);
  EXPECT_EQ(pads.Combo().FirstShown(), 6);
  const Point lit = OnDropRow(kDropRows - 1);
  EXPECT_EQ(surface_.last.At(static_cast<u32>(lit.x), static_cast<u32>(lit.y)), colour::Highlight);
  surface_.Click(lit);
  host_.Pump();
  EXPECT_EQ(pads.Combo().Selection(), 15);
  // Opened again, it starts at the chosen item in view.
  surface_.Click(onBox);
  host_.Pump();
  EXPECT_EQ(pads.Combo().FirstShown(), 6);
  surface_.Key(plat::vk::kHome);
  host_.Pump();
  EXPECT_EQ(pads.Combo().FirstShown(), 0);
  surface_.Key(plat::vk::kEscape);
  host_.Pump();

  // An empty list opens with one empty row; clicking it chooses nothing.
  Control& empty = page->Item(1181);
  const Point o2 = dlg_->OriginInRoot(empty);
  surface_.Click(host_.ClientToSurface(*dlg_, {o2.x + 10, o2.y + 5}));
  host_.Pump();
  ASSERT_EQ(dlg_->DroppedCombo(), &empty);
  EXPECT_EQ(dlg_->DropListRect().Height(), kDropRowHeight + 2);
  for (u32 k : {plat::vk::kDown, plat::vk::kEnd, plat::vk::kNext}) surface_.Key(k);
  host_.Pump();
  EXPECT_EQ(empty.Combo().Hot(), -1);
  surface_.Click(OnDropRow(0));
  host_.Pump();
  EXPECT_EQ(dlg_->DroppedCombo(), nullptr);
  EXPECT_EQ(empty.Combo().Selection(), -1);
  // A list emptied while open shows nothing and chooses nothing.
  surface_.Click(onBox);
  host_.Pump();
  pads.Combo().Clear();
  EXPECT_EQ(pads.Combo().Hot(), -1);
  EXPECT_EQ(pads.Combo().FirstShown(), 0);
  surface_.Key(plat::vk::kDown);
  surface_.Key(plat::vk::kReturn);
  host_.Pump();
  EXPECT_EQ(dlg_->DroppedCombo(), nullptr);
  EXPECT_EQ(pads.Combo().Selection(), -1);
  pads.Combo().Add(u"ゲームコントローラ 1");
  // Destroying the page with its list open leaves none open.
  surface_.Click(onBox);
  host_.Pump();
  ASSERT_EQ(dlg_->DroppedCombo(), &pads);
  dlg_->DestroyChild(page);
  EXPECT_EQ(dlg_->DroppedCombo(), nullptr);
  host_.Pump();
  EXPECT_TRUE(rec_.Commands().empty());  // the page's own selections went to the page
}

TEST_F(OverlayInputTest, TheTitleBarMenuOpensAtItsCornerOrWithAltSpaceAndSendsItsItems) {
  auto sysCommands = [this] {
    std::vector<int> out;
    for (const Msg& m : rec_.msgs)
      if (m.kind == MsgKind::SysCommand) out.push_back(m.id);
    return out;
  };
  // Without items the corner is the title bar's like the rest of it.
  const Rect w = dlg_->WindowRect();
  surface_.Click({w.left + 8, w.top + 8});
  host_.Pump();
  EXPECT_FALSE(dlg_->SystemMenuOpen());

  dlg_->AppendSystemMenu(0, u"");
  dlg_->AppendSystemMenu(16, u"中央に移動(&W)");
  dlg_->AppendSystemMenu(17, u"もう一つ");
  // The pointer over an item lights it; a click on it chooses it.
  surface_.Click({w.left + 8, w.top + 8});
  host_.Pump();
  ASSERT_TRUE(dlg_->SystemMenuOpen());
  const Rect menu = dlg_->SystemMenuRect();
  const Point second = host_.ClientToSurface(
      *dlg_, {menu.left + 20, menu.top + 1 + Dialog::kMenuSeparatorHeight + Dialog::kMenuRowHeight * 3 / 2});
  surface_.Move(second);
  host_.Pump();
  EXPECT_EQ(dlg_->SystemMenuHot(), 2);
  surface_.Click(second);
  host_.Pump();
  EXPECT_FALSE(dlg_->SystemMenuOpen());
  EXPECT_EQ(sysCommands(), (std::vector<int>{17}));
  // Keys: Alt+Space, Down skips the separator, Enter; Esc and a click
  // elsewhere close it unchosen; its letter chooses an item.
  rec_.Clear();
  for (u32 vk : {plat::vk::kSpace, plat::vk::kDown, plat::vk::kReturn})
    surface_.Key(vk, vk == plat::vk::kSpace ? mod::Alt : 0);
  surface_.Key(plat::vk::kSpace, mod::Alt);
  surface_.Key(plat::vk::kEscape);
  surface_.Key(plat::vk::kSpace, mod::Alt);
  surface_.Key('W');
  host_.Pump();
  EXPECT_EQ(sysCommands(), (std::vector<int>{16, 16}));
  EXPECT_TRUE(rec_.Commands().empty()) << "Esc closed the menu, not the dialog";
  surface_.Click({w.left + 8, w.top + 8});
  surface_.Click({w.right - 40, w.bottom - 10});
  host_.Pump();
  EXPECT_FALSE(dlg_->SystemMenuOpen());
  EXPECT_EQ(sysCommands(), (std::vector<int>{16, 16}));
  EXPECT_TRUE(rec_.Commands().empty());
}

TEST(OverlayHostInput, TheGameWindowsEventsReachTheTopDialogOnlyWhileOneIsOpen) {
  plat::InjectedKeyboard keyboard;
  plat::SetKeyboardSource(&keyboard);
  keyboard.SetDown(plat::vk::kShift, true);
  struct Case {
    plat::Event event;
    bool taken;
    InputEvent::Kind kind;
    u32 key, mods;
  } cases[] = {
      {{.kind = plat::EventKind::KeyDown, .key = 'A', .repeat = true, .altDown = true}, true,
       InputEvent::Kind::KeyDown, 'A', mod::Shift | mod::Alt | mod::Repeat},
      {{.kind = plat::EventKind::KeyUp, .key = 16, .repeat = true}, true, InputEvent::Kind::KeyUp, 16, mod::Shift},
      {{.kind = plat::EventKind::MouseButtonDown, .key = plat::vk::kLButton, .x = 5, .y = 6}, true,
       InputEvent::Kind::MouseDown, 0, 0},
      {{.kind = plat::EventKind::MouseButtonUp, .key = plat::vk::kRButton}, false, InputEvent::Kind::None, 0, 0},
      {{.kind = plat::EventKind::Close}, false, InputEvent::Kind::None, 0, 0},
      {{.kind = plat::EventKind::TextInput, .text = u""}, false, InputEvent::Kind::Text, 0, 0},
      {{.kind = plat::EventKind::TextInput, .text = u"あ"}, true, InputEvent::Kind::Text, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::EventKindName(c.event.kind));
    InputEvent in;
    EXPECT_EQ(InputFromWindowEvent(c.event, &in), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(in.kind, c.kind);
    EXPECT_EQ(in.key, c.key);
    EXPECT_EQ(in.mods, c.mods);
  }
  plat::SetKeyboardSource(nullptr);

  Recorder rec;  // outlives the host, which destroys the dialog
  FakeSurface surface;
  OverlayHost host(&surface);
  EXPECT_FALSE(host.Input({InputEvent::Kind::KeyDown, {}, plat::vk::kEscape}));
  Dialog* d = host.OpenModeless(Controls(), rec.Proc());
  d->SetFocus(1);
  EXPECT_TRUE(host.Input({InputEvent::Kind::KeyDown, {}, plat::vk::kTab}));
  EXPECT_EQ(d->Focus(), &d->Item(2));
  EXPECT_TRUE(host.Input({InputEvent::Kind::KeyDown, {}, plat::vk::kEscape}));
  EXPECT_EQ(rec.Commands(), (std::vector<int>{2000}));
  // A surface whose window has a loop of its own is not read between modal
  // loops: what waits there is that loop's.
  surface.ownInput = false;
  surface.Key(plat::vk::kTab);
  host.Pump();
  EXPECT_EQ(surface.input.size(), 1u);
  EXPECT_EQ(d->Focus(), &d->Item(2));
  surface.ownInput = true;
  host.Pump();
  EXPECT_TRUE(surface.input.empty());
  EXPECT_NE(d->Focus(), &d->Item(2));
}

// What each dialog hears of activation and closing, in order.
struct ActivationLog {
  std::vector<std::string> lines;
  DialogProc Proc(const std::string& name, bool endAtInit = false) {
    return [this, name, endAtInit](Dialog& d, const Msg& m) -> intptr_t {
      if (m.kind == MsgKind::Init && endAtInit) d.End(answer::Ok);
      if (m.kind == MsgKind::Activate) lines.push_back(name + std::to_string(m.code));
      if (m.kind == MsgKind::Destroy) lines.push_back(name + "x");
      return 0;
    };
  }
};

TEST(DialogActivation, TheDialogOnTopIsTheActiveOne) {
  ActivationLog log;
  HeadlessHost host;
  Dialog* a = host.OpenModeless(Controls(500), log.Proc("A"));
  // One that ends while it opens is never shown: nothing changes hands.
  EXPECT_EQ(host.RunModal(Controls(501), log.Proc("C", true)), answer::Ok);
  // A box over A takes the top while it runs.
  RunMessageBox(host, a, u"t", u"c", box::Ok);
  Dialog* b = host.OpenModeless(Controls(502), log.Proc("B"));
  EXPECT_EQ(host.Active(), b);
  host.BringToTop(a);
  b->Close();
  host.Pump();
  a->Close();
  host.Pump();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A1", "Cx", "A0", "A1", "A0", "B1", "B0", "A1", "Bx", "A0", "Ax"}));
  EXPECT_EQ(host.Active(), nullptr);
}

TEST(DialogActivation, ADialogBecomesActiveOnlyOnceItsInitReturned) {
  ActivationLog log;
  HeadlessHost host;
  host.OpenModeless(Controls(500), log.Proc("A"));
  // D warns from its Init: the box takes the top from A, and D, not yet
  // shown, is activated only after its Init.
  DialogProc warnAtInit = [&log, d = log.Proc("D")](Dialog& dlg, const Msg& m) -> intptr_t {
    if (m.kind == MsgKind::Init) {
      RunMessageBox(*dlg.GetHost(), &dlg, u"指定されたモードで起動することはできません。", u"", box::Ok | box::IconWarning);
      log.lines.push_back("D-init");
    }
    return d(dlg, m);
  };
  EXPECT_EQ(host.RunModal(Controls(205), warnAtInit), answer::Cancel);  // unattended, with no OK that ends it
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A1", "A0", "D-init", "D1", "D0", "Dx", "A1"}));
}

TEST(DialogActivation, AClickOnAModelessDialogUnderAnotherRaisesIt) {
  ActivationLog log;
  FakeSurface surface;
  OverlayHost host(&surface);
  Dialog* a = host.OpenModeless(Controls(500), log.Proc("A"));
  Dialog* b = host.OpenModeless(Controls(502), log.Proc("B"));
  b->MoveTo(0, 0);
  const Rect cancel = a->Item(2).Bounds();
  surface.Click(host.ClientToSurface(*a, {cancel.left + 4, cancel.top + 4}));
  host.Pump();
  EXPECT_EQ(host.Top(), a);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A1", "A0", "B1", "B0", "A1"}));
  // The click that raised A also went to it.
  EXPECT_EQ(a->Focus(), &a->Item(2));
}

// A settings dialog's shape: OK asks before it keeps a change, Cancel before
// it drops one; each question defaults to No. A page beneath holds a check.
intptr_t AskingProc(Dialog& d, const Msg& m) {
  static const DialogTemplate page = [] {
    DialogTemplate t;
    t.resourceId = 138;
    t.du = {100, 40};
    t.rows = {{1059, CtlKind::Check, u"音量", {4, 4, 90, 14}, 0}};
    return t;
  }();
  if (m.kind == MsgKind::Init)
    d.CreateChild(page, [&d](Dialog&, const Msg& pm) -> intptr_t {
      if (pm.kind == MsgKind::Command) d.SetUserData(1);
      return 0;
    }, 0, {10, 10, 160, 70});
  if (m.kind != MsgKind::Command || (m.id != 1 && m.id != 2)) return 0;
  if (d.UserData() && MessageBoxOnHost(&d, m.id == 1 ? u"設定を確定します。\nよろしいですか？" : u"破棄しますか？", u"",
                                       box::YesNo | box::IconQuestion | box::DefButton2) != box::IdYes)
    return 0;
  d.End(m.id);
  return 0;
}

TEST(UnattendedDialogs, AnswerTheirDefaultButtonAndNeverASilentYes) {
  struct Case {
    const char* name;
    bool changePage, okDisabled;
    intptr_t result;
    size_t boxes;
  } cases[] = {
      {"nothing changed: OK, nothing asked", false, false, answer::Ok, 0},
      {"a change: both questions answered No, then closed as Cancel", true, false, answer::Cancel, 2},
      {"OK disabled: closed as with Esc", false, true, answer::Cancel, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HeadlessHost host;
    SetCurrentHost(&host);
    if (k.changePage) host.Click(1059, 138);
    DialogTemplate t = Controls(170);
    if (k.okDisabled) t.rows[4].flags |= ctl::Disabled;
    EXPECT_EQ(host.RunModal(t, AskingProc), k.result);
    ASSERT_EQ(host.Boxes().size(), k.boxes);
    for (const auto& b : host.Boxes()) {
      EXPECT_EQ(b.answer, box::IdNo);
      EXPECT_TRUE(b.unattended);
    }
    ASSERT_EQ(host.Dialogs().size(), 1u);
    EXPECT_TRUE(host.Dialogs()[0].unattended);
    SetCurrentHost(nullptr);
  }
}

}  // namespace
