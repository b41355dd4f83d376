// The logo on the root task of a real task controller, driven frame by frame
// on the virtual clock with input through the real input state: its timing
// up to the title's start, when input cuts it short, what a missing or
// broken picture does, and its look.
#include "Game/logo/LogoPart.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/ScreenHooks.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/WindowControl/DialogFixture.h"
#include "lwfixture/lib/title/LogoFixture.h"
#include "platform/base/Text.h"

namespace logotest {

using namespace dialogtest;
using LogoPart::CTWork_LogoPart;
using LogoPart::CTWrok_Logo;

// What the logo task showed after one frame.
struct Seen {
  u32 state, elapsed, level;
  bool visible;
};

class LogoTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(lwfix::WriteLogoData(dir_.Path()));
    g_InputPlus.AddKeyAssignPacked(CTWrok_Logo::kSkipHeld, 0, 0, vk::kControl);
    SetLogoPartStart(&LogoPart::LogoPartStart);
    SetTitlePartStart(&TitleEntry);
    TitleFrames() = 0;
    ResetScreenHookTraces();
    frameMs_ = 16;
    frames_ = 0;
    running_ = true;
    seen_.clear();
    driver_.SetFrameRunner([this] {
      g_FrameTimer.cappedElapsed = frameMs_;
      ++frames_;
      running_ = running_ && controller_.RunFrame();
      Record();
    });
    root_ = controller_.DefaultRoot();
    root_->SetMainProc(&::LogoPartStart, nullptr);
  }
  void TearDown() override {
    controller_.ReleaseAll();
    SetLogoPartStart(nullptr);
    SetTitlePartStart(nullptr);
    ResetScreenHookTraces();
    DialogTest::TearDown();
  }

  // The title's start: counts the frames it ran in, and idles.
  static u32& TitleFrames() {
    static u32 n = 0;
    return n;
  }
  static TaskResult TitleEntry(CTaskInfo*) {
    ++TitleFrames();
    return TASK_CONTINUE;
  }

  // The logo after a frame it ran in (not the first frame, which made it,
  // nor the one that ended it: an ended task is gone).
  void Record() {
    if (CTWrok_Logo* w = Logo(); w && frames_ > 1)
      seen_.push_back({w->State(), w->Elapsed(), w->Level(), LogoTask()->IsVisible()});
  }
  CTWork_LogoPart* Part() const { return dynamic_cast<CTWork_LogoPart*>(root_->Work()); }
  CTaskInfo* LogoTask() const { return Part() ? Part()->logoTask : nullptr; }
  CTWrok_Logo* Logo() const {
    CTaskInfo* t = LogoTask();
    return t && t->IsActive() ? dynamic_cast<CTWrok_Logo*>(t->Work()) : nullptr;
  }
  // Frames until the title has started; the number of frames run.
  u32 RunToTitle(u32 limit = 2000) {
    const u32 start = frames_;
    while (TitleFrames() == 0 && running_ && frames_ - start < limit) driver_.Frame();
    return frames_ - start;
  }
  u32 ActiveChildren() const {
    u32 n = 0;
    for (CTaskInfo* t = root_->FirstChild(); t; t = root_->NextChild(t)) n += t->IsActive();
    return n;
  }
  std::string LogoPath() const { return plat::Utf16ToUtf8(dir_.Path()) + "/gd/logo.png"; }

  CTaskInfo* root_ = nullptr;
  u32 frameMs_ = 16;
  u32 frames_ = 0;
  bool running_ = true;
  std::vector<Seen> seen_;
};

u32 CeilDiv(u32 a, u32 b) { return (a + b - 1) / b; }

