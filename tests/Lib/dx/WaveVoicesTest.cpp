/*
 * Plays generated sounds through the wave and Ogg voice classes and compares the recorded mix with
 * the source sample by sample. A test writes its sound file into a temporary directory, opens it
 * in a voice, starts it and renders a number of frames, so playback moves by frames asked for and
 * not by real time. The device is declared first in every test and is therefore destroyed last,
 * after the voices that play on it.
 */
#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Lib/dx/OV.h"
#include "Lib/dx/OVStatic.h"
#include "Lib/dx/TestSoundDevice.h"
#include "Lib/dx/Wave2.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"

namespace {

// Runs from 1 to 30000 and never gives 0, so a zero in the mix means silence; frame 30000 gives 1
// again.
i16 Value(u32 f) { return static_cast<i16>(f % 30000 + 1); }

std::vector<i16> Ramp(u32 frames) {
  std::vector<i16> s(frames);
  for (u32 f = 0; f < frames; ++f) s[f] = Value(f);
  return s;
}

void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

TEST(WaveVoicesTest, ShortWaveIsStaticLongWaveStreamsInChunks) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  // The streamed length is 132377 frames, three seconds plus 77 frames, so neither the end nor the
  // loop seam falls on a whole second.
  struct Case {
    u32 frames;
    bool loop, streaming;
  } cases[] = {{1000, false, false}, {44100 * 3 + 77, false, true}, {44100 * 3 + 77, true, true}, {900, true, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(dir.WriteFile(u"a.wav", lwfix::BuildWave(44100, 1, 16, lwfix::PcmBytes(Ramp(c.frames)), true)));
    CWave2 w;
    ASSERT_TRUE(w.OpenWaveFile((dir / u"a.wav").c_str()));
    EXPECT_EQ(w.IsStreaming(), c.streaming);
    w.SetLoop(c.loop);
    ASSERT_TRUE(w.Play());
    // Long enough for more than two passes: the 900 looping frames are rendered as 11800, which is
    // 13 passes and 100 frames, and a wave that does not loop must be silent after its first pass.
    const u32 render = c.frames * 2 + 10000;
    const auto mix = dev.Render(render);
    for (u32 f = 0; f < render; ++f) {
      const i16 expect = c.loop ? Value(f % c.frames) : (f < c.frames ? Value(f) : 0);
      ASSERT_EQ(mix[2 * f], expect) << c.frames << (c.loop ? " loop" : "") << " at " << f;
    }
    EXPECT_EQ(w.IsPlaying(), c.loop);
  }
}

TEST(WaveVoicesTest, RawPackVolumePanAndRoundRobinList) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  std::vector<u8> pack;
  const auto a = lwfix::PcmBytes(Ramp(100));
  // Two records of size and offset fill the first 16 bytes, and both point at the same 200 bytes,
  // which are 100 mono frames or 50 stereo ones.
  Put32(pack, 200);
  Put32(pack, 16);
  Put32(pack, static_cast<u32>(a.size()));
  Put32(pack, 16);
  pack.insert(pack.end(), a.begin(), a.end());
  ASSERT_TRUE(dir.WriteFile(u"raw.bin", pack));
  CWave2 w;
  const auto stereo = plat::audio::MakePcmFormat(44100, 2, 16);
  ASSERT_TRUE(w.OpenRawPack((dir / u"raw.bin").c_str(), 1, &stereo));
  EXPECT_FALSE(w.SetVolume(1));
  EXPECT_FALSE(w.SetVolume(-10001));
  EXPECT_FALSE(w.SetPan(10001));
  EXPECT_TRUE(w.SetPan(10000));
  w.Play();
  const auto mix = dev.Render(60);
  EXPECT_EQ(mix[0], 0);         // left silenced by the pan
  EXPECT_EQ(mix[1], Value(1));  // right channel of frame 0
  CWave2 mono;
  ASSERT_TRUE(mono.OpenRawPack((dir / u"raw.bin").c_str(), 0));  // mono 22050 Hz by default
  EXPECT_NE(w.InstanceNumber(), mono.InstanceNumber());

  ASSERT_TRUE(dir.WriteFile(u"s.wav", lwfix::BuildWave(44100, 1, 16, lwfix::PcmBytes(Ramp(300)))));
  CWavelist list;
  ASSERT_TRUE(list.Open((dir / u"s.wav").c_str(), 3));
  ASSERT_EQ(list.Count(), 3u);
  // Three voices take turns, so the fourth start falls on voice 0 again, which has played 150 of
  // its 300 frames by then.
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(list.NextIndex(), i % 3);
    list.Play(false);
    dev.Render(50);
  }
  // Voice 0 still sounded at its second turn: stopped, rewound and started again.
  const auto tail = dev.Render(400);
  u32 sounding = 0;
  for (size_t i = 0; i < tail.size(); i += 2) sounding += tail[i] != 0;
  // Voice 0 restarted 50 frames before the tail, so it has 250 left, more than voice 1 with 150
  // and voice 2 with 200. Without the rewind it would have only 100 left and the count would be
  // 200.
  EXPECT_EQ(sounding, 300u - 50u);
}

