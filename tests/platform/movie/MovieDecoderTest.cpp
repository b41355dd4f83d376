// The movie decoder on fixture movies made by the fixture writer: the
// picture due at a time, the sound at a timeline position, the end, loops
// and seeks, every pixel layout, and files that are damaged, cut, or name
// other files.
#include "platform/movie/MovieDecoder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "lwfixture/lib/FreshProcess.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/movie/MovieWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

#if LW_HAVE_FFMPEG

namespace {

namespace mv = plat::movie;
using lwfix::FixtureMovie;
using lwfix::FixtureMovieColor;

constexpr HRESULT kNotAMovie = static_cast<HRESULT>(0x8007000Du);

FixtureMovie ToneMovie() {
  FixtureMovie m;
  m.toneHz = 440;
  return m;
}

std::vector<u8> Encode(const FixtureMovie& m) {
  std::vector<u8> bytes;
  std::string error;
  EXPECT_TRUE(lwfix::EncodeFixtureMovie(m, &bytes, &error)) << error;
  return bytes;
}

class MovieDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { mv::SetMovieStepMode(true); }
  void TearDown() override { mv::SetMovieStepMode(false); }

  HRESULT Open(const std::vector<u8>& bytes, bool loop = false, std::string* reason = nullptr) {
    mv::DecoderOptions o;
    o.loop = loop;
    return mv::OpenMovieDecoder(mv::MakeMemorySource(bytes.data(), bytes.size()), o, &decoder_, reason);
  }
  // The picture due at `ms`, converted at the movie's size: its colour at
  // the middle (all pixels are checked to be that colour when `solid`).
  u32 ColorAt(i64 ms, bool solid = true) {
    decoder_->AdvanceVideo(ms * 1000);
    const u32 w = decoder_->Info().width, h = decoder_->Info().height;
    std::vector<u32> pixels(size_t{w} * h);
    EXPECT_TRUE(decoder_->ConvertPicture(reinterpret_cast<u8*>(pixels.data()), w * 4, w, h,
                                         mv::PixelLayout::Bgra8888));
    if (solid) {
      for (u32 p : pixels) EXPECT_EQ(p, pixels[0]);
    }
    return pixels[pixels.size() / 2 + w / 2];
  }

  std::unique_ptr<mv::MovieDecoder> decoder_;
};

TEST_F(MovieDecoderTest, EachPictureIsShownFromItsTimeAndTheSoundIsTheTone) {
  const FixtureMovie m = ToneMovie();
  const std::vector<u8> bytes = Encode(m);
  ASSERT_EQ(Open(bytes), hr::Ok);
  const mv::MovieInfo& info = decoder_->Info();
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 36u);
  EXPECT_TRUE(info.hasAudio);
  EXPECT_EQ(info.sampleRate, 44100u);
  // Frame n is due from n x 100 ms on.
  const struct {
    i64 ms;
    u32 frame;
  } rows[] = {{0, 0}, {99, 0}, {100, 1}, {250, 2}, {420, 4}, {599, 5}, {5000, 5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    EXPECT_EQ(ColorAt(r.ms), FixtureMovieColor(r.frame));
    EXPECT_EQ(decoder_->PictureTime(), i64{r.frame} * 100000);
  }
  // The sound: the tone's samples on both channels, then silence.
  std::vector<i16> sound(44100 * 2);
  ASSERT_EQ(decoder_->ReadAudio(0, sound.data(), 44100), 44100u);
  for (u32 i = 0; i < 44100; ++i) {
    const i16 want = i < 26460 ? lwfix::FixtureToneSample(m, i) : 0;
    ASSERT_EQ(sound[i * 2], want) << i;
    ASSERT_EQ(sound[i * 2 + 1], want) << i;
  }
  EXPECT_FALSE(decoder_->IsFinishedAt(599999));
  EXPECT_TRUE(decoder_->IsFinishedAt(600000));
  EXPECT_EQ(decoder_->ErrorCount(), 0u);
}

