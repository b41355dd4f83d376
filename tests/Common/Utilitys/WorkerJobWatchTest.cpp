#include "Common/Utilitys/WorkerJobWatch.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/ExitError.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/JobWait.h"
#include "Lib/app/ThreadWorker.h"
#include "platform/base/Text.h"

namespace {

// A read on the worker that fails on a missing file, its fault made where it failed.
class MissingFileJob : public IThreadJob {
 public:
  explicit MissingFileJob(std::u16string file) : file_(std::move(file)) {}
  u32 Run(IThreadJobHandlerInterface* entry) override {
    entry->SetFailure(DataFailure(file_, DataFaultKind::Missing, hr::FileNotFound));
    return kJobFailed;
  }

 private:
  std::u16string file_;
};

class WorkerJobWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFatalErrorState();
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  }
  void TearDown() override {
    g_ThreadWorker.Stop();
    ResetFatalErrorState();
  }
};

// A reader sees its job end in one frame and takes the failure in a later
// one: the fatal error still names the file the job failed on, and only that
// file, though the frame that takes it lived through another with the same
// code.
TEST_F(WorkerJobWatchTest, AFailureTakenFramesAfterItsJobEndedNamesItsFile) {
  CWorkerJobWatch watch;
  watch.Begin(u"lost");
  u32 id = 0;
  ASSERT_EQ(g_ThreadWorker.AddJob(&id, new MissingFileJob(u"/data/fm/bg.wag"), 0), twr::kOk);
  watch.Watch(id);
  {
    lwtest::WaitWatch bound("the job's end");
    ASSERT_EQ(g_ThreadWorker.WaitJob(id), twr::kOk);
  }
  ASSERT_TRUE(watch.Done());  // the frame that sees it end
  EXPECT_EQ(watch.Outcome(), hr::FileNotFound);
  // A frame later, the one that takes the failure, having lived through another file.
  (void)DataFailure(u"/data/bg0000.wag", DataFaultKind::Missing, hr::FileNotFound);
  const Result h = watch.Finish();
  EXPECT_EQ(h.Code(), hr::FileNotFound);
  ReportFatalError(LW_HERE, h);
  const std::u16string text = ExitDialogText();
  EXPECT_NE(text.find(u"【ファイル】\n/data/fm/bg.wag\nファイルが見つかりません。"), std::u16string::npos)
      << plat::Utf16ToUtf8(text);
  EXPECT_EQ(text.find(u"bg0000.wag"), std::u16string::npos) << plat::Utf16ToUtf8(text);
}

}  // namespace
