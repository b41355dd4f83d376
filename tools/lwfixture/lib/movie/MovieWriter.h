#pragma once
// Fixture movies, encoded at test time by libavcodec's own encoders into a
// common container: numbered frames (frame i in colour FixtureMovieColor(i),
// or painted by a callback) and an optional sine tone, or sound given as
// samples. The lossless picture codec keeps every colour exact, so a test
// can name the colour each frame decodes to.
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

enum class MoviePicture {
  Lossless,  // FFV1, 32-bit BGR: colours decode exactly
  Mpeg4,     // MPEG-4 part 2 over YUV 4:2:0, as played movies usually are
};

struct FixtureMovie {
  u32 width = 64, height = 36;
  u32 frames = 6;
  u32 fps = 10;
  MoviePicture picture = MoviePicture::Lossless;
  // Paints frame `index` as 0xAARRGGBB pixels, `width` a row; null: solid
  // FixtureMovieColor(index).
  void (*paint)(u32 index, u32* pixels, u32 width, u32 height, void* context) = nullptr;
  void* paintContext = nullptr;
  // Frame i's time in 1/fps steps (empty: i), for timestamps as a damaged
  // file may hold them (the same time twice, going back).
  std::vector<i64> pictureTimes;
  // Sound: a tone of `toneHz` (0: none) at `amplitude` for the movie's
  // length, or the given interleaved samples when not empty.
  u32 toneHz = 0;
  i16 amplitude = 8000;
  u32 sampleRate = 44100;
  u16 channels = 2;
  std::vector<i16> samples;
  // "matroska", "avi", "mp4", "nut", ...
  std::string container = "matroska";
};

u32 FixtureMovieColor(u32 index);
// The movie's bytes; false with `error` set when the libraries refuse.
bool EncodeFixtureMovie(const FixtureMovie& movie, std::vector<u8>* out, std::string* error = nullptr);
// Sample `i` of channel 0 of the fixture's tone.
i16 FixtureToneSample(const FixtureMovie& movie, u64 i);

}  // namespace lwfix