TEST_F(MovieDecoderTest, SoundReadFromAnyPositionLinesUpWithTheTone) {
  const FixtureMovie m = ToneMovie();
  const std::vector<u8> bytes = Encode(m);
  ASSERT_EQ(Open(bytes), hr::Ok);
  // Reading in odd pieces, and skipping sound nobody asked for, keeps every
  // sample at its place on the timeline.
  std::vector<i16> piece(2 * 777);
  u64 at = 0;
  for (u32 step : {777u, 100u, 5000u, 1u, 3000u}) {
    ASSERT_EQ(decoder_->ReadAudio(at, piece.data(), std::min(step, 777u)), std::min(step, 777u));
    for (u32 i = 0; i < std::min(step, 777u); ++i) ASSERT_EQ(piece[i * 2], lwfix::FixtureToneSample(m, at + i)) << at;
    at += step;
  }
}

TEST_F(MovieDecoderTest, SoundReadFarAheadLeavesTheLaterPicturesUndecodedUntilTheirTurn) {
  FixtureMovie m = ToneMovie();
  m.frames = 40;  // 4 s
  const std::vector<u8> bytes = Encode(m);
  ASSERT_EQ(Open(bytes), hr::Ok);
  // Three seconds of sound before any picture is taken: the worker reads
  // past thirty pictures' packets to get it, and decodes no more of them
  // than the picture queue holds.
  std::vector<i16> sound(size_t{2} * 132300);
  ASSERT_EQ(decoder_->ReadAudio(0, sound.data(), 132300), 132300u);
  for (u32 i = 0; i < 132300; i += 997) ASSERT_EQ(sound[i * 2], lwfix::FixtureToneSample(m, i)) << i;
  EXPECT_LE(decoder_->MostPicturesQueued(), 6u);
  // The pictures held back come in their order at their times.
  const struct {
    i64 ms;
    u32 frame;
  } rows[] = {{0, 0}, {1050, 10}, {2550, 25}, {3999, 39}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    EXPECT_EQ(ColorAt(r.ms), FixtureMovieColor(r.frame));
    EXPECT_EQ(decoder_->PictureTime(), i64{r.frame} * 100000);
  }
  EXPECT_LE(decoder_->MostPicturesQueued(), 6u);
  EXPECT_TRUE(decoder_->IsFinishedAt(4000000));
  EXPECT_EQ(decoder_->ErrorCount(), 0u);
}

TEST_F(MovieDecoderTest, ALoopingMovieGoesOnFromItsStartAndNeverFinishes) {
  const FixtureMovie m = ToneMovie();
  const std::vector<u8> bytes = Encode(m);
  ASSERT_EQ(Open(bytes, true), hr::Ok);
  for (u32 pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(ColorAt(pass * 600 + 50), FixtureMovieColor(0));
    EXPECT_EQ(decoder_->PictureTime(), i64{pass} * 600000);
    EXPECT_EQ(ColorAt(pass * 600 + 510), FixtureMovieColor(5));
    std::vector<i16> sound(2 * 100);
    const u64 passStart = u64{pass} * 26460;
    ASSERT_EQ(decoder_->ReadAudio(passStart + 10, sound.data(), 100), 100u);
    for (u32 i = 0; i < 100; ++i) ASSERT_EQ(sound[i * 2], lwfix::FixtureToneSample(m, 10 + i));
    EXPECT_FALSE(decoder_->IsFinishedAt((pass + 1) * 600000));
  }
}

