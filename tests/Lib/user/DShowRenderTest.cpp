// The window movie player on fixture movies: it opens, plays on the sound's
// cursor or the frame clock into a rectangle of the back buffer, suspends and
// resumes at the same place and volume, and ends; files that are missing or
// that no library plays leave it closed.
#include <gtest/gtest.h>

#include "../../platform/gfx/GfxTestUtil.h"
#include "Common/TraceCapture.h"
#include "Lib/user/DShowRender.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/movie/MovieWriter.h"
#include "platform/audio/FrameClockSink.h"
#include "platform/audio/SoftMixer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/movie/MovieDecoder.h"

namespace {

namespace au = plat::audio;
namespace g = plat::gfx;

TEST(DShowRenderTest, AClosedPlayerDoesNothingAndAFileNoLibraryPlaysStaysClosed) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"mv\\mv0001.bin", std::string_view("movie")));
  CDShowRender player;
  EXPECT_EQ(player.SetOwner(nullptr, Rect{0, 0, 1280, 720}), hr::Ok);
  EXPECT_EQ(player.Open((dir / u"mv/mv0002.bin").c_str(), true), hr::FileNotFound);
  lwtest::TraceCapture trace;
  const HRESULT refused = plat::movie::HaveMovieDecoder() ? static_cast<HRESULT>(0x8007000Du) : hr::NotImpl;
  EXPECT_EQ(player.Open((dir / u"mv/mv0001.bin").c_str(), true), refused);
  EXPECT_TRUE(trace.Has(u"mv0001.bin"));
  EXPECT_FALSE(player.IsOpen());
  EXPECT_TRUE(player.IsComplete());
  EXPECT_EQ(player.Play(), hr::False);
  EXPECT_EQ(player.Resume(), hr::Ok);
  EXPECT_EQ(player.SetVolume(-100), hr::False);
  EXPECT_EQ(player.Stop(), hr::Ok);
  player.Suspend();
  EXPECT_FALSE(player.IsRunning());
  g::Ref<g::Device> device = gfxtest::MakeDevice();
  EXPECT_EQ(player.Render(device.Get(), 16), hr::False);
  EXPECT_EQ(player.Release(), 0u);
  EXPECT_EQ(player.VideoRect().Width(), 1280);
}

#if LW_HAVE_FFMPEG

using lwfix::FixtureMovie;
using lwfix::FixtureMovieColor;

constexpr u32 kBackground = 0xFF102030u;
constexpr i32 kVolume = -600;
const Rect kArea{100, 50, 740, 410};

class DShowRenderPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::movie::SetMovieStepMode(true);
    device_ = gfxtest::MakeDevice();
    ASSERT_TRUE(device_);
    sink_ = std::make_shared<au::FrameClockSink>();
    ASSERT_EQ(sound_.Open(sink_), hr::Ok);
    au::SetCurrentDevice(&sound_);
    sink_->SetRecording(true);
    player_.SetOwner(nullptr, kArea);
  }
  void TearDown() override {
    player_.Release();
    au::SetCurrentDevice(nullptr);
    sound_.Close();
    plat::movie::SetMovieStepMode(false);
  }
  std::u16string WriteMovie(const char16_t* name, const FixtureMovie& m) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(lwfix::EncodeFixtureMovie(m, &bytes, &error)) << error;
    EXPECT_TRUE(dir_.WriteFile(name, bytes));
    return (dir_ / name).c_str();
  }
  static FixtureMovie ToneMovie() {
    FixtureMovie m;
    m.toneHz = 440;
    return m;
  }
  // A frame of the game: the sound moves on, then the player draws.
  HRESULT Frame(u32 ms) {
    device_->Clear(0, nullptr, g::clearflag::Target, kBackground, 1.0f, 0);
    sink_->Advance(ms);
    return player_.Render(device_.Get(), ms);
  }
  u32 Screen(i32 x, i32 y) const {
    return device_->BackBufferRaw()->Pixels().Read(static_cast<u32>(x), static_cast<u32>(y)) | 0xFF000000u;
  }
  // The fixture frame filling the rectangle (and nothing outside it), or -1.
  int Shown() const {
    const u32 c = Screen(kArea.left, kArea.top);
    for (auto [x, y] : {std::pair{kArea.right - 1, kArea.top}, {kArea.left, kArea.bottom - 1},
                        {kArea.right - 1, kArea.bottom - 1}, {400, 200}})
      if (Screen(x, y) != c) return -1;
    for (auto [x, y] : {std::pair{kArea.left - 1, kArea.top}, {kArea.right, kArea.bottom - 1}, {500, kArea.bottom}})
      if (Screen(x, y) != kBackground) return -1;
    for (u32 i = 0; i < 64; ++i)
      if (c == FixtureMovieColor(i)) return static_cast<int>(i);
    return -1;
  }

  lwfix::TempDir dir_;
  g::Ref<g::Device> device_;
  std::shared_ptr<au::FrameClockSink> sink_;
  au::SoundDevice sound_;
  CDShowRender player_;
};

