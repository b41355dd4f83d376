// The controller pad on a scripted pad: latched short presses, repeat timing,
// levels and thresholds, the key map into the input state.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Common/TraceCapture.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"
#include "lwfixture/lib/FreshProcess.h"
#include "lwfixture/lib/LogReader.h"
#include "lwfixture/lib/TempDir.h"

using plat::pads::FakeXPad;
namespace xb = plat::pads::xbutton;

namespace {

// The scripted pad, with a wait for the polling thread's reads.
class WatchedPad : public FakeXPad {
 public:
  u32 GetState(u32 index, plat::pads::XPadState* state) override {
    const u32 result = FakeXPad::GetState(index, state);
    {
      std::lock_guard<std::mutex> g(lock_);
      ++reads_;
    }
    read_.notify_all();
    return result;
  }
  // Blocks until `more` reads after the call have been made; false (a
  // polling thread that stopped reading) after a bound no run comes near.
  bool WaitForReads(u32 more) {
    std::unique_lock<std::mutex> g(lock_);
    const u32 until = reads_ + more;
    return read_.wait_for(g, std::chrono::seconds(60), [&] { return reads_ >= until; });
  }

 private:
  std::mutex lock_;
  std::condition_variable read_;
  u32 reads_ = 0;
};

class Controller : public ::testing::Test {
 protected:
  void SetUp() override { plat::pads::SetXPadSource(&pad); }
  void TearDown() override {
    pad_.StopPolling();
    plat::pads::SetXPadSource(nullptr);
  }
  WatchedPad pad;
  C360Controller pad_;
};

TEST_F(Controller, PressShorterThanAFrameReachesTheNextUpdate) {
  ASSERT_EQ(pad_.StartPolling(), hr::Ok);
  ASSERT_TRUE(pad_.IsPolling());
  pad_.Update(16, false);
  pad.Tap(xb::A);  // seen by one read only: the polling thread's
  ASSERT_TRUE(pad.WaitForReads(2));
  pad_.Update(16, false);
  EXPECT_EQ(pad_.Held(), 0x1000u);
  EXPECT_EQ(pad_.Pressed(), 0x1000u);
  EXPECT_EQ(pad_.Repeated(), 0x1000u);
  pad_.Update(16, false);
  EXPECT_EQ(pad_.Held(), 0u);
  EXPECT_EQ(pad_.Released(), 0x1000u);
  pad_.StopPolling();
  EXPECT_FALSE(pad_.IsPolling());
}

// With no pad the polling thread does not read on every 5 ms: it waits, and
// the frames read the absent pad alone. The frame that finds a pad sets it
// going again, and a press shorter than a frame is latched as before.
TEST_F(Controller, WithNoPadThePollingThreadWaitsUntilAFrameFindsOne) {
  pad.SetConnected(false);
  ASSERT_EQ(pad_.StartPolling(), hr::Ok);
  ASSERT_TRUE(pad.WaitForReads(1));
  pad_.Lock();  // the thread's round with that read is over
  pad_.Unlock();
  EXPECT_TRUE(pad_.IsWaitingForPad());
  for (int i = 0; i < 10; ++i) pad_.Update(16, false);
  EXPECT_TRUE(pad_.IsWaitingForPad());
  pad.SetConnected(true);
  pad_.Update(16, false);
  EXPECT_FALSE(pad_.IsWaitingForPad());
  pad.Tap(xb::A);  // seen by the thread's next read only
  ASSERT_TRUE(pad.WaitForReads(1));
  pad_.Update(16, false);
  EXPECT_EQ(pad_.Pressed(), 0x1000u);
  // Gone again: the thread's next read finds it gone and waits.
  pad.SetConnected(false);
  pad_.Lock();  // a round that read the pad still there is over
  pad_.Unlock();
  ASSERT_TRUE(pad.WaitForReads(1));
  pad_.Lock();
  pad_.Unlock();
  EXPECT_TRUE(pad_.IsWaitingForPad());
  pad_.StopPolling();  // a waiting thread ends too
  EXPECT_FALSE(pad_.IsPolling());
}

TEST_F(Controller, DiscardDropsLatchedPressesButNotHeldButtons) {
  pad.Hold(xb::B);
  pad_.Update(16, true);
  EXPECT_EQ(pad_.Held(), 0x2000u);
}

TEST_F(Controller, RepeatFollowsTheFrameTime) {
  pad_.SetRepeatTimes(400, 33);
  pad.Hold(xb::DpadUp);
  std::vector<int> repeats;  // frame numbers with a repeat after the press
  for (int frame = 0; frame < 40; ++frame) {
    pad_.Update(16, false);
    if (frame > 0 && (pad_.Repeated() & 1)) repeats.push_back(frame);
  }
  // 400 ms accumulate at frame 25 (25 x 16); then 33 ms take three frames (48 ms).
  ASSERT_GE(repeats.size(), 3u);
  EXPECT_EQ(repeats[0], 25);
  EXPECT_EQ(repeats[1], 28);
  EXPECT_EQ(repeats[2], 31);
  pad.Hold(0);
  pad_.Update(16, false);
  pad.Hold(xb::DpadUp);
  pad_.Update(16, false);
  EXPECT_EQ(pad_.Pressed(), 1u);
  for (int frame = 0; frame < 24; ++frame) {
    pad_.Update(16, false);
    EXPECT_EQ(pad_.Repeated() & 1, 0u) << "first delay starts over after a release";
  }
}

TEST_F(Controller, RepeatTimesWithTheTopBitCountAsZero) {
  pad_.SetRepeatTimes(0x8000, 0x8001);
  pad.Hold(xb::X);
  pad_.Update(16, false);
  pad_.Update(1, false);
  EXPECT_EQ(pad_.Repeated(), 0x4000u);
}

TEST(PadLevel, Formula) {
  struct Case {
    i32 v;
    u32 t;
    u8 level;
  } cases[] = {
      {0, 6553, 0},       {6552, 6553, 0},   {6553, 6553, 0},   {6554, 6553, 0},
      {32767, 6553, 255}, {32768, 6553, 255}, {19660, 6553, 127}, {32767, 1, 255},
      {2, 1, 0},          {32767, 32766, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(PadAnalogLevel(c.v, c.t), c.level) << c.v << " / " << c.t;
}

TEST_F(Controller, SticksAndTriggersBecomeLevelsAndButtons) {
  pad.SetSticks(-32768, 32767, 0, -20000);
  pad.SetTriggers(255, 10);
  pad_.Update(16, false);
  EXPECT_EQ(pad_.GetLevel(0), 255) << "left X at -32768 is capped";
  EXPECT_EQ(pad_.GetLevel(1), 0);
  EXPECT_EQ(pad_.GetLevel(2), 255);
  EXPECT_EQ(pad_.GetLevel(7), PadAnalogLevel(20000, 6553));
  EXPECT_EQ(pad_.GetAnalog().v[4], 32767);
  EXPECT_EQ(pad_.GetAnalog().v[5], 10 * 32767 / 255);
  EXPECT_EQ(pad_.GetLevel(8), 255);
  EXPECT_EQ(pad_.GetAnalogLevel(14), 255);
  EXPECT_EQ(pad_.GetAnalogLevel(16), 255);
  EXPECT_EQ(pad_.GetAnalogLevel(13), 0);
  // Buttons 14 (left trigger), 16 (stick left), 18 (stick up), 23 (right stick down).
  EXPECT_EQ(pad_.Held(), PadButtonIndexToMask(14) | PadButtonIndexToMask(16) | PadButtonIndexToMask(18) |
                             PadButtonIndexToMask(23));
}

TEST(PadLevel, LevelsAbove84AreButtons) {
  u8 levels[10] = {};
  levels[8] = 84;
  EXPECT_EQ(C360Controller::LevelsToButtons(levels, 0x1234), 0x1234u);
  levels[8] = 85;
  levels[3] = 200;
  EXPECT_EQ(C360Controller::LevelsToButtons(levels, 0), 0x10000u | 0x200000u);
}

TEST_F(Controller, ThresholdClamps) {
  lwtest::TraceCapture trace;
  struct Case {
    i32 value;
    u16 stored;
  } cases[] = {{40000, 32766}, {32767, 32766}, {0, 1}, {-5, 1}, {1000, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(pad_.SetThreshold(3, c.value), hr::Ok);
    EXPECT_EQ(pad_.GetThreshold(3), c.stored) << c.value;
  }
  EXPECT_EQ(pad_.SetThreshold(10, 100), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"error"));
  pad_.SetThresholdsDefault();
  EXPECT_EQ(pad_.GetThreshold(3), 6553);
}

// The settings page changes the thresholds while the polling thread reads
// them, and the pad is started and stopped with every screen mode change:
// both are race-free (the thread sanitizer build runs this test).
TEST_F(Controller, ThresholdsChangeWhilePollingAndStartsRepeat) {
  pad.SetSticks(16000, 0, 0, 0);  // left stick right: level index 1
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(pad_.StartPolling(), hr::Ok);
    const i32 threshold = round % 2 == 0 ? 1000 : 20000;
    ASSERT_EQ(pad_.SetThreshold(1, threshold), hr::Ok);
    ASSERT_TRUE(pad.WaitForReads(2));  // the thread has read with it
    pad_.Update(16, true);
    const u8 want = PadAnalogLevel(16000, static_cast<u32>(threshold));
    EXPECT_EQ(pad_.GetLevel(1), want) << round;
    pad_.StopPolling();
  }
}

// A program that ends through exit() while the pad is polled (no ordered
// shutdown stopped it: an X server gone, a signal) stops the game's pad from
// the exit handlers, after the statics made later are gone; the polling
// thread writes its end to the log on the way out, and the process must
// still end. A hang is ended by the child's alarm. The child is forked from
// a fresh process of this binary: one forked after other tests carries their
// threads' objects without the threads (the movie libraries' unloader, whose
// join at exit would then wait for ever).
TEST(PadPolling, ExitWhilePollingEnds) {
  if (!lwfix::RunningAlone("LW_TEST_PAD_EXIT_ALONE")) return;
  lwfix::TempDir dir;
  const std::u16string log = dir / u"pad.log";
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    TraceLogInit();
    if (!TraceLogCreate(log.c_str()) || g_360Controller.StartPolling() != hr::Ok) _exit(2);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  lwfix::TraceLogContents contents;
  ASSERT_TRUE(lwfix::ReadTraceLogFile(log, &contents));
  ASSERT_FALSE(contents.records.empty());
  EXPECT_NE(contents.records.back().MessageUtf8().find("ワーカースレッドを終了します"), std::string::npos);
}

TEST(PadButtons, IndexAndMask) {
  EXPECT_EQ(PadButtonIndexToMask(0), 1u);
  EXPECT_EQ(PadButtonIndexToMask(9), 0x200u);
  EXPECT_EQ(PadButtonIndexToMask(10), 0x1000u);
  EXPECT_EQ(PadButtonIndexToMask(23), 0x2000000u);
  EXPECT_EQ(PadButtonIndexToMask(24), 0u);
  EXPECT_EQ(PadButtonMaskToIndex(0), 24u);
  EXPECT_EQ(PadButtonMaskToIndex(0x3000), 10u);
  EXPECT_EQ(PadButtonMaskToIndex(0x800), 24u) << "no pad button has that bit";
  u8 a = 3;
  EXPECT_EQ(SelectIfAtLeast(&a, 3, 3), &a);
  EXPECT_EQ(SelectIfAtLeast(&a, 2, 3), nullptr);
}

TEST_F(Controller, ResetClearsEverything) {
  pad.Hold(xb::Y);
  pad.SetSticks(-32768, 0, 0, 0);
  pad_.Update(16, false);
  pad_.ResetState();
  EXPECT_EQ(pad_.Held(), 0u);
  EXPECT_EQ(pad_.Pressed(), 0u);
  EXPECT_EQ(pad_.GetLevel(0), 0);
}

TEST_F(Controller, NoPadReadsAllZero) {
  pad.Hold(xb::A);
  pad.SetConnected(false);
  pad_.Update(16, false);
  EXPECT_EQ(pad_.Held(), 0u);
  plat::pads::SetXPadSource(nullptr);
  pad_.Update(16, false);
  EXPECT_EQ(pad_.Held(), 0u);
  XINPUT_VIBRATION v{100, 100};
  EXPECT_EQ(UxiSetState(0, &v), 0u);
  EXPECT_FALSE(IsUxiLoaded());
}

TEST(Uxi, LoadWithoutAReaderIsInformationOnly) {
  lwtest::TraceCapture trace;
  plat::pads::SetXPadSource(nullptr);
  setenv("LANTERNWAKE_HEADLESS", "1", 1);  // as under ctest: no SDL pads
  EXPECT_EQ(LoadUxi(u"/program/"), hr::False);
  EXPECT_EQ(trace.Count(kTraceInfo, u"DLL をロードできませんでした。hr=0x80070002"), 1u);
  FakeXPad pad;
  plat::pads::SetXPadSource(&pad);
  EXPECT_EQ(LoadUxi(u"/program/"), hr::Ok);
  EXPECT_TRUE(IsUxiLoaded());
  XINPUT_VIBRATION v{1, 2};
  EXPECT_EQ(UxiSetState(0, &v), 0u);
  ASSERT_EQ(pad.Rumbles().size(), 1u);
  EXPECT_EQ(pad.Rumbles()[0].rightSpeed, 2);
  plat::pads::SetXPadSource(nullptr);
}

TEST_F(Controller, KeyMapFeedsTheInputState) {
  C360KeyMap map;
  map.Add(0x80, PadButtonIndexToMask(10));           // A
  map.Add(0x1'0000'0000ull, PadButtonIndexToMask(14));  // left trigger, a high action bit
  map.Add(0x80, PadButtonIndexToMask(11));           // B shares the action
  CInputPlus input;
  pad.Hold(xb::B);
  pad.SetTriggers(128, 0);
  pad_.Update(16, false);
  input.ClearFrame();
  input.Update(false, false, 16, true, false);
  ApplyPadKeyMap(&input, &pad_, &map);
  EXPECT_TRUE(input.IsActionPressed(0x80, 0));
  EXPECT_TRUE(input.IsActionHeld(0, 1));
  EXPECT_EQ(input.GetAnalogLevel(0x1'0000'0000ull), PadAnalogLevel(128 * 32767 / 255, 6553));
  lwtest::TraceCapture trace;
  ApplyPadKeyMap(&input, nullptr, &map);
  EXPECT_TRUE(trace.Has(u"error"));
}

}  // namespace