TEST_F(MovieDecoderTest, PicturesWhoseTimesDoNotGrowTakeTheNextPicturesPlace) {
  // Every picture at the same time (the muxers refuse times going back):
  // each picture still
  // comes in its turn, a picture's length (at least a millisecond) after the
  // last, instead of all of them within microseconds.
  {
    FixtureMovie m;
    m.pictureTimes = {0, 0, 0, 0, 0, 0};
    m.container = "nut";
    ASSERT_EQ(Open(Encode(m)), hr::Ok);
    std::vector<u32> seen;
    i64 last = -1;
    for (i64 ms = 0; ms < 1000 && seen.size() < 6; ++ms) {
      const u32 color = ColorAt(ms);
      if (decoder_->PictureTime() == last) continue;
      if (last >= 0) {
        EXPECT_GE(decoder_->PictureTime() - last, 1000);
      }
      last = decoder_->PictureTime();
      seen.push_back(color);
    }
    const std::vector<u32> inTurn = {FixtureMovieColor(0), FixtureMovieColor(1), FixtureMovieColor(2),
                                     FixtureMovieColor(3), FixtureMovieColor(4), FixtureMovieColor(5)};
    EXPECT_EQ(seen, inTurn);
  }
}

TEST_F(MovieDecoderTest, SeekingStartsAgainAtThePictureOfThatTime) {
  const std::vector<u8> bytes = Encode(ToneMovie());
  ASSERT_EQ(Open(bytes), hr::Ok);
  EXPECT_EQ(ColorAt(450), FixtureMovieColor(4));
  ASSERT_EQ(decoder_->SeekTo(300000), hr::Ok);
  EXPECT_EQ(ColorAt(300), FixtureMovieColor(3));
  EXPECT_EQ(ColorAt(599), FixtureMovieColor(5));
  EXPECT_TRUE(decoder_->IsFinishedAt(600000));
}

TEST_F(MovieDecoderTest, CommonContainersAndCodecsPlayByTheirContent) {
  const struct {
    const char* container;
    lwfix::MoviePicture picture;
  } rows[] = {
      {"matroska", lwfix::MoviePicture::Lossless}, {"avi", lwfix::MoviePicture::Lossless},
      {"nut", lwfix::MoviePicture::Lossless},      {"mov", lwfix::MoviePicture::Mpeg4},
      {"avi", lwfix::MoviePicture::Mpeg4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.container);
    FixtureMovie m = ToneMovie();
    m.container = r.container;
    m.picture = r.picture;
    const std::vector<u8> bytes = Encode(m);
    ASSERT_EQ(Open(bytes), hr::Ok);
    for (u32 frame : {0u, 3u}) {
      const u32 got = ColorAt(frame * 100 + 50, false), want = FixtureMovieColor(frame);
      // A lossy codec comes close to the colour.
      const int tolerance = r.picture == lwfix::MoviePicture::Lossless ? 0 : 12;
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance) << frame;
    }
    EXPECT_FALSE(decoder_->IsFinishedAt(599000));
    EXPECT_TRUE(decoder_->IsFinishedAt(600000));
    decoder_.reset();
  }
}

TEST_F(MovieDecoderTest, EveryPixelLayoutGetsTheColourAndAnOpaqueAlpha) {
  FixtureMovie m;
  m.frames = 1;
  m.paint = [](u32, u32* pixels, u32 w, u32 h, void*) { std::fill(pixels, pixels + w * h, 0xFFF08040u); };
  const std::vector<u8> bytes = Encode(m);
  ASSERT_EQ(Open(bytes), hr::Ok);
  decoder_->AdvanceVideo(0);
  const struct {
    mv::PixelLayout layout;
    u32 want;
  } rows[] = {
      {mv::PixelLayout::Bgra8888, 0xFFF08040u},
      {mv::PixelLayout::Rgb565, (0xF0u >> 3) << 11 | (0x80u >> 2) << 5 | 0x40u >> 3},
      {mv::PixelLayout::Argb1555, 0x8000u | (0xF0u >> 3) << 10 | (0x80u >> 3) << 5 | 0x40u >> 3},
      {mv::PixelLayout::Argb4444, 0xF000u | 0xFu << 8 | 0x8u << 4 | 0x4u},
  };
  for (const auto& r : rows) {
    // Converted at another size, into rows longer than the picture.
    std::vector<u8> out(40 * 20 * 4 + 64, 0);
    ASSERT_TRUE(decoder_->ConvertPicture(out.data(), 40 * 4, 30, 20, r.layout));
    for (u32 y : {0u, 19u})
      for (u32 x : {0u, 29u}) {
        u32 got = 0;
        std::memcpy(&got, out.data() + y * 160 + x * (r.layout == mv::PixelLayout::Bgra8888 ? 4 : 2),
                    r.layout == mv::PixelLayout::Bgra8888 ? 4 : 2);
        EXPECT_EQ(got, r.want) << int(r.layout) << " " << x << "," << y;
      }
    // Nothing is written past the asked width.
    EXPECT_EQ(out[30 * 4 + 4], 0);
  }
  u8 small[16];
  EXPECT_FALSE(decoder_->ConvertPicture(small, 2, 4, 1, mv::PixelLayout::Bgra8888));
}

