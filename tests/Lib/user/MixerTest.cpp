#include "Lib/user/Mixer01.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Common/TraceCapture.h"

namespace {

using namespace plat::audio;

// One speaker destination (volume with two channels, mute) whose sources are
// two wave-out lines, a synthesizer without controls and a line input.
class FakeMixer : public MixerDeviceApi {
 public:
  bool withSpeakers = true;
  u32 opens = 0, closes = 0;
  std::map<u32, std::vector<u32>> values;

  u32 CountDevices() override { return 1; }
  u32 GetCaps(u32 id, MixerCaps* caps) override {
    if (id != 0) return mmr::BadDeviceId;
    caps->destinations = 1;
    return mmr::Ok;
  }
  u32 Open(u32, MixerHandle* h) override {
    ++opens;
    *h = 77;
    return mmr::Ok;
  }
  u32 Close(MixerHandle h) override {
    if (h != 77) return mmr::InvalidHandle;
    ++closes;
    return mmr::Ok;
  }
  u32 GetDestinationLine(MixerHandle, u32 d, MixerLineInfo* l) override {
    if (d != 0) return mmr::InvalidLine;
    *l = Line(100, withSpeakers ? mixerline::kDstSpeakers : 0x5, 2, 4, 2, u"Speakers");
    return mmr::Ok;
  }
  u32 GetSourceLine(MixerHandle, u32, u32 s, MixerLineInfo* l) override {
    switch (s) {
      case 0: *l = Line(200, mixerline::kSrcWaveOut, 2, 0, 1, u"Wave A"); return mmr::Ok;
      case 1: *l = Line(201, mixerline::kSrcSynthesizer, 2, 0, 0, u"Synth"); return mmr::Ok;
      case 2: *l = Line(202, 0x1003, 2, 0, 1, u"Line in"); return mmr::Ok;
      case 3: *l = Line(203, mixerline::kSrcWaveOut, 1, 0, 1, u"Wave B"); return mmr::Ok;
      default: return mmr::InvalidLine;
    }
  }
  u32 GetLineControls(MixerHandle, u32 lineId, u32 count, MixerControlInfo* c) override {
    for (u32 i = 0; i < count; ++i) {
      c[i] = {};
      c[i].controlId = lineId * 10 + i;
      c[i].controlType = i == 0 ? mixerctl::kVolume : mixerctl::kMute;
      c[i].maximum = i == 0 ? 65535 : 1;
    }
    return mmr::Ok;
  }
  u32 GetControlDetails(MixerHandle, u32 id, u32 channels, u32, u32* v) override {
    auto& stored = values[id];
    stored.resize(channels, 0);
    for (u32 i = 0; i < channels; ++i) v[i] = stored[i];
    return mmr::Ok;
  }
  u32 SetControlDetails(MixerHandle, u32 id, u32 channels, u32, const u32* v) override {
    values[id].assign(v, v + channels);
    return mmr::Ok;
  }

 private:
  static MixerLineInfo Line(u32 id, u32 type, u32 channels, u32 connections, u32 controls, const char16_t* name) {
    MixerLineInfo l;
    l.lineId = id;
    l.componentType = type;
    l.channels = channels;
    l.connections = connections;
    l.controls = controls;
    for (u32 i = 0; name[i]; ++i) l.name[i] = name[i];
    return l;
  }
};

struct Bound {
  FakeMixer fake;
  Bound() { SetMixerDevice(&fake); }
  ~Bound() { SetMixerDevice(nullptr); }
};

TEST(MixerTest, HandiesShareTheMixerAndTakeSuccessiveLines) {
  Bound b;
  lwtest::TraceCapture trace;
  CMixerHandy hold, speakers, waveA, waveB, waveC;
  ASSERT_TRUE(hold.Init(0, 0));
  EXPECT_EQ(MixerListedLineCount(), 3u);  // speakers and the two wave-out lines
  hold.Print();
  EXPECT_TRUE(trace.Has(u"CMixerHandy::Print( list )"));
  EXPECT_EQ(trace.Count(u"\tWave "), 2u);
  ASSERT_TRUE(speakers.Init(mixerline::kDstSpeakers, 0));
  ASSERT_TRUE(waveA.Init(mixerline::kSrcWaveOut, 0));
  ASSERT_TRUE(waveB.Init(mixerline::kSrcWaveOut, 0));
  EXPECT_NE(waveA.Line(), waveB.Line());
  EXPECT_FALSE(waveC.Init(mixerline::kSrcWaveOut, 0));
  EXPECT_TRUE(trace.Has(u"CMixerHandy::Init( 目的のタイプがありません )"));
  EXPECT_EQ(MixerReferenceCount(), 4u);
  EXPECT_EQ(b.fake.opens, 1u);

  // Two channels set, the first answered; a mute control.
  ASSERT_TRUE(speakers.SetVolume(4000));
  EXPECT_EQ(b.fake.values[1000], (std::vector<u32>{4000, 4000}));
  b.fake.values[1000] = {123, 456};
  u32 v = 0;
  ASSERT_TRUE(speakers.GetVolume(&v));
  EXPECT_EQ(v, 123u);
  ASSERT_TRUE(speakers.SetMute(true));
  bool muted = false;
  ASSERT_TRUE(speakers.GetMute(&muted));
  EXPECT_TRUE(muted);
  EXPECT_FALSE(waveA.SetMute(true));  // no mute control on that line

  trace.Clear();
  hold.Print();  // every line is taken out now
  EXPECT_TRUE(trace.Has(u"CMixerHandy::Print( nothing )"));

  // Any order of termination; the mixer closes with the last.
  waveA.Term();
  hold.Term();
  speakers.Term();
  EXPECT_EQ(b.fake.closes, 0u);
  waveB.Term();
  EXPECT_EQ(b.fake.closes, 1u);
  EXPECT_EQ(MixerListedLineCount(), 0u);
  EXPECT_EQ(MixerReferenceCount(), 0u);
}

TEST(MixerTest, NoSpeakersOrNoMixerLosesOnlyTheFeature) {
  {
    Bound b;
    b.fake.withSpeakers = false;
    lwtest::TraceCapture trace;
    CMixerHandy h;
    EXPECT_FALSE(h.Init(0, 0));
    EXPECT_TRUE(trace.Has(u"CMixerHandy::Init( ラインがありません )"));
    EXPECT_EQ(b.fake.closes, 1u);
    EXPECT_EQ(MixerReferenceCount(), 0u);
  }
  CMixerHandy none;
  EXPECT_FALSE(none.Init(0, 0));  // the program's "no mixer" backend
  u32 v = 0;
  EXPECT_FALSE(none.GetVolume(&v));
}

TEST(MixerTest, ResultTexts) {
  lwtest::TraceCapture trace;
  EXPECT_EQ(CheckMixerResult(0, u"x"), 0u);
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_EQ(CheckMixerResult(1024, u"GetVolume"), 1024u);
  EXPECT_TRUE(trace.Has(u"GetVolume( オーディオライン参照は無効です。 )"));
  CheckMixerResult(2, nullptr);
  EXPECT_TRUE(trace.Has(u"MMRESULT( hmxobj パラメータで指定したデバイス識別子は無効です。 )"));
  CheckMixerResult(99, u"mixerOpen");
  EXPECT_TRUE(trace.Has(u"mixerOpen( 0x00000063 )"));
  CheckMixerResult(99, nullptr);
  EXPECT_TRUE(trace.Has(u"MMRESULT = 0x00000063"));
}

}  // namespace
