// Dialog input from SDL: keys named by their place with the sided modifiers
// folded, releases and repeats kept; and, in a private X server driven
// through its test extension, a real mouse and keyboard on a dialog in its
// own window.
#include <gtest/gtest.h>

#ifdef LW_HAVE_SDL2

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/base/Keyboard.h"
#include "platform/sdl/SdlDialogSurface.h"
#include "platform/sdl/SdlInit.h"
#include "platform/ui/OverlayHost.h"

namespace {

using namespace plat::ui;

TEST(SdlDialogInput, KeysAreNamedByTheirPlaceWithTheSidedModifiersFolded) {
  struct Case {
    Uint32 type;
    SDL_Scancode scancode;
    Uint8 repeat;
    Uint16 mod;
    InputEvent::Kind kind;
    u32 key, mods;
  } cases[] = {
      {SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, 0, KMOD_LSHIFT, InputEvent::Kind::KeyDown, 16, mod::Shift},
      {SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, 1, KMOD_RSHIFT, InputEvent::Kind::KeyDown, 16, mod::Shift | mod::Repeat},
      {SDL_KEYUP, SDL_SCANCODE_RSHIFT, 0, 0, InputEvent::Kind::KeyUp, 16, 0},
      {SDL_KEYDOWN, SDL_SCANCODE_LCTRL, 0, KMOD_LCTRL, InputEvent::Kind::KeyDown, 17, mod::Ctrl},
      {SDL_KEYUP, SDL_SCANCODE_RCTRL, 0, 0, InputEvent::Kind::KeyUp, 17, 0},
      {SDL_KEYDOWN, SDL_SCANCODE_LALT, 0, KMOD_LALT, InputEvent::Kind::KeyDown, 18, mod::Alt},
      {SDL_KEYDOWN, SDL_SCANCODE_RALT, 1, KMOD_RALT, InputEvent::Kind::KeyDown, 18, mod::Alt | mod::Repeat},
      {SDL_KEYDOWN, SDL_SCANCODE_F10, 0, KMOD_LALT, InputEvent::Kind::KeyDown, 121, mod::Alt},
      {SDL_KEYDOWN, SDL_SCANCODE_A, 1, KMOD_LSHIFT | KMOD_LCTRL, InputEvent::Kind::KeyDown, 'A',
       mod::Shift | mod::Ctrl | mod::Repeat},
      {SDL_KEYUP, SDL_SCANCODE_A, 1, 0, InputEvent::Kind::KeyUp, 'A', 0},  // a release is never a repeat
      {SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, 0, 0, InputEvent::Kind::KeyDown, plat::vk::kReturn, 0},
      {SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 0, 0, InputEvent::Kind::KeyDown, plat::vk::kEscape, 0},
      {SDL_KEYDOWN, SDL_SCANCODE_TAB, 0, KMOD_SHIFT, InputEvent::Kind::KeyDown, plat::vk::kTab, mod::Shift},
      {SDL_KEYDOWN, SDL_SCANCODE_INTERNATIONAL3, 0, 0, InputEvent::Kind::KeyDown, 0xDC, 0},  // the yen key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    SDL_Event e{};
    e.type = c.type;
    e.key.keysym.scancode = c.scancode;
    e.key.keysym.sym = SDLK_UNKNOWN;  // the layout's meaning plays no part
    e.key.keysym.mod = c.mod;
    e.key.repeat = c.repeat;
    InputEvent in;
    ASSERT_TRUE(InputFromSdlEvent(&e, &in));
    EXPECT_EQ(in.kind, c.kind);
    EXPECT_EQ(in.key, c.key);
    EXPECT_EQ(in.mods, c.mods);
  }
  // Keys without a code and other buttons than the left are not dialog input.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_MUTE;
  InputEvent in;
  EXPECT_FALSE(InputFromSdlEvent(&e, &in));
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  EXPECT_FALSE(InputFromSdlEvent(&e, &in));
}

}  // namespace

#ifdef LW_HAVE_XTEST

