#include <gtest/gtest.h>

#include "Common/EffectControl/TransitionFixture.h"
#include "Common/Tasks/Movie2Task.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "Common/Utilitys/ScriptedMovie.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"

namespace {

using savetest::SaveEnv;

// Movie tasks under a running task controller, with the game state that
// records the playing movie.
class MovieTask : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir_.Path().c_str());
    ASSERT_TRUE(controller_.Initialize(&input_, &device_));
    SetTaskController(&controller_);
    controller_.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    lwfix::WagSet masks;
    std::vector<u8> grey(64 * 36, 200);
    for (int i = 0; i < 3; ++i) masks.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(64, 36, 0, grey.data())));
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mvmask.wag", lwfix::BuildWag(masks)}}));
    lwtest::ScriptedMovie::Calls() = {};
    lwtest::ScriptedMovie::NextScript() = {};
  }
  void TearDown() override {
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    SetDsMovieFactory(nullptr);
    SetDataRoot(oldRoot_.c_str());
    SaveEnv::TearDown();
  }
  void Frames(u32 n) {
    for (u32 i = 0; i < n; ++i) {
      g_FrameTimer.cappedElapsed = 16;
      ASSERT_TRUE(controller_.RunFrame());
    }
  }

  std::u16string oldRoot_;
  CGraphicsTaskDevice device_;
  lwtest::RecordingInput input_;
  CTaskController controller_;
  CTaskInfo* cell_ = nullptr;
};

TEST_F(MovieTask, TheStandInSkipsTheMovieAndClearsTheWords) {
  ASSERT_EQ(LoadMovieLibrary(dir_.Path().c_str()), hr::Ok);
  State().SetMovie(9, 1);
  lwtest::TraceCapture trace;
  savetest::Boxes().clear();
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 2, true, false), hr::Ok);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text, u"ムービーファイルを開くことができませんでした。スキップします。");
  Frames(2);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(State().GetMovieMode(), 0u);
  EXPECT_EQ(cell_, nullptr);
}

TEST_F(MovieTask, APlayingMovieIsRecordedInASaveAndClearedAtItsEnd) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 3, false, true), hr::Ok);
  EXPECT_EQ(State().GetMovieNumber(), 3u);
  EXPECT_EQ(State().GetMovieMode(), 2u);
  EXPECT_TRUE(game_.IsMovieFlagSet());
  Frames(3);
  EXPECT_EQ(lwtest::ScriptedMovie::Calls().play, 1u);
  EXPECT_GE(lwtest::ScriptedMovie::Calls().update, 2u);
  // A save taken meanwhile holds the movie; a state read from it too.
  CLocalSavePrivateData back;
  ASSERT_EQ(back.Initialize(), hr::Ok);
  ASSERT_EQ(ReadState(back, StateBytes(State())), hr::Ok);
  EXPECT_EQ(back.GetMovieNumber(), 3u);
  EXPECT_EQ(back.GetMovieMode(), 2u);
  // A looping movie runs until it is stopped.
  Frames(60);
  EXPECT_EQ(State().GetMovieNumber(), 3u);
  ASSERT_EQ(StopMovieTask(cell_), hr::Ok);
  Frames(2);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(lwtest::ScriptedMovie::Calls().destroy, 1u);
}

TEST_F(MovieTask, AMovieThatDoesNotLoopEndsByItself) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, true, false), hr::Ok);
  EXPECT_EQ(State().GetMovieMode(), 1u);
  Frames(60);  // four frames of 100 ms at 16 ms a call
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(cell_, nullptr);
  // Without a mask picture for the movie, nothing is made.
  lwtest::TraceCapture trace;
  EXPECT_TRUE(Failed(CreateMovie2Task(&cell_, nullptr, 9, true, false)));
  EXPECT_EQ(cell_, nullptr);
}

// A cell that holds a task of another kind is not a movie that started: the
// call fails and leaves that task alone.
TEST_F(MovieTask, ACellHoldingAnotherKindOfTaskIsRefused) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  CTaskInfo* other = CreateTask(&cell_, u"");
  ASSERT_NE(other, nullptr);
  lwtest::TraceCapture trace;
  EXPECT_TRUE(Failed(CreateMovie2Task(&cell_, nullptr, 3, false, true)));
  EXPECT_EQ(cell_, other);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(lwtest::ScriptedMovie::Calls().play, 0u);
  TaskDelete(other, LW_HERE);
}

}  // namespace
