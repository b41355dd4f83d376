#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"

#include <gtest/gtest.h>

#include "Lib/app/DataFault.h"
#include "Lib/dx/TestSoundDevice.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr u32 kData = 30000;  // frames of the test tone

struct Tone {
  std::vector<u8> ogg;
  std::vector<i16> ref;  // the reference decode, stereo
};

const Tone& StereoTone() {
  static const Tone t = [] {
    Tone t;
    lwfix::PcmParams params;
    params.frames = kData;
    t.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(params), 44100, 2);
    const auto d = lwfix::DecodeVorbis(t.ogg);
    EXPECT_TRUE(d.ok);
    t.ref = d.samples;
    return t;
  }();
  return t;
}

std::vector<u8> Entry(u32 length, u32 loopStart, u32 loopEnd, const std::vector<u8>& ogg = StereoTone().ogg) {
  lwfix::SoundEntryParams e;
  e.ogg = ogg;
  e.length = length;
  e.loopStart = loopStart;
  e.loopEnd = loopEnd;
  return lwfix::BuildSoundEntry(e);
}

struct Played {
  std::vector<i16> mix;
  bool playingAfter = false;
};

Played PlayEntry(const std::vector<u8>& entry, u32 voices, bool loop, u32 frames) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  EXPECT_TRUE(dir.WriteFile(u"s.bin", entry));
  CLumoraAudioPlayer p;
  EXPECT_EQ(p.OpenFile((dir / u"s.bin").c_str(), voices), hr::Ok);
  EXPECT_EQ(p.Play(loop), hr::Ok);
  Played out;
  out.mix = dev.Render(frames);
  out.playingAfter = p.IsPlaying();
  return out;
}

// What a loop from `start` to `end` (frames of the reference) sounds like.
std::vector<i16> Expected(u32 frames, u32 firstEnd, u32 start, u32 end, bool loop, u32 length) {
  const auto& ref = StereoTone().ref;
  const u32 data = static_cast<u32>(ref.size() / 2);
  std::vector<i16> out(static_cast<size_t>(frames) * 2, 0);
  u32 src = 0;
  for (u32 f = 0; f < frames; ++f) {
    if (!loop && f >= length) break;
    if (loop && src >= (f < firstEnd ? firstEnd : end)) src = start;
    if (src < data) {
      out[2 * f] = ref[2 * src];
      out[2 * f + 1] = ref[2 * src + 1];
    }
    ++src;
  }
  return out;
}

TEST(LumoraAudioPlayerTest, PlaysSampleExactAgainstVorbisfile) {
  ASSERT_EQ(StereoTone().ref.size(), kData * 2u);
  struct Case {
    const char* name;
    u32 length, loopStart, loopEnd, voices;
    bool loop;
    u32 render;
    bool playingAfter;
  } cases[] = {
      {"stream without loop", kData, 0, 0, 0, false, kData + 5000, false},
      {"static voice", kData, 0, 0, 1, false, kData + 5000, false},
      {"whole sound loops", kData, 0, 0, 0, true, kData * 3 + 100, true},
      {"loop end 0 runs to the data's end", kData, 12000, 0, 1, true, kData * 3, true},
      {"loop end inside the data", kData, 5000, 20000, 0, true, 70000, true},
      {"loop points ignored without loop", kData, 5000, 20000, 1, false, kData + 100, false},
      {"length shorter than the data", 11111, 0, 0, 0, false, kData, false},
      {"length longer than the data", kData + 9000, 0, 0, 0, false, kData + 12000, false},
  };
  for (const Case& c : cases) {
    const Played p = PlayEntry(Entry(c.length, c.loopStart, c.loopEnd), c.voices, c.loop, c.render);
    const u32 dataEnd = c.loopEnd != 0 ? c.loopEnd : kData;
    const auto want = Expected(c.render, dataEnd, c.loopStart, dataEnd, c.loop, c.length);
    ASSERT_EQ(p.mix.size(), want.size()) << c.name;
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(p.mix[i], want[i]) << c.name << " at sample " << i;
    EXPECT_EQ(p.playingAfter, c.playingAfter) << c.name;
  }
}