#include "platform/sdl/FakeWindowManager.h"
#include "platform/sdl/FakeXInput.h"
#include "platform/sdl/Xvfb.h"

namespace {

using namespace plat::ui;

constexpr int kVolume = 1026, kDevice = 1294, kKeyBox = 1153;

DialogTemplate Page() {
  DialogTemplate t;
  t.resourceId = 138;
  t.caption = u"サウンド";
  t.du = {160, 120};
  t.rows = {
      {kVolume, CtlKind::TrackBar, u"", {10, 10, 30, 110}, ctl::Vertical},
      {kDevice, CtlKind::Combo, u"", {40, 10, 140, 22}, 0},
      {kKeyBox, CtlKind::Edit, u"", {40, 40, 140, 52}, ctl::WantAllKeys},
  };
  return t;
}

class SdlDialogXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lwtest::Xvfb* x = lwtest::SharedXvfb();
    ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
    setenv("DISPLAY", x->Display().c_str(), 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // SDL's hints are the process's: the window takes a click that comes
    // with the focus as the program's start of the video leaves it, not as
    // a game window opened by an earlier test did.
    SDL_ResetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
    ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("dialogs", 60, 50, 640, 480, SDL_WINDOW_SHOWN);
    if (!window_) GTEST_FAIL() << "SDL could not open a window: " << SDL_GetError();
    surface_ = CreateSdlDialogSurface(window_, {640, 480});
    ASSERT_NE(surface_, nullptr);
    ASSERT_TRUE(input_.Open(x->Display())) << "the X server has no test extension";
    ASSERT_TRUE(wm_.Open(x->Display()));
    host_ = std::make_unique<OverlayHost>(surface_.get());
    dlg_ = host_->OpenModeless(Page(), [this](Dialog& d, const Msg& m) -> intptr_t {
      if (m.kind == MsgKind::Init) {
        d.Item(kVolume).Track().SetRange(0, 255);
        d.Item(kVolume).Track().SetPage(51);
        for (const char16_t* name : {u"HAL", u"REF"}) d.Item(kDevice).Combo().Add(name);
        d.Item(kDevice).Combo().Select(0);
      }
      msgs_.push_back(m);
      return 0;
    });
    dlg_->Hook(kKeyBox, [this](Control&, const Msg& m, intptr_t*) {
      if (m.kind == MsgKind::KeyDown || m.kind == MsgKind::KeyUp) keys_.push_back(m);
      return m.kind == MsgKind::KeyDown;
    });
    // The pointer in the window, which then has the keyboard too.
    const Point p = OnScreen(dlg_->Item(kKeyBox).Bounds().left + 4, dlg_->Item(kKeyBox).Bounds().top + 4);
    input_.MoveTo(p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetMouseFocus() == window_; })) << "the window never got the pointer";
  }
  void TearDown() override {
    host_.reset();
    surface_.reset();
    if (window_) SDL_DestroyWindow(window_);
    unsetenv("DISPLAY");
  }

  // A point of the dialog's client area on the screen.
  Point OnScreen(i32 x, i32 y) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    const Point s = host_->ClientToSurface(*dlg_, {x, y});
    return {wx + s.x, wy + s.y};
  }
  // Moves the pointer there, then presses or releases the left button.
  void Press(Point p, bool down) {
    input_.MoveTo(p.x, p.y);
    input_.Button(1, down);
  }
  // Runs the host's turns until `done` holds, five seconds at most.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      host_->Pump();
      if (done()) return true;
      SDL_WaitEventTimeout(nullptr, 20);
    }
    return false;
  }
  std::vector<int> ScrollCodes() const {
    std::vector<int> out;
    for (const Msg& m : msgs_)
      if (m.kind == MsgKind::Scroll && m.id == kVolume) out.push_back(m.code);
    return out;
  }
  bool Ended(int code) const {
    const std::vector<int> codes = ScrollCodes();
    return !codes.empty() && codes.back() == code;
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<OverlaySurface> surface_;
  std::unique_ptr<OverlayHost> host_;
  lwtest::FakeXInput input_;
  lwtest::FakeWindowManager wm_;
  Dialog* dlg_ = nullptr;
  std::vector<Msg> msgs_;
  std::vector<Msg> keys_;
};