TEST_F(DShowRenderPlay, PlaysOnTheSoundSuspendsAndResumesAtTheSamePlaceAndVolumeThenEnds) {
  const FixtureMovie m = ToneMovie();
  const std::u16string path = WriteMovie(u"mv\\mv0001.bin", m);
  lwtest::TraceCapture trace;
  ASSERT_EQ(player_.Open(path.c_str(), true), hr::Ok);
  EXPECT_TRUE(trace.Has(u"audio interface exist."));
  EXPECT_TRUE(player_.IsOpen());
  EXPECT_FALSE(player_.IsRunning());
  EXPECT_EQ(player_.EarliestPosition(), 0);
  EXPECT_EQ(player_.LatestPosition(), 600000);
  EXPECT_EQ(player_.SetVolume(kVolume), hr::Ok);
  // Nothing is drawn before it plays.
  EXPECT_EQ(Frame(0), hr::False);
  ASSERT_EQ(player_.Play(), hr::Ok);
  ASSERT_TRUE(player_.IsRunning());
  // Frames of 50 ms: frame n of the movie from n x 100 ms on.
  for (u32 n = 0; n < 5; ++n) {
    ASSERT_EQ(Frame(n ? 50 : 0), hr::Ok);
    EXPECT_EQ(Shown(), static_cast<int>(n / 2)) << n;
  }
  // 200 ms; suspended there, nothing plays or draws.
  player_.Suspend();
  EXPECT_FALSE(player_.IsRunning());
  EXPECT_TRUE(player_.IsOpen());
  EXPECT_EQ(Frame(0), hr::False);
  EXPECT_EQ(Shown(), -1);
  ASSERT_EQ(player_.Resume(), hr::Ok);
  EXPECT_TRUE(player_.IsRunning());
  ASSERT_EQ(Frame(0), hr::Ok);
  EXPECT_EQ(Shown(), 2);
  EXPECT_EQ(player_.CurrentPosition(), 200000);
  for (u32 n = 5; n < 12; ++n) {
    ASSERT_EQ(Frame(50), hr::Ok);
    EXPECT_EQ(Shown(), static_cast<int>(n / 2)) << n;
    EXPECT_FALSE(player_.IsComplete()) << n;
  }
  ASSERT_EQ(Frame(50), hr::Ok);
  EXPECT_TRUE(player_.IsComplete());
  EXPECT_EQ(Shown(), 5);  // the last picture stays until the player stops
  // The sound went on from where it was suspended, at the volume set.
  i32 gain = 0, right = 0;
  au::SoftMixer::ComputeGains(kVolume, 0, &gain, &right);
  ASSERT_LT(gain, 32768);
  const std::vector<i16> heard = sink_->TakeRecording();
  ASSERT_GE(heard.size(), size_t{2 * 26460});
  for (u32 i = 0; i < heard.size() / 2; ++i) {
    const i16 want = i < 26460 ? static_cast<i16>((lwfix::FixtureToneSample(m, i) * gain) >> 15) : 0;
    ASSERT_EQ(heard[i * 2], want) << i;
    ASSERT_EQ(heard[i * 2 + 1], want) << i;
  }
  EXPECT_EQ(player_.Stop(), hr::Ok);
  EXPECT_EQ(Frame(50), hr::False);
}