TEST_F(MovieDecoderTest, TheLibrariesAreOpenWhileAMovieIsAndTheirAbsenceSkipsIt) {
  const std::vector<u8> bytes = Encode(ToneMovie());
  // A library the loader refuses: the movie does not open, and the failure
  // names the library; one the system would not map into memory is a want
  // of memory, one not there is a library not found.
  struct Refusal {
    const char* loaderText;
    HRESULT code;
    const char* library;
  } refusals[] = {
      {"libcodec2.so.1.0: failed to map segment from shared object", hr::OutOfMemory, "libcodec2.so.1.0"},
      {"libavcodec.so.59: cannot open shared object file: No such file or directory",
       static_cast<HRESULT>(0x8007007Eu), "libavcodec.so.59"},
  };
  std::string reason;
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.loaderText);
    mv::SimulateMovieLibraryFailure(r.loaderText);
    std::string library = "stale";
    EXPECT_EQ(mv::OpenMovieDecoder(mv::MakeMemorySource(bytes.data(), bytes.size()), {}, &decoder_, &reason, &library),
              r.code);
    EXPECT_EQ(library, r.library);
    EXPECT_NE(reason.find(r.loaderText), std::string::npos) << reason;
    EXPECT_EQ(decoder_, nullptr);
  }
  mv::SimulateMovieLibraryFailure(nullptr);
  EXPECT_TRUE(mv::HaveMovieDecoder());
  std::string library = "stale";
  ASSERT_EQ(mv::OpenMovieDecoder(mv::MakeMemorySource(bytes.data(), bytes.size()), {}, &decoder_, &reason, &library),
            hr::Ok)
      << reason;
  EXPECT_EQ(library, "");
  EXPECT_TRUE(mv::MovieLibrariesLoaded());
  EXPECT_GT(decoder_->Info().width, 0u);
  // They stay while any movie is open, are closed with the last one, and
  // the next movie opens them again and plays.
  std::unique_ptr<mv::MovieDecoder> first = std::move(decoder_);
  ASSERT_EQ(Open(bytes, false, &reason), hr::Ok) << reason;
  first.reset();
  EXPECT_TRUE(mv::MovieLibrariesLoaded());
  EXPECT_EQ(ColorAt(250), FixtureMovieColor(2));
  decoder_.reset();
  EXPECT_FALSE(mv::MovieLibrariesLoaded());
  ASSERT_EQ(Open(bytes, false, &reason), hr::Ok) << reason;
  EXPECT_TRUE(mv::MovieLibrariesLoaded());
  EXPECT_EQ(ColorAt(420), FixtureMovieColor(4));
}

// The unloading thread stops before it closes the libraries until the test
// lets it go, and says which thread it is.
struct UnloadGate {
  std::mutex m;
  std::condition_variable cv;
  bool reached = false, go = false;
  std::thread::id on;
};
UnloadGate* g_gate = nullptr;