// The whole logo at a steady frame time: one frame for each of the four
// instant states, the timed ones as long as their time, and the root's three
// procedures one frame each around it.
TEST_F(LogoTest, RunsFiveSecondsAndAFramePerInstantStateThenStartsTheTitle) {
  for (u32 ms : {16u, 33u, 100u}) {
    SCOPED_TRACE(ms);
    controller_.ReleaseAll();
    TearDown();
    SetUp();
    frameMs_ = ms;
    const u32 frames = RunToTitle();
    ASSERT_EQ(TitleFrames(), 1u);
    EXPECT_TRUE(running_);
    const u32 logoFrames = 4 + CeilDiv(1000, ms) + CeilDiv(3000, ms) + CeilDiv(1000, ms);
    EXPECT_EQ(seen_.size() + 1, logoFrames);
    // LogoPartStart, the logo's frames (the last one ends it), LogoPartEnd
    // seeing it ended, LogoPartSwitch, then the title.
    EXPECT_EQ(frames, 1 + logoFrames + 3);
    EXPECT_EQ(root_->Work(), nullptr);  // the part's work went with the switch
    EXPECT_EQ(ActiveChildren(), 0u);
    ASSERT_GE(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].state, 2u);  // first frame: hidden, black
    EXPECT_FALSE(seen_[0].visible);
    EXPECT_TRUE(seen_[1].visible);
    EXPECT_EQ(seen_.back().state, 7u);  // the fade-out's last frame ended the task
  }
}

// A long frame only shortens a state: time never runs past 1000 or 3000,
// and the brightness follows the time.
TEST_F(LogoTest, LongFramesNeverCarryPastTheStatesTime) {
  u32 n = 0;
  driver_.SetFrameRunner([this, &n] {
    frameMs_ = (n++ % 2) ? 100 : 16;  // 116 ms a pair: 1000 and 3000 fall inside a 100 ms frame
    g_FrameTimer.cappedElapsed = frameMs_;
    ++frames_;
    running_ = running_ && controller_.RunFrame();
    Record();
  });
  RunToTitle();
  ASSERT_EQ(TitleFrames(), 1u);
  bool fadeInFull = false, holdFull = false;
  for (const Seen& s : seen_) {
    const u32 limit = s.state == 5 || s.state == 6 ? 3000 : 1000;
    EXPECT_LE(s.elapsed, limit) << s.state;
    if (s.state == 3) {
      EXPECT_EQ(s.level, s.elapsed * 255 / 1000);
    }
    if (s.state == 4) fadeInFull = fadeInFull || (s.elapsed == 1000 && s.level == 255);
    if (s.state == 6) holdFull = holdFull || s.elapsed == 3000;
    if (s.state == 7) {
      EXPECT_EQ(s.level, 255 - s.elapsed * 255 / 1000);
    }
  }
  EXPECT_TRUE(fadeInFull);
  EXPECT_TRUE(holdFull);
}

