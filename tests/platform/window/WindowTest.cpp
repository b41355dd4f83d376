// The main window on the headless backend: events in order, timers, the
// program queue, input method and caret, cursor; and the backend rule.
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/posix/MainThreadWait.h"
#include "platform/window/Display.h"
#include "platform/window/HeadlessWindow.h"

namespace {

using namespace plat;

// Gives each test a fresh headless window at (100, 50) and a clock that moves only when the test
// advances it. The program queue outlives a single test, so it is emptied on both sides; otherwise
// a message left by one test would turn up among the events of the next.
class HeadlessWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramQueue().Clear();
    WindowDesc d;
    d.title = u"ランタンウェイク";
    d.position = {100, 50};
    w_ = std::make_unique<HeadlessWindow>(d);
  }
  void TearDown() override {
    w_.reset();
    ProgramQueue().Clear();
  }
  // Takes events until PollEvent answers false. Timers that are due come out here as well, after
  // the input.
  std::vector<Event> Drain() {
    std::vector<Event> out;
    Event e;
    while (w_->PollEvent(&e)) out.push_back(e);
    return out;
  }
  static std::vector<EventKind> Kinds(const std::vector<Event>& events) {
    std::vector<EventKind> k;
    for (const auto& e : events) k.push_back(e.kind);
    return k;
  }

  FakeClock clock_;
  // Takes the address of clock_, so clock_ has to be declared before it: members are built in this
  // order and destroyed in reverse.
  ScopedClock useClock_{&clock_};
  std::unique_ptr<HeadlessWindow> w_;
};

// Sdl is the answer only when nothing speaks against it: no argument, a variable that is unset,
// empty or "0", at least one display name that is not empty, and the last flag true. Each Headless
// row breaks one of these conditions, so a failing row points at the condition that changed.
TEST(WindowBackend, SelectionRule) {
  struct Case {
    bool argument;
    const char* variable;
    const char* display;
    const char* wayland;
    bool sdl;
    WindowBackend want;
  };
  const Case cases[] = {
      {false, nullptr, ":0", nullptr, true, WindowBackend::Sdl},
      {false, nullptr, nullptr, "wayland-0", true, WindowBackend::Sdl},
      {true, nullptr, ":0", nullptr, true, WindowBackend::Headless},
      {false, "1", ":0", nullptr, true, WindowBackend::Headless},
      {false, "yes", ":0", nullptr, true, WindowBackend::Headless},
      {false, "0", ":0", nullptr, true, WindowBackend::Sdl},
      {false, "", ":0", nullptr, true, WindowBackend::Sdl},
      {false, nullptr, nullptr, nullptr, true, WindowBackend::Headless},
      {false, nullptr, "", "", true, WindowBackend::Headless},
      {false, nullptr, ":0", nullptr, false, WindowBackend::Headless},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseWindowBackend(c.argument, c.variable, c.display, c.wayland, c.sdl), c.want)
        << c.argument << " " << (c.variable ? c.variable : "-") << " " << (c.display ? c.display : "-");
  // The argument may stand anywhere after the program name; the test runs
  // with LANTERNWAKE_HEADLESS set, so only the headless answer is certain.
  const char* argv[] = {"lanternwake", "setting", "--headless"};
  // The switch stands last, after another argument, so a search that looked only at argv[1] would
  // miss it.
  EXPECT_EQ(ChooseWindowBackend(3, argv), WindowBackend::Headless);
}

