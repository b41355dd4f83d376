// The "Movie playback" row of the demo data: mv/mv0001.dat at the data root,
// four seconds of the title music over a slow pan across the lantern-lit room,
// encoded as MPEG-4 with 16-bit PCM in a Matroska file by the fixture
// writer. The game's movie object scales it to the screen.
#include <algorithm>

#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoMovie.h"
#include "lwfixture/lib/demo/DemoPictures.h"
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/demo/DemoSounds.h"
#include "lwfixture/lib/movie/MovieWriter.h"

namespace lwfix {

void demo::PaintMoviePan(u32 index, u32* pixels, u32 width, u32 height, void* context) {
  const Canvas& room = *static_cast<const Canvas*>(context);
  // A window of the room at two thirds of its size (3 room pixels to 2 of
  // the movie), moving from its left edge to its right over the movie.
  const u32 spanX = room.Width() > width * 3 / 2 ? room.Width() - width * 3 / 2 : 0;
  const u32 top = room.Height() > height * 3 / 2 ? (room.Height() - height * 3 / 2) / 2 : 0;
  const u32 last = kMovieFps * kMovieSeconds - 1;
  const u32 left = spanX * std::min(index, last) / last;
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      const u32 sx = std::min(left + x * 3 / 2, room.Width() - 1);
      const u32 sy = std::min(top + y * 3 / 2, room.Height() - 1);
      const Rgba c = room.At(sx, sy);
      pixels[y * width + x] = 0xFF000000u | u32{c.r} << 16 | u32{c.g} << 8 | c.b;
    }
}

RowStatus WriteMovieRow(DemoTree& tree) {
  Canvas room = demo::PaintInterior();
  std::string error;
  FixtureMovie m;
  m.width = demo::kMovieWidth;
  m.height = demo::kMovieHeight;
  m.fps = demo::kMovieFps;
  m.frames = demo::kMovieFps * demo::kMovieSeconds;
  m.picture = MoviePicture::Mpeg4;
  m.paint = &demo::PaintMoviePan;
  m.paintContext = &room;
  const demo::DemoSound music = demo::MakeMusic(0);
  m.sampleRate = demo::kSoundRate;
  m.channels = 1;
  const size_t length = size_t{demo::kSoundRate} * demo::kMovieSeconds;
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
