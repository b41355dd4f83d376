// The demo's movie read back as the game reads it: mv/mv0001.dat below the
// data root decodes to the room's pan at its size, frame by frame for four
// seconds, with the title music as its sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoMovie.h"
#include "lwfixture/lib/demo/DemoPictures.h"
#include "lwfixture/lib/demo/DemoSounds.h"
#include "platform/base/Text.h"
#include "platform/movie/MovieDecoder.h"

#if LW_HAVE_FFMPEG

namespace {

namespace mv = plat::movie;
namespace demo = lwfix::demo;

// Mean difference per colour channel between two 0xAARRGGBB pictures.
double MeanDifference(const std::vector<u32>& a, const std::vector<u32>& b) {
  u64 sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) sum += static_cast<u64>(std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
  return static_cast<double>(sum) / (3.0 * static_cast<double>(a.size()));
}

TEST(DemoMovieTest, TheMovieDecodesToThePanAtItsSizeAndLengthWithTheMusic) {
  ASSERT_TRUE(std::filesystem::is_directory(LW_DEMO_DATA_DIR)) << "the build writes " << LW_DEMO_DATA_DIR;
  const std::u16string oldRoot = GetDataRoot();
  const std::u16string root = plat::Utf8ToUtf16(LW_DEMO_DATA_DIR);
  SetDataRoot(root.c_str());
  plat::FileHandle file = plat::kInvalidFile;
  const bool opened = Succeeded(OpenDataFile(root + u"mv/mv0001.dat", &file));
  SetDataRoot(oldRoot.c_str());
  ASSERT_TRUE(opened);
  mv::SetMovieStepMode(true);
  std::unique_ptr<mv::MovieDecoder> decoder;
  std::string reason;
  ASSERT_EQ(mv::OpenMovieDecoder(mv::MakeFileSource(file), {}, &decoder, &reason), hr::Ok) << reason;
  mv::SetMovieStepMode(false);
  const mv::MovieInfo& info = decoder->Info();
  EXPECT_EQ(info.width, demo::kMovieWidth);
  EXPECT_EQ(info.height, demo::kMovieHeight);
  EXPECT_EQ(info.durationUs, i64{demo::kMovieSeconds} * 1000000);
  ASSERT_TRUE(info.hasAudio);
  EXPECT_EQ(info.sampleRate, demo::kSoundRate);

  // Every frame in its turn, each close to the pan it was painted from (the
  // codec is lossy).
  const lwfix::Canvas room = demo::PaintInterior();
  const u32 w = info.width, h = info.height, frames = demo::kMovieFps * demo::kMovieSeconds;
  std::vector<u32> got(size_t{w} * h), want(got.size()), first(got.size());
  // The pan moves: its first and last frames show different places.
  demo::PaintMoviePan(0, first.data(), w, h, const_cast<lwfix::Canvas*>(&room));
  demo::PaintMoviePan(frames - 1, want.data(), w, h, const_cast<lwfix::Canvas*>(&room));
  EXPECT_GT(MeanDifference(first, want), 6.0);
  const i64 frameUs = 1000000 / demo::kMovieFps;
  for (u32 i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    decoder->AdvanceVideo(i * frameUs + frameUs / 2);
    // Matroska keeps times in milliseconds.
    ASSERT_NEAR(decoder->PictureTime(), i64{i} * 1000000 / demo::kMovieFps, 1000);
    if (i % 20 != 0 && i != frames - 1) continue;
    ASSERT_TRUE(decoder->ConvertPicture(reinterpret_cast<u8*>(got.data()), w * 4, w, h, mv::PixelLayout::Bgra8888));
    demo::PaintMoviePan(i, want.data(), w, h, const_cast<lwfix::Canvas*>(&room));
    EXPECT_LT(MeanDifference(got, want), 6.0);
  }

  // The sound is the music's first four seconds on both channels, at one
  // gain, then silence.
  const demo::DemoSound music = demo::MakeMusic(0);
  const u32 length = demo::kSoundRate * demo::kMovieSeconds;
  std::vector<i16> sound(size_t{length + 100} * 2);
  ASSERT_EQ(decoder->ReadAudio(0, sound.data(), length + 100), length + 100);
  size_t loudest = 0;
  for (u32 i = 0; i < length; ++i)
    if (std::abs(music.pcm[i % music.pcm.size()]) > std::abs(music.pcm[loudest % music.pcm.size()])) loudest = i;
  const double gain = double(sound[loudest * 2]) / music.pcm[loudest % music.pcm.size()];
  EXPECT_GT(gain, 0.5);
  for (u32 i = 0; i < length + 100; ++i) {
    const double want = i < length ? music.pcm[i % music.pcm.size()] * gain : 0;
    ASSERT_NEAR(sound[i * 2], want, 2.0) << i;
    ASSERT_EQ(sound[i * 2 + 1], sound[i * 2]) << i;
  }
  // Both end together.
  EXPECT_FALSE(decoder->AdvanceVideo(i64{demo::kMovieSeconds} * 1000000 + 500000));
  EXPECT_FALSE(decoder->IsFinishedAt(i64{demo::kMovieSeconds} * 1000000 - 1));
  EXPECT_TRUE(decoder->IsFinishedAt(i64{demo::kMovieSeconds} * 1000000));
  EXPECT_EQ(decoder->ErrorCount(), 0u);
}

}  // namespace

#endif