TEST(LumoraAudioPlayerTest, LoopThatYieldsNothingDoesNotHang) {
  // Loop start at the end of the data and beyond it: the fill ends (silence
  // or a stopped voice), and the voice can still be freed.
  for (u32 start : {kData, kData + 500}) {
    const Played p = PlayEntry(Entry(kData, start, 0), 0, true, kData * 3);
    const auto want = Expected(kData, kData, 0, kData, false, kData);
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(p.mix[i], want[i]) << start << " " << i;
    for (size_t i = want.size(); i < p.mix.size(); ++i) ASSERT_EQ(p.mix[i], 0) << start << " " << i;
  }
}

TEST(LumoraAudioPlayerTest, PositionPastTheLoopEndWrapsAtOnce) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"s.bin", Entry(kData, 1000, 4000)));
  CLumoraAudioPlayer p;
  ASSERT_EQ(p.OpenFile((dir / u"s.bin").c_str(), 1), hr::Ok);
  EXPECT_TRUE(p.IsStreaming());
  ASSERT_EQ(p.SetPlayPosition(25000), hr::Ok);
  ASSERT_EQ(p.Play(true), hr::Ok);
  const auto mix = dev.Render(6000);
  const auto& ref = StereoTone().ref;
  for (u32 f = 0; f < 6000; ++f) {
    const u32 src = 1000 + f % 3000;
    ASSERT_EQ(mix[2 * f], ref[2 * src]) << f;
  }
}

TEST(LumoraAudioPlayerTest, LoopPointsForceOneStreamingVoice) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"s.bin", Entry(kData, 10, 0)));
  CLumoraAudioPlayer p;
  EXPECT_EQ(p.OpenFile((dir / u"s.bin").c_str(), 3), kDsNotForVoiceSet);
  EXPECT_EQ(p.OpenFile((dir / u"s.bin").c_str(), 1), hr::Ok);
  EXPECT_TRUE(p.IsStreaming());
  EXPECT_EQ(p.LipSyncLength(), kLipSyncStreamBlocks);
  ASSERT_TRUE(dir.WriteFile(u"t.bin", Entry(kData, 0, 0)));
  EXPECT_EQ(p.OpenFile((dir / u"t.bin").c_str(), 3), hr::Ok);
  EXPECT_FALSE(p.IsStreaming());
  EXPECT_EQ(p.VoiceCount(), 3u);
}

