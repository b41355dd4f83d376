// The window movie task and the player hooks on files no movie library
// opens: the movie is announced and skipped, the task ends, and the hooks
// leave a closed or missing player alone.
#include "Common/Tasks/MovieTask.h"

#include <gtest/gtest.h>

#include "Common/TaskSystem/TaskFixture.h"
#include "Common/Tasks/Movie2Task.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/InputPlus.h"
#include "Lib/user/DShowRender.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Format.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/ui/MessageBox.h"

namespace {

std::vector<std::u16string>& Boxes() {
  static std::vector<std::u16string> boxes;
  return boxes;
}

class WindowMovieTask : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    controller.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir_.Path().c_str());
    ASSERT_TRUE(dir_.WriteFile(u"mv\\mv0003.bin", std::string_view("movie")));
    Boxes().clear();
    SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
      Boxes().push_back(r.text);
      return plat::ui::UnattendedAnswer(r.type);
    });
    g_InputPlus.ClearFrame();
  }
  void TearDown() override {
    controller.ReleaseAll();
    CloseMoviePlayer();
    g_InputPlus.ClearFrame();
    SetMessageBoxHandler(nullptr);
    SetDataRoot(oldRoot_.c_str());
    TaskSystemTest::TearDown();
  }
  // Runs the frames until the new task has made its first move (a task
  // attached in a frame moves from the next one on).
  void FirstMove() {
    for (u32 n = 0; n < 3 && cell_ && cell_->MainProc() == &MovieStart; ++n) ASSERT_TRUE(Frame());
    ASSERT_TRUE(!cell_ || cell_->MainProc() != &MovieStart);
  }
  // Runs frames until the movie task is gone; the number of frames it took.
  u32 FramesUntilEnded(u32 limit) {
    for (u32 n = 1; n <= limit; ++n) {
      EXPECT_TRUE(Frame());
      if (!cell_) return n;
    }
    return 0;
  }

  lwfix::TempDir dir_;
  std::u16string oldRoot_;
  CTaskInfo* cell_ = nullptr;
};

TEST_F(WindowMovieTask, AMovieThatDoesNotOpenIsAnnouncedAndSkipped) {
  // Without a player every hook does nothing.
  EXPECT_FALSE(IsMoviePlaying());
  RestartMoviePlayer();
  StopMoviePlayer();
  PauseMoviePlayer();
  ResumeMoviePlayer();
  CloseMoviePlayer();
  EXPECT_EQ(CurrentMoviePlayer(), nullptr);
  struct Row {
    u32 number;
    const char16_t* traced;  // what the failed open leaves in the trace
    const char16_t* fault;   // what the box says ails the file
  } rows[] = {{3, u"mv0003.bin",
               // Bytes no library plays; a build without a decoder plays no movie at all.
               plat::movie::HaveMovieDecoder() ? u"ファイルが壊れています。" : u"この環境ではムービーを再生できません。"},
              {4, u"0x80070002", u"ファイルが見つかりません。"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    ForgetDataFaults();
    Boxes().clear();
    trace.Clear();
    ASSERT_EQ(CreateMovieTask(&cell_, nullptr, r.number, true), hr::Ok);
    CTaskInfo* task = cell_;
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(task->IsVisible());
    EXPECT_EQ(task->MainProc(), &MovieStart);
    CTWork_Movie* work = nullptr;
    ASSERT_EQ(GetMovieWork(task, &work), hr::Ok);
    EXPECT_EQ(work->number, r.number);
    EXPECT_TRUE(Boxes().empty()) << "the movie opens in the task's first move";
    FirstMove();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], std::u16string(kMovieOpenFailedText) + u"\n\n" + dir_.Path() +
                              plat::FormatString(u"mv/mv%04u.bin\n%s", r.number, r.fault));
    EXPECT_TRUE(trace.Has(r.traced));
    // Until the task finishes, the player it made is current but closed:
    // the hooks leave it as it is.
    CDShowRender* player = CurrentMoviePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->VideoRect().Width(), 1280);
    EXPECT_EQ(player->VideoRect().Height(), 720);
    RestartMoviePlayer();
    StopMoviePlayer();
    PauseMoviePlayer();
    EXPECT_EQ(CurrentMoviePlayer(), player);
    ResumeMoviePlayer();
    EXPECT_FALSE(player->IsOpen());
    EXPECT_FALSE(IsMoviePlaying());
    EXPECT_EQ(FramesUntilEnded(3), 1u);
    EXPECT_EQ(CurrentMoviePlayer(), nullptr);
    EXPECT_EQ(Boxes().size(), 1u);
  }
}

TEST_F(WindowMovieTask, ARunningMovieEndsBySkipOrWhenNothingIsLeftToPlay) {
  // The running step over the closed player the failed open leaves behind:
  // a skip takes one frame more than the end of the movie.
  struct Row {
    const char* what;
    bool skippable;
    bool press;
    bool closeFirst;
    u32 frames;
  } rows[] = {
      {"skipped", true, true, false, 3},
      {"not skippable", false, true, false, 2},
      {"played out", true, false, false, 2},
      {"player closed from outside", false, false, true, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(CreateMovieTask(&cell_, nullptr, 3, r.skippable), hr::Ok);
    FirstMove();
    ASSERT_NE(CurrentMoviePlayer(), nullptr);
    cell_->SetMainProc(&MovieRunning, nullptr);
    if (r.closeFirst) CloseMoviePlayer();
    if (r.press) g_InputPlus.AddActionBits(0, 0, 0, 0, 0x80, 0, 0, 0);
    ASSERT_TRUE(Frame());
    g_InputPlus.ClearFrame();
    EXPECT_EQ(cell_ ? cell_->MainProc() : nullptr, r.frames == 3 ? &MovieSkipped : &MovieFinish);
    EXPECT_EQ(FramesUntilEnded(3), r.frames - 1);
    EXPECT_EQ(CurrentMoviePlayer(), nullptr);
  }
}

TEST_F(WindowMovieTask, EndingTheTaskEarlyClosesThePlayer) {
  ASSERT_EQ(CreateMovieTask(&cell_, nullptr, 3, false), hr::Ok);
  CTaskInfo* task = cell_;
  // A second creation in the same cell restarts that task with the new movie.
  ASSERT_EQ(CreateMovieTask(&cell_, nullptr, 5, true), hr::Ok);
  EXPECT_EQ(cell_, task);
  CTWork_Movie* work = nullptr;
  ASSERT_EQ(GetMovieWork(task, &work), hr::Ok);
  EXPECT_EQ(work->number, 5u);
  EXPECT_TRUE(work->skippable);
  FirstMove();
  ASSERT_NE(CurrentMoviePlayer(), nullptr);
  TaskKill(task);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(CurrentMoviePlayer(), nullptr);
  EXPECT_EQ(CreateMovieTask(nullptr, nullptr, 1, false), hr::InvalidArg);
}

}  // namespace