TEST_F(DShowRenderPlay, WithoutSoundItRunsOnTheFrameClockAndResumesWithoutVolume) {
  // A movie with sound opened without it, and a movie that has none.
  FixtureMovie silent;
  silent.frames = 4;
  const struct {
    const char16_t* name;
    FixtureMovie movie;
    bool withAudio;
  } rows[] = {{u"mv\\mv0001.bin", ToneMovie(), false}, {u"mv\\mv0002.bin", silent, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.withAudio);
    const std::u16string path = WriteMovie(r.name, r.movie);
    lwtest::TraceCapture trace;
    ASSERT_EQ(player_.Open(path.c_str(), r.withAudio), hr::Ok);
    EXPECT_TRUE(trace.Has(u"audio interface not found."));
    EXPECT_FALSE(player_.HasAudio());
    EXPECT_EQ(player_.SetVolume(kVolume), hr::False);
    ASSERT_EQ(player_.Play(), hr::Ok);
    // Only the frame's time drives it.
    for (u32 ms : {0u, 150u, 100u}) ASSERT_EQ(Frame(ms), hr::Ok);
    EXPECT_EQ(Shown(), 2);
    player_.Suspend();
    ASSERT_EQ(player_.Resume(), hr::Ok);
    EXPECT_FALSE(player_.HasAudio());
    ASSERT_EQ(Frame(0), hr::Ok);
    EXPECT_EQ(Shown(), 2);
    ASSERT_EQ(Frame(100), hr::Ok);
    EXPECT_EQ(Shown(), 3);
    EXPECT_FALSE(player_.IsComplete());
    ASSERT_EQ(Frame(r.movie.frames * 100), hr::Ok);
    EXPECT_EQ(player_.IsComplete(), true);
  }
}

TEST_F(DShowRenderPlay, OpeningAnotherFileClosesTheFirstAndACutFileEnds) {
  FixtureMovie m = ToneMovie();
  m.frames = 12;
  m.picture = lwfix::MoviePicture::Mpeg4;
  const std::u16string whole = WriteMovie(u"mv\\mv0001.bin", m);
  std::vector<u8> bytes;
  ASSERT_TRUE(lwfix::EncodeFixtureMovie(m, &bytes));
  bytes.resize(bytes.size() * 2 / 3);
  ASSERT_TRUE(dir_.WriteFile(u"mv\\mv0002.bin", bytes));
  ASSERT_EQ(player_.Open(whole.c_str(), true), hr::Ok);
  ASSERT_EQ(player_.Play(), hr::Ok);
  ASSERT_EQ(Frame(300), hr::Ok);
  // The second open stops and closes the first movie: the new one starts
  // stopped at its beginning.
  ASSERT_EQ(player_.Open((dir_ / u"mv/mv0002.bin").c_str(), true), hr::Ok);
  EXPECT_FALSE(player_.IsRunning());
  EXPECT_EQ(player_.CurrentPosition(), 0);
  ASSERT_EQ(player_.Play(), hr::Ok);
  // The cut movie ends as finished well before its 1.2 seconds would.
  u32 frames = 0;
  while (!player_.IsComplete() && frames < 40) {
    ASSERT_TRUE(Succeeded(Frame(50)));
    ++frames;
  }
  EXPECT_TRUE(player_.IsComplete());
  EXPECT_LT(frames, 24u);
}

#endif

}  // namespace