void StopAtUnload() {
  UnloadGate& g = *g_gate;
  std::unique_lock<std::mutex> l(g.m);
  g.on = std::this_thread::get_id();
  g.reached = true;
  g.cv.notify_all();
  g.cv.wait(l, [&] { return g.go; });
}

TEST_F(MovieDecoderTest, TheLastMovieClosedLeavesTheUnloadToAThreadOfItsOwn) {
  const std::vector<u8> bytes = Encode(ToneMovie());
  UnloadGate gate;
  g_gate = &gate;
  mv::SetMovieLibraryUnloadObserver(&StopAtUnload);
  std::string reason;
  ASSERT_EQ(Open(bytes, false, &reason), hr::Ok) << reason;
  // Closing the last movie does not unload on the closing thread: the
  // unload waits at the gate while this thread goes on.
  decoder_.reset();
  EXPECT_FALSE(mv::MovieLibrariesLoaded());
  {
    std::unique_lock<std::mutex> l(gate.m);
    gate.cv.wait(l, [&] { return gate.reached; });
    EXPECT_NE(gate.on, std::this_thread::get_id());
  }
  // A movie opened while the libraries are being closed opens them anew and
  // plays on after the close has finished.
  ASSERT_EQ(Open(bytes, false, &reason), hr::Ok) << reason;
  EXPECT_TRUE(mv::MovieLibrariesLoaded());
  {
    std::lock_guard<std::mutex> l(gate.m);
    gate.go = true;
  }
  gate.cv.notify_all();
  mv::WaitForMovieLibraryUnload();
  EXPECT_TRUE(mv::MovieLibrariesLoaded());
  EXPECT_EQ(ColorAt(250), FixtureMovieColor(2));
  EXPECT_EQ(ColorAt(420), FixtureMovieColor(4));
  // Its close hands them over again.
  {
    std::lock_guard<std::mutex> l(gate.m);
    gate.reached = false;
  }
  decoder_.reset();
  mv::WaitForMovieLibraryUnload();
  {
    std::lock_guard<std::mutex> l(gate.m);
    EXPECT_TRUE(gate.reached);
  }
  EXPECT_FALSE(mv::MovieLibrariesLoaded());
  mv::SetMovieLibraryUnloadObserver(nullptr);
  g_gate = nullptr;
}

// Set in the fresh process of the test below, and the movie file it plays.
constexpr const char* kFreshProcess = "LW_TEST_FRESH_MOVIE_PROCESS";
constexpr const char* kFreshMovieFile = "LW_TEST_FRESH_MOVIE_FILE";

bool Mapped(const char* library) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(library) != std::string::npos) return true;
  return false;
}

// In a process that had not loaded FFmpeg's libraries (a fresh one: one
// that wrote a fixture movie keeps them), a movie played and closed, twice,
// gives them back each time, and what they brought along loses no block
// with them: the sanitizer build's leak check at the process's exit finds
// none.
TEST_F(MovieDecoderTest, TheLibrariesGivenBackAfterTheLastMovieLoseNoBlock) {
  std::unique_ptr<lwfix::TempDir> dir;
  if (!std::getenv(kFreshProcess)) {
    dir = std::make_unique<lwfix::TempDir>();
    ASSERT_TRUE(dir->WriteFile(u"tone.mkv", Encode(ToneMovie())));
    setenv(kFreshMovieFile, plat::Utf16ToUtf8(*dir / u"tone.mkv").c_str(), 1);
  }
  if (!lwfix::RunningAlone(kFreshProcess)) {
    unsetenv(kFreshMovieFile);
    return;
  }
  ASSERT_FALSE(Mapped("libavcodec.so")) << "FFmpeg's libraries were loaded before the first movie";
  std::ifstream file(std::getenv(kFreshMovieFile), std::ios::binary);
  const std::vector<u8> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string reason;
    ASSERT_EQ(Open(bytes, false, &reason), hr::Ok) << reason;
    EXPECT_EQ(ColorAt(250), FixtureMovieColor(2));
    decoder_.reset();
    mv::WaitForMovieLibraryUnload();
    EXPECT_FALSE(Mapped("libavcodec.so")) << "the libraries were not given back";
  }
  // The leak check runs at the fresh process's exit, once the unloading
  // thread has ended; a leak fails the process.
}