TEST_F(HeadlessWindowTest, ScriptedInputArrivesInOrderAsOurEventKinds) {
  // Without this the InjectText below would give no event, as typed text is dropped while the
  // input method is off.
  w_->EnableIme(true);
  w_->InjectKey(vk::kLShift, true);
  w_->InjectKey('A', true);
  w_->InjectKey('A', true, true);
  w_->InjectKey('A', false);
  w_->InjectKey(vk::kLShift, false);
  w_->InjectMouseMove(640, 360);
  w_->InjectMouseButton(vk::kLButton, true, 640, 360);
  w_->InjectMouseButton(vk::kLButton, false, 641, 360);
  // No position is passed. The event takes the last one the mouse reported, x 641 from the button
  // release.
  w_->InjectWheel(-120);
  w_->InjectText(u"あ");
  // Alt and Return are never released, which gives the Return event its altDown and leaves both
  // keys down in the snapshot at the end.
  w_->InjectKey(vk::kLMenu, true);
  w_->InjectKey(vk::kReturn, true);

  const auto ev = Drain();
  using K = EventKind;
  ASSERT_EQ(Kinds(ev), (std::vector<K>{K::KeyDown, K::KeyDown, K::KeyDown, K::KeyUp, K::KeyUp, K::MouseMove,
                                       K::MouseButtonDown, K::MouseButtonUp, K::MouseWheel, K::TextInput, K::KeyDown,
                                       K::KeyDown}));
  EXPECT_EQ(ev[0].key, vk::kShift) << "sided modifiers arrive as their generic code";
  EXPECT_EQ(ev[1].key, static_cast<u32>('A'));
  EXPECT_FALSE(ev[1].repeat);
  EXPECT_TRUE(ev[2].repeat);
  EXPECT_EQ(ev[5].x, 640);
  EXPECT_EQ(ev[5].y, 360);
  EXPECT_EQ(ev[6].key, vk::kLButton);
  EXPECT_EQ(ev[7].x, 641);
  EXPECT_EQ(ev[8].delta, -120);
  EXPECT_EQ(ev[8].x, 641) << "the wheel reports where the cursor is";
  EXPECT_EQ(ev[9].text, u"あ");
  EXPECT_EQ(ev[10].key, vk::kMenu);
  EXPECT_TRUE(ev[11].altDown) << "Return with Alt held";
  EXPECT_FALSE(ev[1].altDown);

  // The keyboard state follows: Alt and Return are down, A is up again.
  u8 state[256];
  // 0x80 marks a key as down. A pressed left Alt sets both its own entry and the generic one,
  // while Shift and A are back to 0 after their releases.
  GetKeyboardSource()->Snapshot(state);
  EXPECT_EQ(state[vk::kMenu], 0x80);
  EXPECT_EQ(state[vk::kLMenu], 0x80);
  EXPECT_EQ(state[vk::kReturn], 0x80);
  EXPECT_EQ(state['A'], 0);
  EXPECT_EQ(state[vk::kShift], 0);
  EXPECT_FALSE(w_->PollEvent(nullptr));
}

// Eight calls give seven events, as the second Minimise changes nothing. Close and maximise are
// only reported here: the window still answers afterwards, and its rectangle keeps the 1280 by 720
// size.
TEST_F(HeadlessWindowTest, WindowStateEvents) {
  w_->InjectFocus(false);
  w_->Minimise();
  w_->Minimise();  // already minimised: no second event
  w_->Restore();
  w_->MoveTo({-300, 20});
  w_->InjectMaximise();
  w_->InjectClose();
  w_->InjectDisplayChange(8);
  const auto ev = Drain();
  using K = EventKind;
  ASSERT_EQ(Kinds(ev), (std::vector<K>{K::Activate, K::Size, K::Size, K::Move, K::Maximise, K::Close, K::DisplayChange}));
  EXPECT_FALSE(ev[0].active);
  EXPECT_FALSE(w_->IsActive());
  EXPECT_EQ(ev[1].sizeType, sizetype::kMinimised);
  EXPECT_EQ(ev[2].sizeType, sizetype::kRestored);
  EXPECT_EQ(ev[2].width, 1280);
  EXPECT_EQ(ev[2].height, 720);
  EXPECT_EQ(ev[3].x, -300);
  EXPECT_EQ(ev[6].bitsPerPixel, 8u);
  // The size is added to the new corner: -300 + 1280 = 980 and 20 + 720 = 740.
  EXPECT_EQ(w_->WindowRect(), (Rect{-300, 20, 980, 740}));
  EXPECT_EQ(w_->Title(), u"ランタンウェイク");
  EXPECT_FALSE(w_->IsVisible());
  w_->Show(true);
  EXPECT_TRUE(w_->IsVisible());
  // Full screen puts the client area at the desktop's corner, although the window was last moved
  // to (-300, 20).
  ASSERT_TRUE(w_->SetFullScreen(true));
  EXPECT_EQ(w_->ClientOrigin(), (Point{0, 0}));
}

