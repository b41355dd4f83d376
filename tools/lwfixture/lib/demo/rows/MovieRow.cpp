// The "Movie playback" row of the demo data: mv/mv0001.dat at the data root,
// four seconds of the title music over a slow pan across the lantern-lit room,
// encoded as MPEG-4 with 16-bit PCM in a Matroska file by the fixture
// writer. The game's movie object scales it to the screen.
#include <algorithm>

#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoPictures.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/demo/DemoSounds.h"
#include "lwfixture/lib/movie/MovieWriter.h"

namespace lwfix {

namespace {

constexpr u32 kMovieWidth = 640, kMovieHeight = 360;
constexpr u32 kMovieFps = 15, kMovieSeconds = 4;

// Frame i shows a window of the room's picture (at half size), moving right.
void PaintPan(u32 index, u32* pixels, u32 width, u32 height, void* context) {
  const Canvas& street = *static_cast<const Canvas*>(context);
  const u32 span = street.Width() / 2 - width;
  const u32 left = span * index / (kMovieFps * kMovieSeconds);
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      const u32 sx = std::min((left + x) * 2 + 1, street.Width() - 1);
      const u32 sy = std::min(y * street.Height() / height, street.Height() - 1);
      const Rgba c = street.At(sx, sy);
      pixels[y * width + x] = 0xFF000000u | u32{c.r} << 16 | u32{c.g} << 8 | c.b;
    }
}

}  // namespace

RowStatus WriteMovieRow(DemoTree& tree) {
  Canvas street = demo::PaintInterior();
  std::string error;
  FixtureMovie m;
  m.width = kMovieWidth;
  m.height = kMovieHeight;
  m.fps = kMovieFps;
  m.frames = kMovieFps * kMovieSeconds;
  m.picture = MoviePicture::Mpeg4;
  m.paint = &PaintPan;
  m.paintContext = &street;
  const demo::DemoSound music = demo::MakeMusic(0);
  m.sampleRate = demo::kSoundRate;
  m.channels = 1;
  const size_t length = size_t{demo::kSoundRate} * kMovieSeconds;
  for (size_t i = 0; i < length && !music.pcm.empty(); ++i) m.samples.push_back(music.pcm[i % music.pcm.size()]);
  std::vector<u8> bytes;
  if (!EncodeFixtureMovie(m, &bytes, &error)) {
    tree.Fail("mv/mv0001.dat", error);
    return RowStatus::Failed;
  }
  tree.AddFile("mv/mv0001.dat", std::move(bytes));
  return RowStatus::Written;
}

}  // namespace lwfix
