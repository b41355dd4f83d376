// The scripted movie plug-in that the movie tasks' tests play with.
#include <gtest/gtest.h>

#include "ScriptedMovie.h"

namespace {

using lwtest::ScriptedMovie;

TEST(ScriptedMovieTest, PlaysItsFramesAndEnds) {
  SetDsMovieFactory(&ScriptedMovie::Create);
  // Script, counts and step are statics shared by all scripted movies, so whatever an earlier test
  // left in them is cleared before the factory makes a movie.
  ScriptedMovie::Calls() = {};
  ScriptedMovie::NextScript() = {};
  ScriptedMovie::StepMs() = 50;
  IDsMovie* movie = nullptr;
  ASSERT_EQ(CreateDsMovieObject(&movie), hr::Ok);
  auto* scripted = static_cast<ScriptedMovie*>(movie);
  ASSERT_EQ(movie->Open(nullptr, 0, u"mv0001.dat", 1, false), hr::Ok);
  movie->SetVolume(-1200);
  ASSERT_EQ(movie->Play(), hr::Ok);
  u32 frames = 0;
  // The cap ends the loop if the movie never reports its end.
  while (!movie->IsFinished() && frames < 100) {
    movie->Update();
    ++frames;
  }
  EXPECT_EQ(frames, 8u);  // 4 frames of 100 ms at 50 ms per update
  // The elapsed time is now 400 ms, which would be frame 4; CurrentFrame holds it at the last one,
  // 3.
  EXPECT_EQ(scripted->CurrentColor(), ScriptedMovie::FrameColor(3));
  EXPECT_EQ(scripted->Volume(), -1200);
  movie->Stop();
  movie->Destroy();
  EXPECT_EQ(ScriptedMovie::Calls().destroy, 1u);

  // The movie copies the script when it is made, so this must be set before the create call.
  ScriptedMovie::NextScript().openResult = hr::NotImpl;
  ASSERT_EQ(CreateDsMovieObject(&movie), hr::Ok);
  EXPECT_EQ(movie->Open(nullptr, 0, u"mv0002.dat", 1, true), hr::NotImpl);
  movie->Destroy();
  ScriptedMovie::StepMs() = 16;
  SetDsMovieFactory(nullptr);
}

TEST(ScriptedMovieTest, LoopingNeverFinishes) {
  SetDsMovieFactory(&ScriptedMovie::Create);
  ScriptedMovie::NextScript() = {};
  IDsMovie* movie = nullptr;
  ASSERT_EQ(CreateDsMovieObject(&movie), hr::Ok);
  ASSERT_EQ(movie->Open(nullptr, 0, u"mv0003.dat", 1, true), hr::Ok);
  movie->Play();
  // 200 updates of 16 ms make 3200 ms, eight times the movie's 400 ms.
  for (int i = 0; i < 200; ++i) movie->Update();
  EXPECT_FALSE(movie->IsFinished());
  movie->Destroy();
  SetDsMovieFactory(nullptr);
}

}  // namespace