TEST_F(HeadlessWindowTest, TimersTickOncePerDueTimeAndBoundTheWait) {
  w_->SetTimer(1, 100);
  Event e;
  EXPECT_FALSE(w_->PollEvent(&e));
  // One millisecond short of the period gives nothing; the tick is due at exactly 100.
  clock_.Advance(99);
  EXPECT_FALSE(w_->PollEvent(&e));
  clock_.Advance(1);
  // The wait only tells that something is ready. The tick stays to be taken by the PollEvent that
  // follows.
  EXPECT_TRUE(w_->WaitEvent(kWaitForever)) << "a due timer ends the wait at once";
  ASSERT_TRUE(w_->PollEvent(&e));
  EXPECT_EQ(e.kind, EventKind::Timer);
  EXPECT_EQ(e.timerId, 1u);
  EXPECT_FALSE(w_->PollEvent(&e));
  // Far behind: one tick, not one per missed period.
  clock_.Advance(1000);
  EXPECT_TRUE(w_->PollEvent(&e));
  EXPECT_FALSE(w_->PollEvent(&e));
  // Input comes before timers.
  clock_.Advance(100);
  // Injected after the timer fell due and still delivered first, so a due timer cannot hold back
  // input.
  w_->InjectKey('Z', true);
  ASSERT_TRUE(w_->PollEvent(&e));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  ASSERT_TRUE(w_->PollEvent(&e));
  EXPECT_EQ(e.kind, EventKind::Timer);
  // True only while the timer exists, so killing it a second time answers false.
  EXPECT_TRUE(w_->KillTimer(1));
  EXPECT_FALSE(w_->KillTimer(1));
  clock_.Advance(500);
  EXPECT_FALSE(w_->PollEvent(&e));
  EXPECT_FALSE(w_->WaitEvent(0));
}

// Each ask costs the window system a round of reads: a loop that takes every
// event asks once, also when timers come after the window system had nothing,
// and the next loop asks again.
TEST_F(HeadlessWindowTest, ALoopOverTheEventsAsksTheWindowSystemOnce) {
  w_->SetTimer(1, 100);
  w_->SetTimer(2, 100);
  auto drain = [&] {
    std::vector<EventKind> kinds;
    Event e;
    while (w_->PollEvent(&e)) kinds.push_back(e.kind);
    return kinds;
  };
  // Only differences from this count are compared, so asks made before this point do not matter.
  const u32 before = w_->PumpCount();
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(w_->PumpCount(), before + 1);
  clock_.Advance(100);
  // Both ticks and the closing false answer share one ask, which raises the count from 1 to 2.
  EXPECT_EQ(drain(), (std::vector<EventKind>{EventKind::Timer, EventKind::Timer}));
  EXPECT_EQ(w_->PumpCount(), before + 2);
  // A key after the timers of the last loop comes in the next.
  clock_.Advance(100);
  Event e;
  ASSERT_TRUE(w_->PollEvent(&e));
  EXPECT_EQ(e.kind, EventKind::Timer);
  w_->InjectKey('Z', true);
  // The single poll above began this loop and the false answer here ends it, so both share the
  // third ask. The empty loop after it makes the fourth.
  EXPECT_EQ(drain(), (std::vector<EventKind>{EventKind::KeyDown, EventKind::Timer}));
  EXPECT_EQ(drain(), std::vector<EventKind>{});
  EXPECT_EQ(w_->PumpCount(), before + 4);
}

TEST_F(HeadlessWindowTest, ProgramMessagesFromAnotherThreadEndTheWait) {
  // The post is held back until the main thread sleeps, so the wait must really be woken; a
  // message posted earlier would be found without any sleep.
  std::thread poster([] {
    lwtest::WhenMainThreadSleeps();
    ProgramQueue().Post(appmsg::kJobDone);
  });
  EXPECT_TRUE(w_->WaitEvent(kWaitForever));
  // Joined before the next posts, which fixes the order of the three messages. The wait did not
  // take the first one, so it still leads the drained list.
  poster.join();
  ProgramQueue().Post(appmsg::kToggleFullScreen);
  // Arrives as a plain ProgramMessage with its two parameters kept, whereas kToggleFullScreen
  // above is turned into an event kind of its own.
  ProgramQueue().Post(appmsg::kMessageBox, 7, 99);
  const auto ev = Drain();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].kind, EventKind::ProgramMessage);
  EXPECT_EQ(ev[0].message, appmsg::kJobDone);
  EXPECT_EQ(ev[1].kind, EventKind::ToggleFullScreen);
  EXPECT_EQ(ev[2].kind, EventKind::ProgramMessage);
  EXPECT_EQ(ev[2].message, appmsg::kMessageBox);
  EXPECT_EQ(ev[2].wParam, 7u);
  EXPECT_EQ(ev[2].lParam, 99);
  // Injection from another thread wakes the wait too.
  std::thread injector([this] {
    lwtest::WhenMainThreadSleeps();
    w_->InjectClose();
  });
  EXPECT_TRUE(w_->WaitEvent(5000));
  injector.join();
}

