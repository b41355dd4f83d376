/*
 * Checks how frame times become starts and lengths, and how a sequencer walks over them by elapsed
 * time. Set takes the times and a mode, or refuses them and keeps what it had. A sequencer needs
 * Allocate, SetSequence and Start, in that order, before Step can move its ring of four frames and
 * Evaluate can pick a value from it. Progress within a segment is a fraction of 0x10000.
 */
#include "Common/AnimationControl/KeyFrameSequence.h"

#include <gtest/gtest.h>

#include "Common/TraceCapture.h"

namespace {

struct Built {
  std::vector<u64> starts, lengths;
  u64 total;
};

// Copies the results out because the sequence is local and gone on return. EXPECT is used since
// gtest's fatal ASSERT macros need a function returning void.
Built Build(std::vector<i64> times, u32 flags) {
  std::vector<KeyFrameInput> in;
  for (i64 t : times) in.push_back({t, 0, 0, nullptr});
  CKeyFrameSequence s;
  EXPECT_TRUE(s.Set(static_cast<u32>(in.size()), in.data(), flags));
  Built b{{}, {}, s.GetTotal()};
  for (u32 i = 0; i < s.GetCount(); ++i) {
    b.starts.push_back(s.GetFrame(i)->start);
    b.lengths.push_back(s.GetFrame(i)->length);
  }
  return b;
}

TEST(KeyFrameSequence, BuildsStartsAndLengthsPerTimeMode) {
  // In mode 0 a length is the time since the previous frame, and frame 0's own length stays out of
  // starts and total: 20 and 20 + 30 give 20 and 50. Length-to-next moves each time on by one
  // frame, so the starts are 10 and 10 + 20, and the last time, 30, is not in the total. Absolute
  // times are starts already; frame 1's length counts from 0, hence 20 and not 15.
  struct Case {
    std::vector<i64> times;
    u32 flags;
    std::vector<u64> starts, lengths;
    u64 total;
  } cases[] = {
      {{10, 20, 30}, 0, {0, 20, 50}, {10, 20, 30}, 50},
      {{10, 20, 30}, kKeyFrameLengthToNext, {0, 10, 30}, {10, 10, 20}, 30},
      {{5, 20, 45}, kKeyFrameAbsolute, {0, 20, 45}, {5, 20, 25}, 45},
  };
  for (const Case& c : cases) {
    Built b = Build(c.times, c.flags);
    EXPECT_EQ(b.starts, c.starts);
    EXPECT_EQ(b.lengths, c.lengths);
    EXPECT_EQ(b.total, c.total);
  }
}

TEST(KeyFrameSequence, RefusesBadTimesAndKeepsItself) {
  // A length must lie from 1 to 0x7FFFFF. The frame 0 flag lifts only the lower bound, so 0x800000
  // still fails with it. For absolute times the difference is tested: 20 after 20 gives 0, and 20
  // + 0x800000 after 20 gives one too many.
  struct Case {
    std::vector<i64> times;
    u32 flags;
    const char16_t* message;
  } cases[] = {
      {{0, 10}, 0, u"フレーム 0 の長さが 0 以下です。"},
      {{0x800000, 10}, kKeyFrameFrame0Zero, u"フレーム 0 の長さが上限を超えています。"},
      {{10, 0}, 0, u"フレーム 1 の長さが 0 以下です。"},
      {{10, 10, 0x800000}, 0, u"フレーム 2 の長さが上限を超えています。"},
      {{10, 10, -1}, 0, u"フレーム 2 の長さが 0 以下です。"},
      {{5, 20, 20}, kKeyFrameAbsolute, u"フレーム 2 の長さが前のフレーム以下です。"},
      {{5, 20, 20 + 0x800000}, kKeyFrameAbsolute, u"フレーム 2 の長さが上限を超えています。"},
  };
  for (const Case& c : cases) {
    CKeyFrameSequence s;
    // The refused lists have two or three frames, so a count still at 1 shows that the failed Set
    // changed nothing.
    KeyFrameInput keep[] = {{7, 0, 0, nullptr}};
    ASSERT_TRUE(s.Set(1, keep, 0));
    std::vector<KeyFrameInput> in;
    for (i64 t : c.times) in.push_back({t, 0, 0, nullptr});
    lwtest::TraceCapture trace;
    EXPECT_FALSE(s.Set(static_cast<u32>(in.size()), in.data(), c.flags)) << c.times.size();
    EXPECT_TRUE(trace.Has(c.message));
    EXPECT_EQ(s.GetCount(), 1u);
  }
  std::vector<KeyFrameInput> ok = {{10, 0, 0, nullptr}, {0x7FFFFF, 0, 0, nullptr}};
  CKeyFrameSequence s;
  EXPECT_TRUE(s.Set(2, ok.data(), 0));
  EXPECT_FALSE(s.Set(0, ok.data(), 0));
  EXPECT_FALSE(s.Set(2, nullptr, 0));
  // Negative frame 0 passes with its flag; frame 1 of 0 with its own.
  std::vector<KeyFrameInput> zeros = {{-5, 0, 0, nullptr}, {0, 0, 0, nullptr}};
  EXPECT_TRUE(s.Set(2, zeros.data(), kKeyFrameFrame0Zero | kKeyFrameFrame1Zero));
  // The frame 0 flag works during Set but is not reported afterwards.
  EXPECT_EQ(s.GetFlags(), kKeyFrameFrame1Zero);
}

// A sequencer over i32 values 100, 200, 300 ... with the given lengths.
struct Player {
  // The frames are given addresses of these elements, and the sequencer that of the sequence, so a
  // Player must not be copied. Members are destroyed in reverse order, the sequencer first.
  std::vector<i32> values;
  CKeyFrameSequence sequence;
  CKeyFrameSequencer sequencer;
  Player(std::vector<i64> lengths, u32 mode, u32 slots = 1) {
    // Filled before an address is taken, since a growing vector may move its elements.
    for (size_t i = 0; i < lengths.size(); ++i) values.push_back(static_cast<i32>(100 * (i + 1)));
    std::vector<KeyFrameInput> in;
    for (size_t i = 0; i < lengths.size(); ++i) in.push_back({lengths[i], static_cast<u16>(i), 0, &values[i]});
    EXPECT_TRUE(sequence.Set(static_cast<u32>(in.size()), in.data(), mode));
    EXPECT_TRUE(sequencer.Allocate(slots, sizeof(i32)));
    EXPECT_TRUE(sequencer.SetSequence(0, &sequence));
    EXPECT_TRUE(sequencer.Start(0));
  }
  std::vector<u32> Ring() {
    KeyFrameWindow w;
    EXPECT_TRUE(sequencer.GetFrames(&w, nullptr));
    return {w.previous.index, w.current.index, w.next.index, w.afterNext.index};
  }
  i64 Progress() {
    i64 p = -1;
    EXPECT_TRUE(sequencer.GetFrames(nullptr, &p));
    return p;
  }
  i32 Value() {
    i32 v = 0;
    EXPECT_TRUE(sequencer.Evaluate(&v, nullptr, nullptr));
    return v;
  }
};

TEST(KeyFrameSequencer, OncePlaysToTheLastFrameAndHoldsIt) {
  // Frames at 0, 20, 50.
  Player p({10, 20, 30}, kKeyFrameOnce);
  EXPECT_EQ(p.Ring(), (std::vector<u32>{0, 0, 1, 2}));
  EXPECT_TRUE(p.sequencer.Step(5));
  // Frame 1 starts at 20, so 5 is a quarter of the way, 16384. The value is the nearer frame's,
  // not a mix, and stays 100.
  EXPECT_EQ(p.Progress(), 5 * 65536 / 20);
  EXPECT_EQ(p.Value(), 100);
  EXPECT_TRUE(p.sequencer.Step(15));  // exactly the next frame's length
  EXPECT_EQ(p.Ring(), (std::vector<u32>{0, 1, 2, 2}));
  EXPECT_EQ(p.Progress(), 0);
  EXPECT_EQ(p.Value(), 200);
  // With a single slot the bit is set as soon as the next frame is the last.
  EXPECT_TRUE(p.sequencer.IsAtEnd());
  EXPECT_TRUE(p.sequencer.Step(30));  // the last frame becomes current
  EXPECT_EQ(p.Ring(), (std::vector<u32>{2, 2, 2, 2}));
  EXPECT_TRUE(p.sequencer.IsAtEnd());
  EXPECT_EQ(p.sequencer.GetPosition(), 50u);
  // The last frame plays a segment to itself again and again, so progress stays below a whole
  // while the total time runs on: 50 + 1000.
  EXPECT_TRUE(p.sequencer.Step(1000));
  EXPECT_EQ(p.Ring(), (std::vector<u32>{2, 2, 2, 2}));
  EXPECT_LT(p.Progress(), 0x10000);
  EXPECT_EQ(p.Value(), 300);
  EXPECT_TRUE(p.sequencer.IsAtEnd());  // one slot: kept at every wrap
  EXPECT_EQ(p.sequencer.GetTotalTime(), 1050u);
}

TEST(KeyFrameSequencer, AtEndBitIsClearedAgainWithMoreSlots) {
  Player p({10, 20, 30}, kKeyFrameOnce, 2);
  EXPECT_TRUE(p.sequencer.Step(20));
  EXPECT_FALSE(p.sequencer.IsAtEnd());
  EXPECT_TRUE(p.sequencer.Step(30));  // set by the step in which the last frame becomes current
  EXPECT_TRUE(p.sequencer.IsAtEnd());
  // 30 is the last frame's own length, so its segment to itself wraps once here.
  EXPECT_TRUE(p.sequencer.Step(30));
  EXPECT_FALSE(p.sequencer.IsAtEnd());
}

TEST(KeyFrameSequencer, RepeatStartsAgainWhenTheLastFrameIsReached) {
  Player p({10, 20, 30}, kKeyFrameRepeat);
  EXPECT_TRUE(p.sequencer.Step(20));
  EXPECT_EQ(p.Ring(), (std::vector<u32>{0, 1, 2, 2}));
  EXPECT_EQ(p.sequencer.GetLoopCount(), 0u);
  // From 20 this leads to 65, which is 15 past the end at 50. Frame 0's length of 10 is not
  // played, unlike in loop mode.
  EXPECT_TRUE(p.sequencer.Step(45));  // the last frame is reached: the ring starts again
  EXPECT_EQ(p.Ring(), (std::vector<u32>{0, 0, 1, 2}));
  EXPECT_EQ(p.sequencer.GetPosition(), 15u);
  EXPECT_EQ(p.sequencer.GetLoopCount(), 1u);
  EXPECT_EQ(p.Value(), 200);  // three quarters of the way to frame 1
  EXPECT_TRUE(p.sequencer.HasRepeatingSequence());
}

TEST(KeyFrameSequencer, LoopWrapsThroughFrameZeroAndCountsLoops) {
  Player p({10, 20, 30}, kKeyFrameLoop);
  EXPECT_EQ(p.Ring(), (std::vector<u32>{0, 0, 1, 2}));
  // This reaches frame 2, with frame 0 next. The loop counts only once frame 0 is current again,
  // so a full round takes 20 + 30 + 10 = 60.
  EXPECT_TRUE(p.sequencer.Step(20 + 30));
  EXPECT_EQ(p.Ring(), (std::vector<u32>{1, 2, 0, 1}));
  EXPECT_EQ(p.sequencer.GetLoopCount(), 0u);
  EXPECT_TRUE(p.sequencer.Step(5));  // frame 0's length closes the loop
  EXPECT_EQ(p.Progress(), 5 * 65536 / 10);
  EXPECT_TRUE(p.sequencer.Step(5));
  EXPECT_EQ(p.Ring(), (std::vector<u32>{2, 0, 1, 2}));
  EXPECT_EQ(p.sequencer.GetLoopCount(), 1u);
  EXPECT_TRUE(p.sequencer.Step(60));
  EXPECT_EQ(p.sequencer.GetLoopCount(), 2u);
  EXPECT_FALSE(p.sequencer.IsAtEnd());
}

TEST(KeyFrameSequencer, OneFramePlaysASegmentToItself) {
  Player p({40}, kKeyFrameOnce);
  EXPECT_EQ(p.Ring(), (std::vector<u32>{0, 0, 0, 0}));
  EXPECT_TRUE(p.sequencer.Step(20));
  EXPECT_EQ(p.Progress(), 0x8000);
  EXPECT_EQ(p.Value(), 100);
}

TEST(KeyFrameSequencer, RefusesAndGuards) {
  CKeyFrameSequencer q;
  EXPECT_FALSE(q.Allocate(0, 4));
  EXPECT_FALSE(q.Allocate(0x10000000, 4));
  ASSERT_TRUE(q.Allocate(2, 4));
  i32 v = 0;
  EXPECT_FALSE(q.Evaluate(&v, nullptr, nullptr));  // not started
  EXPECT_FALSE(q.Step(10));
  EXPECT_FALSE(q.Start(0));  // empty slot
  // Slots count from 0, so 2 is one past the end.
  EXPECT_FALSE(q.Start(2));
  CKeyFrameSequence toNext;
  i32 values[2] = {1, 2};
  KeyFrameInput in[] = {{10, 0, 0, &values[0]}, {10, 0, 0, &values[1]}};
  ASSERT_TRUE(toNext.Set(2, in, kKeyFrameLengthToNext));
  // Set accepts this mode, but a sequencer does not take it.
  EXPECT_FALSE(q.SetSequence(0, &toNext));
  CKeyFrameSequence empty;
  EXPECT_FALSE(q.SetSequence(0, &empty));
  EXPECT_FALSE(q.SetSequence(2, nullptr));
  CKeyFrameSequence plain;
  ASSERT_TRUE(plain.Set(2, in, 0));
  ASSERT_TRUE(q.SetSequence(1, &plain));
  ASSERT_TRUE(q.Start(1));
  EXPECT_FALSE(q.Evaluate(nullptr, nullptr, nullptr));
  // Either output may be null, as in Ring and Progress, but not both.
  EXPECT_FALSE(q.GetFrames(nullptr, nullptr));
  EXPECT_TRUE(q.Step(0));
  EXPECT_EQ(q.GetTotalTime(), 0u);
  EXPECT_FALSE(q.HasRepeatingSequence());
  // Taking away the sequence the ring plays stops the sequencer.
  EXPECT_TRUE(q.SetSequence(1, nullptr));
  EXPECT_FALSE(q.IsStarted());
}

TEST(KeyFrameSequencer, NearestValueSwitchesAtHalfway) {
  i32 a = 1, b = 2, out = 0;
  KeyFrameWindow w{};
  w.current.value = &a;
  w.next.value = &b;
  EXPECT_TRUE(KeyFrameNearestValue(&out, &w, 0x7FFF, sizeof out));
  EXPECT_EQ(out, 1);
  // 0x8000 is exactly half and already belongs to the next frame.
  EXPECT_TRUE(KeyFrameNearestValue(&out, &w, 0x8000, sizeof out));
  EXPECT_EQ(out, 2);
}

TEST(KeyFrameSequencer, FindsTheFrameAtAPosition) {
  CKeyFrameSequence s;
  KeyFrameInput in[] = {{10, 0, 0, nullptr}, {20, 0, 0, nullptr}, {30, 0, 0, nullptr}, {5, 0, 0, nullptr}};
  ASSERT_TRUE(s.Set(4, in, 0));  // starts 0, 20, 50, 55
  std::vector<KeyFrameRecord> f;
  for (u32 i = 0; i < 4; ++i) f.push_back(*s.GetFrame(i));
  struct {
    u64 position;
    int index;
  } cases[] = {{0, 0}, {19, 0}, {20, 1}, {49, 1}, {50, 2}, {54, 2}, {55, -1}, {1000, -1}};
  // A frame covers its start up to, but not including, the next start: 54 finds frame 2, while 55
  // finds nothing because the last frame only closes the range. A single frame therefore covers no
  // position.
  for (auto c : cases) EXPECT_EQ(FindKeyFrameAt(f.data(), 4, c.position), c.index) << c.position;
  EXPECT_EQ(FindKeyFrameAt(f.data(), 1, 0), -1);
}

TEST(KeyFrameSequencer, SwitchShowsTheCurrentValueFirst) {
  Player p({10, 20}, kKeyFrameOnce, 2);
  i32 other[2] = {7, 8};
  CKeyFrameSequence second;
  KeyFrameInput in[] = {{10, 0, 0, &other[0]}, {10, 0, 0, &other[1]}};
  ASSERT_TRUE(second.Set(2, in, 0));
  ASSERT_TRUE(p.sequencer.SetSequence(1, &second));
  ASSERT_TRUE(p.sequencer.Step(5));
  // The switch adds no time of its own; the value changes only as later steps move through the
  // blend.
  EXPECT_TRUE(p.sequencer.SwitchSequence(1, 0, 40));
  EXPECT_EQ(p.Value(), 100);  // the value shown when switching
  EXPECT_EQ(p.sequencer.GetTotalTime(), 5u);
  EXPECT_TRUE(p.sequencer.Step(20));
  EXPECT_EQ(p.Value(), 7);  // past half the blend: the new sequence's value
}

}  // namespace