TEST_F(SdlDialogXTest, AMouseDragsAndPagesATrackBarAndChoosesFromADropDown) {
  const Control& track = dlg_->Item(kVolume);
  const Rect b = track.Bounds();
  const i32 cx = b.left + b.Width() / 2;
  // The first press comes with the focus, as when the player clicks the
  // window back from another, or clicks it as it shows: a press like any other.
  const Point thumb = OnScreen(cx, b.top + track::PixelOf(track, 0));
  input_.MoveTo(thumb.x, thumb.y);
  ASSERT_TRUE(wm_.TakeFocusAndGiveBack(window_));
  Press(thumb, true);
  Press(OnScreen(cx, b.top + track::PixelOf(track, 128)), false);  // dragged there and released
  ASSERT_TRUE(PumpUntil([&] { return Ended(scroll::EndScroll); }));
  std::vector<int> codes = ScrollCodes();
  ASSERT_GE(codes.size(), 3u);
  for (size_t i = 0; i + 2 < codes.size(); ++i) EXPECT_EQ(codes[i], scroll::ThumbTrack);
  EXPECT_EQ(codes[codes.size() - 2], scroll::ThumbPosition);
  EXPECT_EQ(track.Track().Pos(), 128);
  // A click below the thumb pages down once.
  msgs_.clear();
  Press(OnScreen(cx, b.bottom - track::kEnd), true);
  Press(OnScreen(cx, b.bottom - track::kEnd), false);
  ASSERT_TRUE(PumpUntil([&] { return Ended(scroll::EndScroll); }));
  EXPECT_EQ(ScrollCodes(), (std::vector<int>{scroll::PageDown, scroll::EndScroll}));
  EXPECT_EQ(track.Track().Pos(), 179);

  // The drop-down opens on a click; a click on its second row chooses it.
  const Rect c = dlg_->Item(kDevice).Bounds();
  const Point box = OnScreen(c.left + 10, c.top + c.Height() / 2);
  Press(box, true);
  Press(box, false);
  ASSERT_TRUE(PumpUntil([&] { return dlg_->DroppedCombo() != nullptr; }));
  const Rect list = dlg_->DropListRect();
  const Point second = OnScreen(list.left + 10, list.top + 1 + kDropRowHeight + kDropRowHeight / 2);
  Press(second, true);
  Press(second, false);
  ASSERT_TRUE(PumpUntil([&] { return dlg_->DroppedCombo() == nullptr; }));
  EXPECT_EQ(dlg_->Item(kDevice).Combo().Selection(), 1);
  EXPECT_TRUE(std::any_of(msgs_.begin(), msgs_.end(), [](const Msg& m) {
    return m.kind == MsgKind::Command && m.id == kDevice && m.code == cmd::SelChange;
  }));
}

TEST_F(SdlDialogXTest, AKeyBoxGetsTheRightHandModifiersAsPlainKeysWithTheirReleases) {
  dlg_->SetFocus(kKeyBox);
  for (const char* k : {"Shift_R", "Control_R", "a"}) input_.Type(k);
  ASSERT_TRUE(PumpUntil([&] { return keys_.size() >= 6; }));
  struct Seen {
    MsgKind kind;
    int key;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const Msg& m : keys_) seen.push_back({m.kind, m.code});
  EXPECT_EQ(seen, (std::vector<Seen>{{MsgKind::KeyDown, 16},
                                     {MsgKind::KeyUp, 16},
                                     {MsgKind::KeyDown, 17},
                                     {MsgKind::KeyUp, 17},
                                     {MsgKind::KeyDown, 'A'},
                                     {MsgKind::KeyUp, 'A'}}));
  for (const Msg& m : keys_) EXPECT_EQ(m.pos & static_cast<i32>(mod::Repeat), 0);
}

}  // namespace

#endif  // LW_HAVE_XTEST
#endif  // LW_HAVE_SDL2