TEST_F(HeadlessWindowTest, InputMethodOnAndOffWithComposition) {
  // Off (as the window starts): composing and typing give nothing.
  EXPECT_FALSE(w_->IsImeEnabled());
  w_->InjectComposition(u"か", 1);
  w_->InjectText(u"x");
  EXPECT_TRUE(Drain().empty());

  EXPECT_FALSE(w_->EnableIme(true));
  EXPECT_TRUE(w_->EnableIme(true)) << "answers the previous state";
  // The first composition text gives two events, CompositionStart and Composition; the next one
  // gives only Composition.
  w_->InjectComposition(u"か", 1);
  w_->InjectComposition(u"かん", 2);
  // Committing puts the text before the end: TextInput, then CompositionEnd. The "a" after it,
  // with no composition open, is a lone TextInput.
  w_->InjectText(u"漢");
  w_->InjectText(u"a");  // typed without composing
  w_->InjectComposition(u"じ", 1);
  // An empty text closes the composition with CompositionEnd alone, with no Composition event and
  // no text.
  w_->InjectComposition(u"", 0);  // cancelled
  w_->InjectComposition(u"に", 1);
  // Answers the previous state, true, and closes the open composition. The "b" typed afterwards
  // leaves no trace, so the list stops at twelve events.
  EXPECT_TRUE(w_->EnableIme(false)) << "switching off ends the composition";
  w_->InjectText(u"b");
  const auto ev = Drain();
  using K = EventKind;
  ASSERT_EQ(Kinds(ev), (std::vector<K>{K::CompositionStart, K::Composition, K::Composition, K::TextInput,
                                       K::CompositionEnd, K::TextInput, K::CompositionStart, K::Composition,
                                       K::CompositionEnd, K::CompositionStart, K::Composition, K::CompositionEnd}));
  EXPECT_EQ(ev[2].text, u"かん");
  EXPECT_EQ(ev[2].cursor, 2);
  EXPECT_EQ(ev[3].text, u"漢");
  EXPECT_EQ(ev[5].text, u"a");
}

TEST_F(HeadlessWindowTest, CaretLifecycle) {
  // With no caret made yet, moving, showing and destroying all answer false.
  EXPECT_FALSE(w_->SetCaretPos(1, 2));
  EXPECT_FALSE(w_->ShowCaret());
  EXPECT_FALSE(w_->DestroyCaret());
  EXPECT_TRUE(w_->CreateCaret(2, 24));
  EXPECT_EQ(w_->GetCaret().size, (Size{2, 24}));
  EXPECT_FALSE(w_->GetCaret().visible) << "made hidden";
  EXPECT_TRUE(w_->SetCaretPos(300, 200));
  EXPECT_TRUE(w_->ShowCaret());
  EXPECT_TRUE(w_->GetCaret().visible);
  EXPECT_EQ(w_->GetCaret().position, (Point{300, 200}));
  // Nothing carries over from the old caret: the new one is hidden again and back at (0, 0), so
  // position and visibility must be set anew.
  EXPECT_TRUE(w_->CreateCaret(3, 10)) << "a new caret replaces the old one";
  EXPECT_FALSE(w_->GetCaret().visible);
  EXPECT_EQ(w_->GetCaret().position, (Point{0, 0}));
  EXPECT_TRUE(w_->DestroyCaret());
  EXPECT_FALSE(w_->GetCaret().exists);
}

TEST_F(HeadlessWindowTest, CursorInScreenAndClientCoordinates) {
  // Injected in client coordinates but read back in screen coordinates: the window stands at (100,
  // 50), so (10, 20) becomes (110, 70).
  w_->InjectMouseMove(10, 20);
  Point p;
  ASSERT_TRUE(w_->GetCursorPos(&p));
  EXPECT_EQ(p, (Point{110, 70}));
  EXPECT_EQ(w_->ScreenToClient(p), (Point{10, 20}));
  EXPECT_EQ(w_->WarpCount(), 0u);
  // Takes screen coordinates. Only moves made by the program count as warps, so the injected move
  // above left the count at 0.
  EXPECT_TRUE(w_->SetCursorPos({500, 400}));
  EXPECT_EQ(w_->WarpCount(), 1u);
  ASSERT_TRUE(w_->GetCursorPos(&p));
  EXPECT_EQ(p, (Point{500, 400}));
  w_->ShowCursor(false);
  EXPECT_FALSE(w_->IsCursorShown());
}