// Each skip input in the logo's first frame (hidden) does nothing; in its
// second (visible) it ends the logo, and the title follows two frames on.
TEST_F(LogoTest, InputEndsTheLogoFromItsSecondFrame) {
  struct Case {
    const char* name;
    std::function<void(uitest::UiDriver&, bool)> hold;
  };
  const Case cases[] = {
      {"left click", [](uitest::UiDriver& d, bool on) { d.Hold(vk::kLButton, on); }},
      {"right click", [](uitest::UiDriver& d, bool on) { d.Hold(vk::kRButton, on); }},
      {"decide", [](uitest::UiDriver& d, bool on) { d.Hold(vk::kReturn, on); }},
      {"cancel", [](uitest::UiDriver& d, bool on) { d.Hold(vk::kEscape, on); }},
      {"pad decide", [](uitest::UiDriver& d, bool on) { d.HoldPad(PadInput::Decide, on); }},
      {"pad cancel", [](uitest::UiDriver& d, bool on) { d.HoldPad(PadInput::Cancel, on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller_.ReleaseAll();
    TearDown();
    SetUp();
    driver_.Frame();  // LogoPartStart: the logo task is made
    c.hold(driver_, true);
    driver_.Frame();  // the logo's first frame
    c.hold(driver_, false);
    ASSERT_NE(Logo(), nullptr);
    EXPECT_FALSE(Logo()->Skippable());
    driver_.Frame();  // second frame, nothing pressed
    ASSERT_NE(Logo(), nullptr);
    EXPECT_EQ(Logo()->State(), 3u);
    c.hold(driver_, true);
    driver_.Frame();  // a press in a later frame ends it at once
    c.hold(driver_, false);
    EXPECT_EQ(Logo(), nullptr);
    EXPECT_FALSE(LogoTask() && LogoTask()->IsActive());
    EXPECT_EQ(RunToTitle(), 3u);  // LogoPartEnd, LogoPartSwitch, TitlePartStart
    EXPECT_EQ(TitleFrames(), 1u);
  }
  // A press in the second frame already ends it.
  controller_.ReleaseAll();
  TearDown();
  SetUp();
  driver_.Frames(2);
  driver_.Hold(vk::kReturn);
  driver_.Frame();
  EXPECT_EQ(Logo(), nullptr);
  EXPECT_EQ(seen_.size(), 1u);
}

// Fast-forward held from the start ends the logo in the frame it shows.
TEST_F(LogoTest, HeldFastForwardEndsTheLogoTheFrameItShows) {
  driver_.Hold(vk::kControl);
  driver_.Frames(2);
  ASSERT_NE(Logo(), nullptr);
  EXPECT_EQ(Logo()->State(), 2u);
  driver_.Frame();
  EXPECT_EQ(Logo(), nullptr);
  driver_.Hold(vk::kControl, false);
  EXPECT_EQ(RunToTitle(), 3u);
}

// The loader's own answer for the file as it stands.
HRESULT LoaderAnswer() {
  CPartialFile file;
  HRESULT h = OpenArchiveEntry(&file, u"gd.arc", u"logo.png", nullptr).Code();
  if (Failed(h)) return h;
  u32 length = 0;
  if (Failed(h = file.GetSize32(&length))) return h;
  CSTexture texture;
  u32 size[2] = {};
  return LoadPngToTexture(&texture, size, file.GetHandle(), length, u"logo.png", 0, 1, nullptr, nullptr);
}

// A missing, cut or foreign logo.png has no fallback: the part records the
// loader's code as the fatal error in its first frame and leaves no task.
TEST_F(LogoTest, MissingOrBrokenPictureEndsThroughTheFatalPath) {
  std::vector<u8> good;
  ASSERT_TRUE(lwfix::ReadFileBytes(LogoPath(), &good));
  struct Case {
    const char* name;
    std::vector<u8> bytes;  // empty: no file
  };
  const std::string text = "GIF89a not a picture this game reads";
  const Case cases[] = {
      {"missing", {}},
      {"cut", std::vector<u8>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"not a PNG", std::vector<u8>(text.begin(), text.end())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller_.ReleaseAll();
    TearDown();
    SetUp();
    std::remove(LogoPath().c_str());
    if (!c.bytes.empty()) {
      ASSERT_TRUE(lwfix::WriteFileBytes(LogoPath(), c.bytes.data(), c.bytes.size()));
    }
    const HRESULT expected = LoaderAnswer();
    ASSERT_TRUE(Failed(expected));
    driver_.Frame();
    EXPECT_FALSE(running_);
    ASSERT_TRUE(HasFatalError());
    EXPECT_EQ(GetFatalError().code, static_cast<u32>(expected));
    EXPECT_EQ(ActiveChildren(), 0u);
    EXPECT_EQ(Logo(), nullptr);
    EXPECT_EQ(TitleFrames(), 0u);
  }
}

// The exit dialog names the picture's file and what ails it, from the
// failure itself; a texture the device could not make names no file.
TEST_F(LogoTest, TheExitDialogNamesThePictureOrNoFileForTheDevice) {
  std::vector<u8> good;
  ASSERT_TRUE(lwfix::ReadFileBytes(LogoPath(), &good));
  std::vector<u8> zeroed = good;
  std::fill_n(zeroed.begin(), std::min<size_t>(64, zeroed.size()), u8{0});
  const struct {
    const char* name;
    std::vector<u8> bytes;
    bool device;
    const char16_t* cause;  // null: no file named
  } cases[] = {
      {"cut", std::vector<u8>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), false,
       u"ファイルが壊れています。"},
      {"zeroed", zeroed, false, u"ファイルが壊れています。"},
      {"empty", {}, false, u"ファイルが空です。"},
      {"the device", good, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller_.ReleaseAll();
    TearDown();
    SetUp();
    ASSERT_TRUE(lwfix::WriteFileBytes(LogoPath(), c.bytes.data(), c.bytes.size()));
    if (c.device) TheGraphics().GetDevice()->Testing().FailNextCreate(hr::Fail, 1000);
    driver_.Frame();
    if (c.device) TheGraphics().GetDevice()->Testing().FailNextCreate(hr::Fail, 0);
    EXPECT_FALSE(running_);
    ASSERT_TRUE(HasFatalError());
    const std::u16string dialog = ExitDialogText();
    if (c.cause) {
      const std::u16string named = u"\n【ファイル】\n" + dir_.Path() + u"gd/logo.png\n" + c.cause;
      EXPECT_NE(dialog.find(named), std::u16string::npos) << plat::Utf16ToUtf8(dialog);
      EXPECT_NE(GetFatalError().code, static_cast<u32>(hr::Fail));
    } else {
      EXPECT_EQ(dialog.find(u"【ファイル】"), std::u16string::npos) << plat::Utf16ToUtf8(dialog);
    }
  }
}

// Without a title part the end of the logo says so once and ends the
// program through the fatal path, never silently.
TEST_F(LogoTest, AnEmptyTitleEntryIsAFatalError) {
  SetTitlePartStart(nullptr);
  lwtest::TraceCapture trace;
  frameMs_ = 100;
  RunToTitle();
  EXPECT_FALSE(running_);
  EXPECT_EQ(trace.Count(u"not available: TitlePartStart"), 1u);
  ASSERT_TRUE(HasFatalError());
  EXPECT_EQ(GetFatalError().code, static_cast<u32>(hr::NotImpl));
}

TEST_F(LogoTest, ARootThatStillHoldsAWorkFails) {
  CTaskWorkAlloc<GameWork> alloc;
  ASSERT_NE(TaskAllocWork(root_, &TaskReleaseWorkProc, alloc), nullptr);
  lwtest::TraceCapture trace;
  EXPECT_EQ(LogoPart::LogoPartStart(root_), TASK_ERROR);
  EXPECT_TRUE(trace.Has(u"タスクのワークが設定されたままです。"));
  EXPECT_EQ(ActiveChildren(), 0u);
  TaskReleaseWork(root_);
}

// Releasing the part's work early kills the logo task with it.
TEST_F(LogoTest, ReleasingThePartKillsTheLogo) {
  driver_.Frames(3);
  CTaskInfo* logo = LogoTask();
  ASSERT_NE(logo, nullptr);
  ASSERT_TRUE(TaskReleaseWork(root_));
  EXPECT_FALSE(logo->IsActive());
  driver_.Frame();
  EXPECT_EQ(ActiveChildren(), 0u);
}

TEST_F(LogoTest, SetStateTakesTheEightStatesOnly) {
  driver_.Frames(3);
  ASSERT_NE(Logo(), nullptr);
  for (u32 s = 0; s < CTWrok_Logo::kStates; ++s) EXPECT_EQ(Logo()->SetState(s), hr::Ok) << s;
  EXPECT_EQ(Logo()->SetState(8), hr::InvalidArg);
  EXPECT_EQ(Logo()->SetState(0xFFFFFFFFu), hr::InvalidArg);
  EXPECT_EQ(Logo()->State(), 7u);
}

// The logo half faded in at 500 ms, and held at full brightness.
TEST_F(LogoTest, Goldens) {
  frameMs_ = 100;
  ASSERT_TRUE(RunUntil([this] { return Logo() && Logo()->State() == 3 && Logo()->Elapsed() == 500; }, 20));
  EXPECT_EQ(Logo()->Level(), 127u);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "title/logo_fade_in_500.png", &report)) << report;
  ASSERT_TRUE(RunUntil([this] { return Logo() && Logo()->State() == 5; }, 20));
  EXPECT_TRUE(g::MatchesGolden(Screen(), "title/logo_held.png", &report)) << report;
}

}  // namespace logotest