// Each malformed pack or entry is refused as broken data, naming the pack
// when its own header does not read, else the entry (whose index, bounds
// or contents do not hold): the other entries of the pack may still read.
TEST(LumoraAudioPlayerTest, PackEntriesAndMalformedPacks) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  const std::vector<u8> a = Entry(kData, 0, 0);
  lwfix::SoundPackParams good;
  good.entries = {a, a, a};
  enum Named { kNone, kPack, kEntry };
  struct Case {
    const char* name;
    lwfix::SoundPackParams params;
    u32 index;
    HRESULT expect;
    Named named;
  };
  std::vector<Case> cases;
  cases.push_back({"last entry ends at the pack's end", good, 2, hr::Ok, kNone});
  cases.push_back({"entry past the count", good, 3, kSoundEntryNotFound, kEntry});
  auto bad = [&](const char* name, Named named, auto change, u32 index = 1) {
    lwfix::SoundPackParams s = good;
    change(s);
    cases.push_back({name, s, index, kSoundBrokenData, named});
  };
  bad("magic", kPack, [](auto& s) { s.magic = "OIDO"; });
  bad("version", kPack, [](auto& s) { s.version = 1; });
  bad("kind mark", kPack, [](auto& s) { s.kind = 0xCCAE01FE; });
  bad("header CRC", kPack, [](auto& s) { s.breakHeaderCrc = true; });
  bad("kind CRC", kPack, [](auto& s) { s.breakKindCrc = true; });
  bad("offset CRC", kEntry, [](auto& s) { s.breakOffsetCrc = 1u; });
  bad("next offset CRC", kEntry, [](auto& s) { s.breakOffsetCrc = 2u; });
  bad("zero offset", kEntry, [](auto& s) { s.offsetOverrides = {std::nullopt, 0u}; });
  bad("offset past the pack", kEntry, [](auto& s) { s.offsetOverrides = {std::nullopt, std::nullopt, 0x7FFFFFF0u}; });
  bad("an empty entry", kEntry, [](auto& s) { s.entries[1].clear(); });
  auto badEntry = [&](const char* name, auto change) {
    lwfix::SoundEntryParams e;
    e.ogg = StereoTone().ogg;
    e.length = kData;
    change(e);
    lwfix::SoundPackParams s = good;
    s.entries[1] = lwfix::BuildSoundEntry(e);
    cases.push_back({name, s, 1, kSoundBrokenData, kEntry});
  };
  badEntry("entry magic", [](auto& e) { e.magic = "ONCF"; });
  badEntry("entry version", [](auto& e) { e.version = 0x00010002; });
  badEntry("entry kind", [](auto& e) { e.kind = 0; });
  badEntry("entry header CRC", [](auto& e) { e.breakHeaderCrc = true; });
  badEntry("entry fields CRC", [](auto& e) { e.breakFieldsCrc = true; });
  badEntry("Ogg bytes not exchanged", [](auto& e) { e.keepNibbles = true; });
  badEntry("no length stated", [](auto& e) { e.length = 0; });
  const std::u16string path = dir / u"p.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir.WriteFile(u"p.bin", lwfix::BuildSoundPack(c.params)));
    // A tool's pack (no root) is named nowhere; one of the game's folders is.
    CLumoraAudioPlayer p;
    EXPECT_EQ(LoadSoundPackEntry(&p, path.c_str(), c.index, 1, nullptr), c.expect);
    const Result r = LoadSoundPackEntry(&p, path.c_str(), c.index, 1, dir.Path().c_str());
    EXPECT_EQ(r, c.expect);
    if (c.named == kNone) continue;
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, c.named == kPack ? path : plat::FormatString(u"%s (%u)", path.c_str(), c.index));
    const DataFaultKind kind = c.expect == kSoundEntryNotFound ? DataFaultKind::Missing
                               : c.params.entries[1].empty()   ? DataFaultKind::Empty
                                                               : DataFaultKind::Broken;
    EXPECT_EQ(r.Fault()->kind, kind);
  }
  CPartialFile w;
  EXPECT_EQ(SelectSoundPackEntry(nullptr, 0), hr::InvalidArg);
  EXPECT_TRUE(Failed(OpenSoundPackEntry(&w, (dir / u"missing.bin").c_str(), 0, nullptr)));
}

TEST(LumoraAudioPlayerTest, PackEntryPlaysLikeTheSameEntryAlone) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  lwfix::PcmParams other;
  other.frames = 5000;
  other.hz = 1000;
  other.channels = 1;
  const auto otherOgg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(other), 44100, 1);
  lwfix::SoundPackParams pack;
  pack.entries = {Entry(5000, 0, 0, otherOgg), Entry(kData, 0, 0)};
  ASSERT_TRUE(dir.WriteFile(u"p.bin", lwfix::BuildSoundPack(pack)));
  CLumoraAudioPlayer p;
  ASSERT_EQ(LoadSoundPackEntry(&p, (dir / u"p.bin").c_str(), 1, 0, nullptr), hr::Ok);
  p.Play(false);
  const auto mix = dev.Render(kData);
  const auto& ref = StereoTone().ref;
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(mix[i], ref[i]) << i;
}