// The wait cursor stands over the shape and goes again; each time it comes
// up is counted, as a test sees it only after it has gone.
TEST_F(HeadlessWindowTest, WaitCursorComesAndGoesOverTheShape) {
  w_->SetCursorShape(CursorShape::Program);
  EXPECT_FALSE(w_->IsWaitCursorShown());
  w_->ShowWaitCursor(true);
  w_->ShowWaitCursor(true);  // already up: not a second time
  EXPECT_TRUE(w_->IsWaitCursorShown());
  w_->ShowWaitCursor(false);
  EXPECT_FALSE(w_->IsWaitCursorShown());
  EXPECT_EQ(w_->GetCursorShape(), CursorShape::Program);
  w_->ShowWaitCursor(true);
  w_->ShowWaitCursor(false);
  // Three calls asked for the cursor, but the repeated one found it already up, so two are
  // counted.
  EXPECT_EQ(w_->WaitCursorShows(), 2u);
}

TEST(Window, TheBackgroundIsTheDescriptionsColour) {
  for (const u32 colour : {0x000000u, 0x00336699u, 0x00FFFFFFu}) {
    WindowDesc d;
    d.backgroundColor = colour;
    std::unique_ptr<Window> w;
    ASSERT_EQ(CreateMainWindow(WindowBackend::Headless, d, &w), hr::Ok);
    // The value comes back unchanged, with no swapping of colour bytes and no alpha added.
    EXPECT_EQ(w->BackgroundColor(), colour);
  }
}

TEST(Display, MonitorsKeepTheirOrigins) {
  FixedDisplay d;
  EXPECT_EQ(d.MonitorCount(), 1u);
  EXPECT_EQ(d.PrimaryWorkArea(), (Rect{0, 0, 1920, 1080}));
  // A second monitor left of the primary one, with a panel at its top.
  d.SetMonitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
                 {0, {-1280, -200, 0, 824}, {-1280, -168, 0, 824}, false}});
  ASSERT_EQ(d.MonitorCount(), 2u);
  MonitorInfo m;
  ASSERT_TRUE(d.GetMonitor(1, &m));
  EXPECT_EQ(m.id, 2u);
  EXPECT_EQ(m.work.left, -1280);
  EXPECT_EQ(m.work.top, -168);
  // GetMonitor takes an index from 0, so 2 is past the end, while FindMonitor takes an id, for
  // which 2 is the second monitor.
  EXPECT_FALSE(d.GetMonitor(2, &m));
  ASSERT_TRUE(d.FindMonitor(2, &m));
  EXPECT_FALSE(m.primary);
  EXPECT_FALSE(d.FindMonitor(7, &m));
  EXPECT_EQ(GetLastError(), 1461u);
  EXPECT_EQ(d.PrimaryWorkArea(), (Rect{0, 0, 1920, 1040}));
  // The smallest rectangle around both monitors: left and top come from the second, right and
  // bottom from the primary one. Panels are not taken off, unlike in the work area.
  EXPECT_EQ(d.VirtualScreen(), (Rect{-1280, -200, 1920, 1080}));
  u32 lines = 0;
  EXPECT_TRUE(d.GetWheelScrollLines(&lines));
  EXPECT_EQ(lines, 3u);
  d.SetWheelScrollLines(0);
  EXPECT_FALSE(d.GetWheelScrollLines(&lines));
  // Installed, it is what the program sees.
  SetDisplay(&d);
  EXPECT_EQ(GetDisplay().MonitorCount(), 2u);
  // Taken out before d, a local, goes out of scope. The display that then answers has one monitor.
  SetDisplay(nullptr);
  EXPECT_EQ(GetDisplay().MonitorCount(), 1u);
}

TEST(Window, CreateMainWindowMakesTheHeadlessOne) {
  std::unique_ptr<Window> w;
  // An untouched description is enough for a window of the full 1280 by 720 client size.
  ASSERT_EQ(CreateMainWindow(WindowBackend::Headless, WindowDesc{}, &w), hr::Ok);
  EXPECT_EQ(w->Backend(), WindowBackend::Headless);
  EXPECT_EQ(w->NativeHandle(), nullptr);
  EXPECT_EQ(w->ClientSize(), (Size{1280, 720}));
  EXPECT_EQ(std::string(EventKindName(EventKind::TextInput)), "TextInput");
}

}  // namespace