TEST_F(MovieDecoderTest, BytesThatAreNoMovieAreRefusedWithAReason) {
  const std::string text = "not a movie at all, just words";
  const std::vector<u8> rows[] = {{}, std::vector<u8>(text.begin(), text.end()), std::vector<u8>(4096, 0)};
  for (const std::vector<u8>& bytes : rows) {
    std::string reason;
    EXPECT_EQ(Open(bytes, false, &reason), kNotAMovie);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(decoder_, nullptr);
  }
  // Sound without a picture is no movie either.
  EXPECT_EQ(mv::OpenMovieDecoder(nullptr, {}, &decoder_, nullptr), hr::InvalidArg);
}

// Cut and damaged movies open and end as finished, or are refused; none
// crashes or hangs.
TEST_F(MovieDecoderTest, CutOrDamagedMoviesEndAsFinished) {
  FixtureMovie m = ToneMovie();
  m.frames = 20;
  m.picture = lwfix::MoviePicture::Mpeg4;
  const std::vector<u8> good = Encode(m);
  std::vector<std::vector<u8>> damaged;
  for (size_t cut : {good.size() / 4, good.size() / 2, good.size() * 9 / 10})
    damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
  for (u32 seed = 1; seed <= 6; ++seed) {
    std::vector<u8> b = good;
    for (size_t i = good.size() / 3 + seed * 131; i < b.size(); i += 97 + seed) b[i] ^= static_cast<u8>(0x5A + seed);
    damaged.push_back(b);
  }
  for (size_t k = 0; k < damaged.size(); ++k) {
    SCOPED_TRACE(k);
    for (bool loop : {false, true}) {
      if (Failed(Open(damaged[k], loop))) continue;
      std::vector<i16> sound(2 * 441);
      bool finished = false;
      for (u32 ms = 0; ms <= 10000 && !finished; ms += 10) {
        decoder_->AdvanceVideo(ms * 1000);
        if (decoder_->HasPicture()) {
          std::vector<u32> px(64 * 36);
          decoder_->ConvertPicture(reinterpret_cast<u8*>(px.data()), 256, 64, 36, mv::PixelLayout::Bgra8888);
        }
        if (decoder_->Info().hasAudio) decoder_->ReadAudio(u64{ms} * 441 / 10, sound.data(), 441);
        finished = decoder_->IsFinishedAt(ms * 1000);
      }
      // A looping movie whose damage leaves something to play goes on.
      if (!loop) {
        EXPECT_TRUE(finished);
      }
      decoder_.reset();
    }
  }
}

// A playlist or concatenation list names a real movie beside it: nothing
// but the bytes handed over is read, so it does not open.
TEST_F(MovieDecoderTest, AContainerThatNamesAnotherFileOpensNothingElse) {
  lwfix::TempDir dir;
  const std::vector<u8> movie = Encode(ToneMovie());
  ASSERT_TRUE(dir.WriteFile(u"real.mkv", movie));
  const std::string real = plat::NativePath(dir / u"real.mkv");
  const std::string lists[] = {
      "ffconcat version 1.0\nfile '" + real + "'\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://" + real + "\n#EXT-X-ENDLIST\n",
      "#EXTM3U\n#EXTINF:1.0,\n" + real + "\n",
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    const std::vector<u8> bytes(list.begin(), list.end());
    EXPECT_TRUE(Failed(Open(bytes)));
    EXPECT_EQ(decoder_, nullptr);
  }
}

}  // namespace

#endif