TEST(LumoraAudioPlayerTest, LipSyncBlocksAndThreshold) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  lwfix::PcmParams mono;
  mono.channels = 1;
  mono.frames = 44100 / 10 * 3 + 100;  // three whole blocks and a partial one
  const auto ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(mono), 44100, 1);
  ASSERT_TRUE(dir.WriteFile(u"s.bin", Entry(mono.frames, 0, 0, ogg)));
  CLumoraAudioPlayer p;
  ASSERT_EQ(p.OpenFile((dir / u"s.bin").c_str(), 1), hr::Ok);
  ASSERT_EQ(p.LipSyncLength(), 3u);  // no entry for the partial block
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(p.LipSyncEntry(i), 0xFF);
  EXPECT_FALSE(p.GetLipSyncFlag());  // not playing
  // One block of 8820 bytes: quiet with a peak of exactly 1600, voiced at 1601.
  std::vector<i16> block(4410, 0);
  for (i16 peak : {i16{1600}, i16{-1600}, i16{1601}, i16{-1601}}) {
    block[2000] = peak;
    ASSERT_EQ(p.AnalyseLipSync16(reinterpret_cast<const u8*>(block.data()), 0, 8820), hr::Ok);
    EXPECT_EQ(p.LipSyncEntry(0), std::abs(peak) > 1600 ? 0xFF : 0) << peak;
  }
  // Filled bytes that end inside a block: that block becomes 0, nothing past it is read.
  block[10] = 5000;
  ASSERT_EQ(p.AnalyseLipSync16(reinterpret_cast<const u8*>(block.data()), 8820, 100), hr::Ok);
  EXPECT_EQ(p.LipSyncEntry(1), 0);
  p.Play(false);
  dev.Render(10);
  EXPECT_TRUE(p.GetLipSyncFlag());
}

TEST(LumoraAudioPlayerTest, VorbisResultsMapToCodes) {
  struct Case {
    long result;
    u32 code;
  } cases[] = {{0, 0}, {5, 0}, {OV_EOF, 0x80070026u}, {OV_HOLE, 0x8007049Cu}, {OV_ENOTVORBIS, 0x8007049Cu},
               {OV_EBADHEADER, 0x8007049Cu}, {OV_ENOTAUDIO, 0x8007049Cu}, {OV_EBADPACKET, 0x8007049Cu},
               {OV_EBADLINK, 0x8007049Cu}, {OV_EREAD, 0x8007001Eu}, {OV_EINVAL, 0x80070057u},
               {OV_ENOSEEK, 0x80070019u}, {OV_EFAULT, 0x80004005u}};
  for (const Case& c : cases) EXPECT_EQ(static_cast<u32>(VorbisErrorToHResult(c.result)), c.code) << c.result;
}


// A pack is read only where it lies inside its root (the data root, the voice
// folder): a link leading out of it, or a FIFO in a pack's place, is refused at once.
TEST(LumoraAudioPlayerTest, PacksAreReadOnlyInsideTheirRoot) {
  lwtest::TestSoundDevice dev;
  lwfix::TempDir dir;
  lwfix::SoundPackParams pack;
  pack.entries = {Entry(kData, 0, 0)};
  const std::vector<u8> bytes = lwfix::BuildSoundPack(pack);
  ASSERT_TRUE(dir.WriteFile(u"outside.bin", bytes));
  ASSERT_TRUE(dir.WriteFile(u"root/se0000.bin", bytes));
  const std::string native = plat::NativePath(dir.Path());
  ASSERT_EQ(::symlink((native + "outside.bin").c_str(), (native + "root/linked.bin").c_str()), 0);
  ASSERT_EQ(::symlink("se0000.bin", (native + "root/inside.bin").c_str()), 0);
  ASSERT_EQ(::mkfifo((native + "root/fifo.bin").c_str(), 0600), 0);
  const std::u16string root = dir / u"root/";
  const struct {
    const char16_t* name;
    HRESULT expect;
  } cases[] = {{u"se0000.bin", hr::Ok}, {u"inside.bin", hr::Ok}, {u"linked.bin", hr::AccessDenied},
               {u"fifo.bin", kSoundBrokenData}};
  for (const auto& c : cases) {
    const std::u16string path = root + c.name;
    CLumoraAudioPlayer p;
    EXPECT_EQ(LoadSoundPackEntry(&p, path.c_str(), 0, 1, root.c_str()), c.expect) << plat::Utf16ToUtf8(c.name);
    CPartialFile w;
    EXPECT_EQ(OpenSoundPackEntry(&w, path.c_str(), 0, root.c_str()), c.expect) << plat::Utf16ToUtf8(c.name);
  }
  // Without a root (a pack a tool is given) the path is taken as it stands.
  CPartialFile w;
  EXPECT_EQ(OpenSoundPackEntry(&w, (root + u"linked.bin").c_str(), 0, nullptr), hr::Ok);
}

}  // namespace
