// The music room with the game's sound running on a frame-clocked,
// recording sink: a decided track stops the other music, plays in the
// music slot of its track, looped, and is heard; its buttons show the
// playing frame and the playing marker, which pulses.
#include <gtest/gtest.h>

#include <set>

#include "Common/SoundControl/SoundRig.h"
#include "Game/appendixpart/ExtrasFixture.h"

namespace extrastest {
namespace {

using plat::gfx::Argb;
using AdvSound::CSndObject;
using AdvSound::kSndTypeBgm;

constexpr i32 kMusicRoomSoundSeCursor = 0, kMusicRoomSoundSeDecide = 1;
constexpr int kOtherMusic = 2;  // a music the room did not start

class MusicRoomSoundTest : public ExtrasTest {
 public:
  void SetUp() override {
    ExtrasTest::SetUp();
    sndtest::FullVolumes();
    g_SystemInf.SetBgmEnabled(true);
    // Music 1 (the room's tracks) and 2 as tones told apart in a recording.
    static const std::vector<u8> music = sndtest::TonePack(
        {sndtest::ToneEntry(sndtest::kBgmHz[0], 44100), sndtest::ToneEntry(sndtest::kBgmHz[1], 44100)});
    ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(dir_.Path()) + "/bgm0000.bin", music.data(), music.size()));
    ASSERT_NO_FATAL_FAILURE(sndtest::StartGameSound(&controller_));
  }
  void TearDown() override {
    CloseMusicRoom();
    g_SndManager.Clear();
    g_SndManager.Initialize(nullptr, false);
    g_SoundStack.Release();
    VoicePlaybackFadeShutdown();
    SoundShutdown();
    ClearAllSoundSessionMutes();
    ExtrasTest::TearDown();
  }

  // What the sink mixes over `ms` of frame time from now.
  std::vector<i16> Heard(u32 ms) {
    dev_.Sink().TakeRecording();
    dev_.Sink().Advance(ms);
    return dev_.Sink().TakeRecording();
  }
  // The middle of the playing marker beside track button i.
  Point MarkerAt(u32 i) const {
    const GsUIF::CItem* item = Room()->Item(i).item;
    return {item->AbsoluteX() - 20 + (al::kSongPlayingMarker.right - al::kSongPlayingMarker.left) / 2,
            item->AbsoluteY() + (al::kSongPlayingMarker.bottom - al::kSongPlayingMarker.top) / 2};
  }
  Argb PixelAt(Point p) { return Screen().At(static_cast<u32>(p.x), static_cast<u32>(p.y)); }

  lwtest::TestSoundDevice dev_{{}, false};
};

TEST_F(MusicRoomSoundTest, ADecidedTrackPlaysInItsMusicSlotAndItsMarkerPulses) {
  ASSERT_EQ(AdvSound::BgmCommand(AdvSound::kSoundOpPlay, kOtherMusic, true, 0, 256), hr::Ok);
  CTWork_AppendixSong* room = OpenMusicRoom();
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(room->Item(0).item->HasFocus());
  EXPECT_FALSE(AdvSound::IsBgmPlaying(1));
  // Before: no marker, the place beside the first and the last track stays as it is.
  const auto markerLooks = [this, room] {
    std::set<Argb> looks[2];
    for (u32 f = 0; f < 12; ++f) {  // one pulse at 100 ms a frame
      driver_.Frame();
      looks[0].insert(PixelAt(MarkerAt(0)));
      looks[1].insert(PixelAt(MarkerAt(room->ItemCount() - 1)));
    }
    return std::make_pair(looks[0].size(), looks[1].size());
  };
  EXPECT_EQ(markerLooks(), std::make_pair(size_t{1}, size_t{1}));

  size_t mark = sounds_.size();
  driver_.Key(vk::kReturn);
  EXPECT_EQ(SoundsSince(mark), (std::vector<i32>{kMusicRoomSoundSeDecide}));
  EXPECT_EQ(room->ChosenMusic(), 1u);
  // The other music fades out over 100 ms; then the track's music plays.
  ASSERT_TRUE(RunUntil([room] { return room->State() == 5; }, 10));
  CSndObject* music = g_SndManager.FindObject(AdvSound::MakeSoundSlotId(1, kSndTypeBgm));
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_TRUE(music->IsLoop());
  EXPECT_EQ(music->GetVolume(), 256);
  EXPECT_FALSE(AdvSound::IsBgmPlaying(kOtherMusic));
  const std::vector<i16> heard = Heard(500);
  EXPECT_GT(sndtest::ToneLevel(heard, sndtest::kBgmHz[0]), 1000.0);
  EXPECT_LT(sndtest::ToneLevel(heard, sndtest::kBgmHz[1]), 100.0);

  // Every track of the page plays music 1: each shows the marker, which
  // follows its 1200 ms pulse.
  const auto [first, last] = markerLooks();
  EXPECT_GE(first, 6u);
  EXPECT_GE(last, 6u);

  // The track that plays, decided again, only sounds the cursor.
  mark = sounds_.size();
  driver_.Key(vk::kReturn);
  EXPECT_EQ(SoundsSince(mark), (std::vector<i32>{kMusicRoomSoundSeCursor}));
  EXPECT_EQ(room->State(), 5u);
  EXPECT_EQ(g_SndManager.FindObject(AdvSound::MakeSoundSlotId(1, kSndTypeBgm)), music);
  EXPECT_FALSE(FatalErrorOccurred());
}

}  // namespace
}  // namespace extrastest