TEST(WaveVoicesTest, OggVoicesStreamAndDecodeWhole) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  lwfix::PcmParams longTone, shortTone;
  longTone.frames = 44100 * 3;
  shortTone.frames = 20000;
  const auto longOgg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(longTone), 44100, 2);
  const auto shortOgg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(shortTone), 44100, 2);
  // Vorbis is lossy, so the expected samples come from decoding the encoded data, not from the
  // tone that went in.
  const auto longRef = lwfix::DecodeVorbis(longOgg).samples;
  const auto shortRef = lwfix::DecodeVorbis(shortOgg).samples;
  // A 12-byte table and an indexed archive holding both.
  std::vector<u8> table;
  // Each 12-byte record holds size, offset and a zero word; two of them take 24 bytes, so the
  // first stream starts at 24 and the second right behind it.
  Put32(table, static_cast<u32>(longOgg.size()));
  Put32(table, 24);
  Put32(table, 0);
  Put32(table, static_cast<u32>(shortOgg.size()));
  Put32(table, static_cast<u32>(24 + longOgg.size()));
  Put32(table, 0);
  table.insert(table.end(), longOgg.begin(), longOgg.end());
  table.insert(table.end(), shortOgg.begin(), shortOgg.end());
  ASSERT_TRUE(dir.WriteFile(u"t.bin", table));
  std::vector<u8> arc;
  // One version word and one 16-byte entry make 20 bytes, which is the offset stored for the data.
  Put32(arc, 1);
  Put32(arc, static_cast<u32>(shortOgg.size()));
  Put32(arc, 20);
  Put32(arc, 0);
  Put32(arc, shortTone.frames);
  arc.insert(arc.end(), shortOgg.begin(), shortOgg.end());
  ASSERT_TRUE(dir.WriteFile(u"arc.bin", arc));

  struct Case {
    u32 index;
    const std::vector<i16>* ref;
    bool streaming;
  } cases[] = {{0, &longRef, true}, {1, &shortRef, false}};
  for (const Case& c : cases) {
    COV v;
    ASSERT_TRUE(v.Open((dir / u"t.bin").c_str(), OggTable::Sized12, c.index));
    EXPECT_EQ(v.IsStreaming(), c.streaming);
    v.Play();
    const u32 frames = static_cast<u32>(c.ref->size() / 2);
    const auto mix = dev.Render(frames + 9000);
    for (size_t i = 0; i < c.ref->size(); ++i) ASSERT_EQ(mix[i], (*c.ref)[i]) << c.index << " " << i;
    for (size_t i = c.ref->size(); i < mix.size(); ++i) ASSERT_EQ(mix[i], 0) << c.index << " " << i;
    EXPECT_FALSE(v.IsPlaying());
  }

  COV whole;
  ASSERT_TRUE(whole.Open((dir / u"t.bin").c_str(), OggTable::Sized12, 1));
  ASSERT_TRUE(whole.WriteWaveFile((dir / u"out.wav").c_str()));
  CWave2 back;
  ASSERT_TRUE(back.OpenWaveFile((dir / u"out.wav").c_str()));
  back.Play();
  auto mix = dev.Render(20000);
  for (size_t i = 0; i < shortRef.size(); ++i) ASSERT_EQ(mix[i], shortRef[i]) << i;

  COVStatic st;
  ASSERT_TRUE(st.Open((dir / u"arc.bin").c_str(), 0));
  EXPECT_FALSE(st.IsStreaming());
  st.Play();
  mix = dev.Render(20000);
  for (size_t i = 0; i < shortRef.size(); ++i) ASSERT_EQ(mix[i], shortRef[i]) << i;

  COVlist list;
  ASSERT_TRUE(list.Open((dir / u"t.bin").c_str(), OggTable::Sized12, 1, 2));
  EXPECT_EQ(list.Count(), 2u);
}

TEST(WaveVoicesTest, RefusedFilesAndTheirMessages) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  lwtest::TraceCapture trace;
  std::vector<u8> arc;
  Put32(arc, 2);
  Put32(arc, 0);
  Put32(arc, 20);
  Put32(arc, 0);
  Put32(arc, 0);
  ASSERT_TRUE(dir.WriteFile(u"v2.bin", arc));
  // Only the low byte of the version word changes, so this file passes the version check and gets
  // as far as the index check.
  arc[0] = 1;
  ASSERT_TRUE(dir.WriteFile(u"v1.bin", arc));
  ASSERT_TRUE(dir.WriteFile(u"junk.wav", std::string_view("RIFF\x04\0\0\0WAVEdata")));
  COVStatic st;
  EXPECT_FALSE(st.Open((dir / u"v2.bin").c_str(), 0));
  EXPECT_TRUE(trace.Has(u"ファイルバージョンが異なる。 Lib : 00000001 / File : 00000002"));
  EXPECT_FALSE(st.Open((dir / u"v1.bin").c_str(), 1));
  EXPECT_TRUE(trace.Has(u"指定されたインデックス番号が不正。 Index : 1 / Arc : 1"));
  EXPECT_FALSE(st.Open((dir / u"none.bin").c_str(), 0));
  EXPECT_TRUE(trace.Has(u"ファイルをオープンすることが出来ない。"));
  CWave2 w;
  EXPECT_FALSE(w.OpenWaveFile((dir / u"junk.wav").c_str()));
  EXPECT_FALSE(w.Play());
  COV ov;
  EXPECT_FALSE(ov.Open((dir / u"junk.wav").c_str(), OggTable::Whole, 0));
  EXPECT_FALSE(ov.Open((dir / u"v1.bin").c_str(), OggTable::Sized8, 5));  // past the file
}

}  // namespace
