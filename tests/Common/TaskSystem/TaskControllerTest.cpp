#include "Common/TaskSystem/TaskController.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <thread>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/FaultNotice.h"
#include "Common/HeadlessBoxes.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Common/Utilitys/WagReadAhead.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/Utilitys/WorkerJobWatch.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/File.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/gfx/Device.h"
#include "platform/base/Text.h"

namespace {

using lwtest::Events;
using lwtest::EventsOf;
using lwtest::Names;
using lwtest::WorkOf;

class TaskController : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    Restart();
  }
  // A fresh controller, and no fatal error recorded.
  void Restart() {
    ResetFatalErrorState();
    ASSERT_TRUE(controller.Initialize(&input, &graphics));
    controller.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
  }
  // A fresh controller where one task lives through `lives` in the frame
  // before and in the frame of the failure, ahead of a task that reports
  // what `fails` answers as fatal: the frame of the failure ends the run.
  // Answers what was reported.
  Result FailBesideALivingTask(const std::string& what, const std::function<void()>& lives,
                               const std::function<Result()>& fails) {
    Restart();
    ForgetDataFaults();
    CTaskInfo* living = Make(what + " lives", nullptr, 1, 1);
    CTaskInfo* failing = Make(what + " fails", nullptr, 2, 1);
    EXPECT_TRUE(Frame());
    WorkOf(living)->onMove = [&](CTaskInfo*) {
      lives();
      return TASK_CONTINUE;
    };
    EXPECT_TRUE(Frame());
    Result reported;
    WorkOf(failing)->onMove = [&](CTaskInfo*) {
      reported = fails();
      ReportFatalError(LW_HERE, reported);
      return TASK_ERROR;
    };
    EXPECT_FALSE(Frame());
    return reported;
  }
};

// ---- Order of the passes ------------------------------------------------------------

struct TreeRow {
  const char* name;
  const char* parent;  // "" for a top-level task
  u32 move;
  u32 draw;
  bool visible;
};

TEST_F(TaskController, MovesByMovePriorityWithSubtreesAndDrawsByUnsignedDrawPriority) {
  const TreeRow rows[] = {
      {"A", "", 10, 5, true},
      {"A1", "A", 2, 0xFFFFFFFFu, true},
      {"A2", "A", 1, 1, true},
      {"A2a", "A2", 0, 3, true},
      {"B", "", 10, 0x80000000u, true},
      {"C", "", 5, 2, false},
  };
  for (const TreeRow& r : rows) Make(r.name, *r.parent ? Cell(r.parent) : nullptr, r.move, r.draw, r.visible);

  // The frame of attachment draws the new tasks but does not run them.
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), Names{});
  EXPECT_EQ(controller.MoveNewSkipped(), 6u);
  const Names drawOrder = {"A2", "A2a", "A", "B", "A1"};
  EXPECT_EQ(EventsOf("draw"), drawOrder);

  ASSERT_TRUE(Frame());
  // Equal priorities run in order of attachment; C (5) came last but runs first.
  EXPECT_EQ(EventsOf("move"), (Names{"C", "A", "A2", "A2a", "A1", "B"}));
  EXPECT_EQ(EventsOf("draw"), drawOrder);
  EXPECT_EQ(controller.MoveVisited(), 4u);  // the root and three top-level tasks
  EXPECT_EQ(controller.DrawVisited(), 6u);
  EXPECT_EQ(controller.DrawCalled(), 5u);
  // Every pass starts with the device set-up.
  EXPECT_EQ(std::vector<std::string>(graphics.calls.begin(), graphics.calls.begin() + 4),
            (std::vector<std::string>{"viewport", "states", "projection", "clear"}));
}

TEST_F(TaskController, FrozenTaskIsSkippedButItsChildrenRunAndDraw) {
  CTaskInfo* f = Make("F", nullptr, 1, 1);
  Make("F1", f, 1, 2);
  ASSERT_TRUE(Frame());
  TaskSetFrozen(f, true);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), Names{"F1"});
  EXPECT_EQ(EventsOf("draw"), Names{"F1"});
}

TEST_F(TaskController, TaskAttachedDuringAMainProcedureIsDrawnAtOnceAndRunsFromTheNextFrame) {
  CTaskInfo* maker = Make("Maker", nullptr, 1, 1, false);
  ASSERT_TRUE(Frame());
  WorkOf(maker)->onMove = [this](CTaskInfo* self) {
    Make("Late", nullptr, 0, 0);  // priority 0: lands in front of the maker
    WorkOf(self)->onMove = nullptr;
    return TASK_CONTINUE;
  };
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), Names{"Maker"});
  EXPECT_EQ(EventsOf("draw"), Names{"Late"});
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), (Names{"Late", "Maker"}));
}

// ---- Repeats ------------------------------------------------------------------------------

TEST_F(TaskController, RepeatRunsAtOnceAtMost3000Times) {
  struct Case {
    const char* what;
    int repeats;     // answers TASK_REPEAT this often, then TASK_CONTINUE (-1: always)
    int endAt;       // ends itself at this call (0: never)
    bool freeze;     // freezes instead of ending
    bool frameOk;
    int calls;
    u32 fatal;
  };
  const Case cases[] = {
      {"no repeat", 0, 0, false, true, 1, 0},
      {"2999 repeats", 2999, 0, false, true, 3000, 0},
      {"endless", -1, 0, false, false, 3000, exiterr::General},
      {"ends itself", -1, 3, false, true, 3, 0},
      {"freezes itself", -1, 4, true, true, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    CTaskInfo* t = Make(c.what, nullptr, 1, 1);
    ASSERT_TRUE(Frame());
    WorkOf(t)->onMove = [c](CTaskInfo* self) {
      const int n = WorkOf(self)->moves;
      if (c.endAt && n == c.endAt) c.freeze ? TaskSetFrozen(self, true) : TaskEnd(self);
      return c.repeats < 0 || n <= c.repeats ? TASK_REPEAT : TASK_CONTINUE;
    };
    trace.Clear();
    EXPECT_EQ(Frame(), c.frameOk);
    EXPECT_EQ(static_cast<int>(EventsOf("move").size()), c.calls);
    EXPECT_EQ(GetFatalError().number, c.fatal);
    EXPECT_EQ(trace.Count(u"過剰な繰り返し実行が発生しました。"), c.fatal ? 1u : 0u);
  }
}

TEST_F(TaskController, ProcedureResultsEndTheFrame) {
  struct Case {
    const char* what;
    TaskResult move;
    TaskResult draw;
    u32 fatal;
  };
  const Case cases[] = {
      {"exit", TASK_EXIT, TASK_CONTINUE, 0},
      {"error", TASK_ERROR, TASK_CONTINUE, exiterr::TaskFailed},
      {"odd result", 7, TASK_CONTINUE, exiterr::TaskFailed},
      {"draw fails", TASK_CONTINUE, TASK_ERROR, exiterr::TaskFailed},
      {"draw asks to repeat", TASK_CONTINUE, TASK_REPEAT, exiterr::TaskFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    CTaskInfo* t = Make(c.what, nullptr, 1, 1);
    ASSERT_TRUE(Frame());
    WorkOf(t)->onMove = [c](CTaskInfo*) { return c.move; };
    WorkOf(t)->onDraw = [c](CTaskInfo*) { return c.draw; };
    EXPECT_FALSE(Frame());
    EXPECT_EQ(GetFatalError().number, c.fatal);
  }
}

// The exit dialog names exactly the data file the failure it reports read,
// or none: a file read and lived through before (in the same run of a task,
// a frame before, by another task, told to the player or not), or by a job
// whose own failure has another cause, is never put down to a later failure
// with the same code; a job's failure carries its file across threads, and
// a failure answered under another code keeps its file. (A script command's
// own failure is the same table's case for the script engine, beside it.)
namespace failing {

// A job on the worker that reads the file at `path` (none when empty) and
// fails on it (`failsOnIt`), or lives through it and ends with `otherwise`.
class ReadingJob : public IThreadJob {
 public:
  ReadingJob(std::u16string path, bool failsOnIt, HRESULT otherwise)
      : path_(std::move(path)), failsOnIt_(failsOnIt), otherwise_(otherwise) {}
  u32 Run(IThreadJobHandlerInterface* entry) override {
    CRWFile file;
    const Result r = path_.empty() ? Result(hr::Ok) : OpenDataFile(path_, &file);
    if (failsOnIt_ && Failed(r)) {
      entry->SetFailure(r);
      return kJobFailed;
    }
    if (Failed(otherwise_)) {
      entry->SetDetail(otherwise_);
      return kJobFailed;
    }
    return kJobSucceeded;
  }

 private:
  std::u16string path_;
  bool failsOnIt_;
  HRESULT otherwise_;
};

}  // namespace failing

// Waits for job `id` on the worker and reads its failure on a thread of its
// own, neither the worker nor this one.
Result FailureCollectedOnAnotherThread(u32 id) {
  EXPECT_EQ(g_ThreadWorker.WaitJob(id), twr::kOk);
  Result failure;
  std::thread collector([&] {
    u32 state = 0;
    i32 detail = 0;
    EXPECT_EQ(g_ThreadWorker.GetJobState(id, &state, &detail, &failure), twr::kOk);
  });
  collector.join();
  return failure;
}

TEST_F(TaskController, TheExitDialogNamesExactlyTheFileItsFailureRead) {
  lwfix::TempDir dir;
  const std::u16string missing = dir / u"bg0000.wag";
  const std::u16string other = dir / u"bg0001.wag";
  ASSERT_TRUE(dir.WriteFile(u"broken.wag", {1, 2, 3}));
  const std::u16string broken = dir / u"broken.wag";
  const std::u16string keptRoot(GetDataRoot());
  SetDataRoot(dir.Path().c_str());
  const auto read = [](const std::u16string& path) {
    CRWFile file;
    return OpenDataFile(path, &file);
  };
  const auto runJob = [](failing::ReadingJob* job) {
    CWorkerJobWatch watch;
    watch.Begin(u"lost");
    u32 id = 0;
    EXPECT_EQ(g_ThreadWorker.AddJob(&id, job, 0), twr::kOk);
    watch.Watch(id);
    return watch.Finish();
  };
  constexpr FaultNotice kNotice = {u"読み込めませんでした。", nullptr, mb::IconWarning};
  const struct {
    const char* what;
    std::function<Result()> run;  // one run of the failing task's procedure: the failure it reports
    const std::u16string* named;  // null: none
  } cases[] = {
      {"(a) the run lived through a file, then failed with its code having read none",
       [&] {
         (void)read(missing);
         return Result(hr::FileNotFound);
       },
       nullptr},
      {"the run told the player of the file and went on, then failed with its code",
       [&] {
         TellFaultOnce(kNotice, read(missing));
         return Result(hr::FileNotFound);
       },
       nullptr},
      {"the run failed on the file", [&] { return read(missing); }, &missing},
      {"the run failed on a second file after living through a first", [&] {
         (void)read(missing);
         return read(other);
       },
       &other},
      {"(c) a job lived through the file, then failed for another cause with its code",
       [&] { return runJob(new failing::ReadingJob(missing, false, hr::FileNotFound)); }, nullptr},
      {"(d) a job failed having read nothing, after the run lived through the file",
       [&] {
         (void)read(missing);
         return runJob(new failing::ReadingJob(u"", false, hr::FileNotFound));
       },
       nullptr},
      {"a job failed on the file", [&] { return runJob(new failing::ReadingJob(missing, true, hr::Ok)); },
       &missing},
      {"(e) a job's failure collected on another thread",
       [&] {
         u32 id = 0;
         EXPECT_EQ(g_ThreadWorker.AddJob(&id, new failing::ReadingJob(missing, true, hr::Ok), 0), twr::kOk);
         return FailureCollectedOnAnotherThread(id);
       },
       &missing},
      {"(f) broken data answered as the end of the file",
       [&] {
         CRWFile file;
         EXPECT_TRUE(Succeeded(OpenDataFile(broken, &file)));
         return file.Refused(kHrBrokenData).As(hr::HandleEof);
       },
       &broken},
      {"(f) a file not found answered as a path not found", [&] { return read(missing).As(hr::PathNotFound); },
       &missing},
  };
  lwtest::HeadlessBoxes boxes;
  ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Another task lives through the file ahead of the failing one.
    const HRESULT reported = FailBesideALivingTask(c.what, [&] { (void)read(missing); }, c.run).Code();
    EXPECT_TRUE(Failed(reported));
    EXPECT_EQ(GetFatalError().code, static_cast<u32>(reported));
    const std::u16string text = ExitDialogText();
    if (c.named) {
      EXPECT_NE(text.find(u"【ファイル】\n" + *c.named + u"\n"), std::u16string::npos) << plat::Utf16ToUtf8(text);
      EXPECT_EQ(text.find(u"【ファイル】"), text.rfind(u"【ファイル】")) << plat::Utf16ToUtf8(text);
    } else {
      EXPECT_EQ(text.find(u"【ファイル】"), std::u16string::npos) << plat::Utf16ToUtf8(text);
    }
  }
  g_ThreadWorker.Stop();
  SetDataRoot(keptRoot.c_str());
  ForgetDataFaults();
}

// The same question asked of the roads a failure really takes: the archive
// entry opener and the loose-file opener, the picture-set reader, the loaders
// of a set into textures and the jobs that load it on the worker, read back
// by the load job watch. Each row's failure is reported by a task while
// another task lives through reads of broken files of the same archive and
// data folder; the whole text of the exit dialog is checked: the error with
// its code, and the one 【ファイル】 line (an archive's entry named
// "archive (entry)") with what ails the file, or none.
class FailureRoads : public TaskController {
 protected:
  void SetUp() override {
    TaskController::SetUp();
    keptRoot_ = GetDataRoot();
    SetDataRoot(dir_.Path().c_str());
    system_ = plat::gfx::CreateSoftSystem();
    plat::gfx::PresentParams p;
    p.backBufferWidth = 1280;
    p.backBufferHeight = 720;
    p.windowed = true;
    p.presentationInterval = plat::gfx::present::IntervalImmediate;
    static int window;
    ASSERT_EQ(TheGraphics().CreateDevice(system_.Get(), 0, plat::gfx::DeviceType::Hal, &window, 0x24, &p,
                                         plat::gfx::fmt::X8R8G8B8, plat::gfx::fmt::X8R8G8B8, 1280, 720,
                                         plat::gfx::fmt::A8R8G8B8, 1, true, 0, false),
              hr::Ok);
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  }
  void TearDown() override {
    g_ThreadWorker.Stop();
    TheGraphics().Destroy();
    SetDataRoot(keptRoot_.c_str());
    ForgetDataFaults();
    TaskController::TearDown();
  }
  lwfix::TempDir dir_;
  lwfix::TempDir outside_;
  std::u16string keptRoot_;
  plat::gfx::Ref<plat::gfx::System> system_;
};

// What the exit dialog must say: its error and code, then the file with
// what ails it, or nothing more.
struct ToldAs {
  u32 number;
  HRESULT code;
  std::u16string file;  // empty: no 【ファイル】 line
  const char16_t* ails = nullptr;
};

std::u16string ExpectedDialog(const ToldAs& t) {
  std::u16string text = FormatExitErrorMessage({t.number, exitkind::HResult, static_cast<u32>(t.code)});
  if (!t.file.empty()) text += u"\n【ファイル】\n" + t.file + u"\n" + t.ails + u"\n";
  return text;
}

TEST_F(FailureRoads, TheExitDialogNamesTheFileTheRoadOfItsFailureRead) {
  // gd.arc holds a whole set, one cut in half, an empty one and one whose
  // index states a length past the archive's end (not the last entry, which
  // would read as the archive cut short); a cut set stands loose for an
  // entry, a link out of the data folder for another, and a cut set under
  // the data root.
  const std::vector<u8> whole = lwfix::BuildWag(lwfix::MakeWagTestSet(2, 12, 8, true).set);
  const std::vector<u8> cut(whole.begin(), whole.begin() + whole.size() / 2);
  const std::u16string arc = dir_ / u"gd.arc";
  ASSERT_TRUE(lwfix::WriteSingleArchive(arc, {{u"whole.wag", whole},
                                              {u"cut.wag", cut},
                                              {u"empty.wag", {}},
                                              {u"lies.wag", whole},
                                              {u"last.wag", whole}}));
  std::string error;
  ASSERT_TRUE(lwfix::LieInArchiveIndex(arc, u"lies.wag", lwfix::ArcIndexLie::LengthPastEnd, {}, &error)) << error;
  ASSERT_TRUE(dir_.WriteFile(u"gd\\loose.wag", cut));
  ASSERT_TRUE(outside_.WriteFile(u"out.wag", whole));
  ASSERT_EQ(::symlink(plat::Utf16ToUtf8(outside_ / u"out.wag").c_str(),
                      plat::Utf16ToUtf8(dir_ / u"gd/out.wag").c_str()),
            0);
  ASSERT_TRUE(dir_.WriteFile(u"bg0000.wag", cut));
  const auto entry = [&](const char16_t* name) { return arc + u" (" + name + u")"; };

  // The roads. Each opens what it reads itself and answers what its caller
  // would report.
  const auto open = [](CPartialFile* f, const char16_t* name) { return OpenArchiveEntry(f, u"gd.arc", name, nullptr); };
  const auto toTexture = [&](const char16_t* name) {
    CPartialFile f;
    if (Result r = open(&f, name); Failed(r)) return r;
    CSTexture texture;
    return LoadWagToTexture(&texture, nullptr, f, 1, true, 0, 0, 0, name, nullptr, 0);
  };
  const auto sizeOf = [&](const char16_t* name) {
    CPartialFile f;
    if (Result r = open(&f, name); Failed(r)) return r;
    u32 size[2];
    return GetWagImageSize(f, name, 1, size);
  };
  const auto readAhead = [](const char16_t* name) {
    CWagReadAhead read;
    CSTexture texture;
    read.Start(&texture, u"gd.arc", name, 1);
    u32 size[2];
    return read.Take(size);
  };
  const auto jobByName = [](const char16_t* name) {
    CWorkerJobWatch watch;
    watch.Begin(u"lost");
    CSTexture texture;
    u32 id = 0;
    if (Result r = LoadWagFileToTextureAsync(&texture, nullptr, name, 1, true, 0, 0, 0, nullptr, 0, &id, 0); Failed(r))
      return r;
    watch.Watch(id);
    return watch.Finish();
  };
  const auto refuseTextures = [](int count) {
    TheGraphics().GetDevice()->Testing().FailNextCreate(hr::OutOfMemory, count);
  };
  constexpr FaultNotice kNotice = {u"読み込めませんでした。", nullptr, mb::IconWarning};
  constexpr const char16_t* kMissing = u"ファイルが見つかりません。";
  constexpr const char16_t* kBroken = u"ファイルが壊れています。";
  constexpr const char16_t* kEmpty = u"ファイルが空です。";
  constexpr const char16_t* kOutside = u"データフォルダの外を指しています。";
  constexpr const char16_t* kMemory = u"メモリが足りません。";
  constexpr u32 kData = exiterr::InstalledDataBroken;
  const HRESULT brokenSet = toTexture(u"cut.wag").Code();
  ASSERT_TRUE(Failed(brokenSet));
  const struct {
    const char* what;
    std::function<Result()> run;
    ToldAs told;
  } rows[] = {
      // The openers.
      {"the entry opener: an entry its archive lacks",
       [&] {
         CPartialFile f;
         return open(&f, u"gone.wag");
       },
       {kData, kHrBrokenData, entry(u"gone.wag"), kMissing}},
      {"the entry opener: an entry whose stated length runs past the archive's end",
       [&] {
         CPartialFile f;
         return open(&f, u"lies.wag");
       },
       {kData, kHrBrokenData, entry(u"lies.wag"), kBroken}},
      {"the entry opener by number: that entry, by the name its index gives it",
       [&] {
         CPartialFile f;
         return OpenArchiveEntryByIndex(&f, u"gd.arc", 3, nullptr);
       },
       {kData, kHrBrokenData, entry(u"lies.wag"), kBroken}},
      {"the entry opener: an archive that is not there",
       [&] {
         CPartialFile f;
         return OpenArchiveEntry(&f, u"nothere.arc", u"whole.wag", nullptr);
       },
       {kData, hr::FileNotFound, dir_ / u"nothere.arc", kMissing}},
      {"the loose-file opener: a link out of the data folder in an entry's place",
       [&] {
         CPartialFile f;
         return open(&f, u"out.wag");
       },
       {kData, hr::AccessDenied, dir_ / u"gd/out.wag", kOutside}},
      // The picture-set reader on what the openers opened.
      {"the set reader: a set cut in half in its archive", [&] { return sizeOf(u"cut.wag"); },
       {kData, brokenSet, entry(u"cut.wag"), kBroken}},
      {"the set reader: an empty entry", [&] { return sizeOf(u"empty.wag"); },
       {kData, kHrBrokenData, entry(u"empty.wag"), kEmpty}},
      {"the set reader: a cut set standing loose for its entry", [&] { return sizeOf(u"loose.wag"); },
       {kData, brokenSet, dir_ / u"gd/loose.wag", kBroken}},
      // The loaders.
      {"the texture loader: a set cut in half in its archive", [&] { return toTexture(u"cut.wag"); },
       {kData, brokenSet, entry(u"cut.wag"), kBroken}},
      {"the texture loader by name: a set cut in half under the data root",
       [&] {
         CSTexture texture;
         return LoadWagFileToTexture(&texture, nullptr, u"bg0000.wag", 1, true, 0, 0, 0, nullptr, 0);
       },
       {kData, brokenSet, dir_ / u"bg0000.wag", kBroken}},
      {"the texture loader by name: a set not there",
       [&] {
         CSTexture texture;
         return LoadWagFileToTexture(&texture, nullptr, u"bg0001.wag", 1, true, 0, 0, 0, nullptr, 0);
       },
       {kData, hr::FileNotFound, dir_ / u"bg0001.wag", kMissing}},
      {"the loader of a whole set into textures: a set cut in half under the data root",
       [&] {
         CSTextureArray textures;
         return textures.LoadFromFile(u"bg0000.wag", nullptr, nullptr);
       },
       {kData, brokenSet, dir_ / u"bg0000.wag", kBroken}},
      {"the texture loader: memory runs short for a whole set's texture",
       [&] {
         refuseTextures(1000);
         const Result r = toTexture(u"whole.wag");
         refuseTextures(0);
         return r;
       },
       {exiterr::General, hr::OutOfMemory, entry(u"whole.wag"), kMemory}},
      {"the texture loader's failure answered under another code", [&] { return toTexture(u"cut.wag").As(hr::HandleEof); },
       {kData, hr::HandleEof, entry(u"cut.wag"), kBroken}},
      // The jobs, read back by the load job watch.
      {"a read ahead on the worker: a set cut in half in its archive", [&] { return readAhead(u"cut.wag"); },
       {kData, brokenSet, entry(u"cut.wag"), kBroken}},
      {"a read ahead: an entry whose stated length runs past the archive's end",
       [&] { return readAhead(u"lies.wag"); }, {kData, kHrBrokenData, entry(u"lies.wag"), kBroken}},
      {"a read ahead: memory runs short on the worker for a whole set's texture",
       [&] {
         refuseTextures(1000);
         const Result r = readAhead(u"whole.wag");
         refuseTextures(0);
         return r;
       },
       {exiterr::General, hr::OutOfMemory, entry(u"whole.wag"), kMemory}},
      {"a job by name on the worker: a set cut in half under the data root", [&] { return jobByName(u"bg0000.wag"); },
       {kData, brokenSet, dir_ / u"bg0000.wag", kBroken}},
      {"a load job's failure collected on another thread",
       [&] {
         CPartialFile f;
         EXPECT_EQ(open(&f, u"cut.wag"), hr::Ok);
         CSTexture texture;
         u32 id = 0;
         EXPECT_EQ(LoadWagToTextureAsync(&texture, nullptr, f, 1, true, 0, 0, 0, u"cut.wag", nullptr, 0, &id, 0),
                   hr::Ok);
         return FailureCollectedOnAnotherThread(id);
       },
       {kData, brokenSet, entry(u"cut.wag"), kBroken}},
      // Failures that read no file, after the same roads were lived through.
      {"the loader's failure was told and lived through, then the run failed with its code",
       [&] {
         TellFaultOnce(kNotice, toTexture(u"cut.wag"));
         return Result(brokenSet);
       },
       {kData, brokenSet, {}}},
      {"the loader's failure answered as a success, then as a failure",
       [&] { return toTexture(u"cut.wag").As(hr::Ok).As(brokenSet); }, {kData, brokenSet, {}}},
      {"a read ahead's failure lived through, then the run failed with its code",
       [&] {
         (void)readAhead(u"cut.wag");
         return Result(brokenSet);
       },
       {kData, brokenSet, {}}},
      {"the watch of a job that failed on a set watches one that fails for another cause with its code",
       [&] {
         CWorkerJobWatch watch;
         watch.Begin(u"lost");
         CSTexture texture;
         u32 id = 0;
         EXPECT_EQ(LoadWagFileToTextureAsync(&texture, nullptr, u"bg0000.wag", 1, true, 0, 0, 0, nullptr, 0, &id, 0),
                   hr::Ok);
         watch.Watch(id);
         watch.Wait();
         EXPECT_NE(watch.Outcome().Fault(), nullptr);
         watch.Begin(u"lost");
         EXPECT_EQ(g_ThreadWorker.AddJob(&id, new failing::ReadingJob(u"", false, brokenSet), 0), twr::kOk);
         watch.Watch(id);
         return watch.Finish();
       },
       {kData, brokenSet, {}}},
      {"an entry its archive lacks, lived through, then the run failed with the code of a missing file",
       [&] {
         CPartialFile f;
         (void)open(&f, u"gone.wag");
         CSTexture texture;
         (void)LoadWagFileToTexture(&texture, nullptr, u"bg0001.wag", 1, true, 0, 0, 0, nullptr, 0);
         return Result(hr::FileNotFound);
       },
       {kData, hr::FileNotFound, {}}},
  };
  lwtest::HeadlessBoxes boxes;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Another task lives through the broken files of the same archive and
    // folder ahead of the failing one.
    (void)FailBesideALivingTask(
        row.what,
        [&] {
          CPartialFile f;
          (void)open(&f, u"gone.wag");
          TellFaultOnce(kNotice, toTexture(u"cut.wag"));
          (void)sizeOf(u"empty.wag");
        },
        row.run);
    EXPECT_EQ(ExitDialogText(), ExpectedDialog(row.told)) << plat::Utf16ToUtf8(ExitDialogText());
  }
}

// ---- Ending and releasing --------------------------------------------------------------

TEST_F(TaskController, TaskEndingItsParentTakesTheSubtreeChildrenFirst) {
  CTaskInfo* p = Make("P", nullptr, 1, 1);
  CTaskInfo* k1 = Make("K1", p, 1, 2);
  Make("K2", p, 2, 3);
  Make("K1a", k1, 1, 4);
  ASSERT_TRUE(Frame());
  WorkOf(k1)->onMove = [](CTaskInfo* self) {
    TaskEnd(self->Parent());
    return TASK_CONTINUE;
  };
  ASSERT_TRUE(Frame());
  // The parent ran before its children, so all of them still run this frame.
  EXPECT_EQ(EventsOf("move"), (Names{"P", "K1", "K1a", "K2"}));
  EXPECT_EQ(EventsOf("release"), (Names{"K1a", "K1", "K2", "P"}));
  EXPECT_EQ(Cell("P"), nullptr);
  EXPECT_EQ(Cell("K1a"), nullptr);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), Names{});
  EXPECT_EQ(EventsOf("draw"), Names{});
}

TEST_F(TaskController, TaskEndingItselfIsNotDrawnAndEndsItsChildrenInTheSamePass) {
  CTaskInfo* e = Make("E", nullptr, 1, 1);
  Make("E1", e, 1, 2);
  CTaskInfo* watch = Make("Watch", nullptr, 2, 9);
  ASSERT_TRUE(Frame());
  WorkOf(e)->onMove = [](CTaskInfo* self) {
    TaskEnd(self);
    return TASK_CONTINUE;
  };
  bool cellClearedBeforeDraw = false;
  WorkOf(watch)->onDraw = [&](CTaskInfo*) {
    cellClearedBeforeDraw = Cell("E") == nullptr;
    return TASK_CONTINUE;
  };
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(cellClearedBeforeDraw);
  EXPECT_EQ(EventsOf("draw"), Names{"Watch"});
  EXPECT_EQ(EventsOf("move"), (Names{"E", "Watch"}));  // E1 was ended before its turn
  // E1 heard of its end in the move pass, before anything was drawn.
  auto at = [](const std::string& event) {
    return std::find(Events().begin(), Events().end(), event) - Events().begin();
  };
  EXPECT_LT(at("msg:E1:1:0"), at("draw:Watch"));
  EXPECT_EQ(EventsOf("release"), (Names{"E1", "E"}));
}

TEST_F(TaskController, ReleaseWarnsAboutAWorkTheReleaseProcedureLeft) {
  CTaskInfo* t = Make("Leaky", nullptr, 1, 1);
  t->SetReleaseProc(&TaskProcContinue);  // does not delete the work
  ITaskWork* work = t->Work();
  TaskEnd(t);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(trace.Count(kTraceWarning, u"タスクワークが開放されていないようです。 : Addr="), 1u);
  EXPECT_EQ(trace.Count(u"Name=\"Leaky\""), 1u);
  delete work;
}

// ---- Scenes ---------------------------------------------------------------------------------

TEST_F(TaskController, PushParksTheSceneAndPopBringsItBack) {
  Make("N", nullptr, 1, 1);
  Make("N2", nullptr, 2, 2);
  CTaskInfo* p = Make("P", nullptr, 3, 3);
  TaskSetPersistent(p);
  Make("PC", p, 1, 4);
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), (Names{"N", "N2", "P", "PC"}));

  // A system screen: its root, with a child attached before the push.
  CTaskInfo* s = Make("S", nullptr, 0, 0, false, false);
  Make("SC", s, 1, 5);
  EXPECT_EQ(TaskPushScene(s), nullptr);
  EXPECT_TRUE(TaskIsScenePending());
  EXPECT_EQ(TaskOpenSystemScene(s), hr::Busy);  // a second push while one is pending

  ASSERT_TRUE(Frame());  // the push takes effect at the end of this frame
  EXPECT_EQ(EventsOf("move"), (Names{"N", "N2", "P", "PC"}));
  EXPECT_EQ(controller.SceneRoot(), s);
  EXPECT_EQ(TaskGetSceneDepth(), 1u);
  EXPECT_FALSE(TaskIsScenePending());
  EXPECT_EQ(input.lockCount, 1);

  ASSERT_TRUE(Frame());
  // The parked scene is neither run nor drawn; the persistent task came along
  // with its child.
  EXPECT_EQ(EventsOf("move"), (Names{"S", "SC", "P", "PC"}));
  EXPECT_EQ(EventsOf("draw"), (Names{"P", "PC", "SC"}));

  TaskEnd(Cell("N2"));  // ended while parked
  WorkOf(s)->onMove = [](CTaskInfo*) {
    TaskEndRoot();
    return TASK_CONTINUE;
  };
  ASSERT_TRUE(Frame());  // the pop takes effect at the end of this frame
  EXPECT_EQ(controller.SceneRoot(), controller.DefaultRoot());
  EXPECT_EQ(TaskGetSceneDepth(), 0u);
  EXPECT_EQ(input.lockCount, 0);
  EXPECT_EQ(EventsOf("release"), (Names{"SC", "S", "N2"}));
  const Names msgs = EventsOf("msg");
  auto has = [&](const std::string& m) { return std::find(msgs.begin(), msgs.end(), m) != msgs.end(); };
  EXPECT_TRUE(has("SC:1:0"));
  EXPECT_TRUE(has("S:1:0"));
  EXPECT_TRUE(has("N:1:1"));  // back, active
  EXPECT_TRUE(has("P:1:1"));  // re-attached to the restored scene
  EXPECT_EQ(Cell("S"), nullptr);

  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), (Names{"N", "P", "PC"}));
  EXPECT_EQ(EventsOf("draw"), (Names{"N", "P", "PC"}));
}

TEST_F(TaskController, EndingTheBottomSceneEndsTheProgramQuietly) {
  Make("T", nullptr, 1, 1);
  ASSERT_TRUE(Frame());
  TaskEndRoot();
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(HasFatalError());
}

// ---- Rendering, captures and the device ------------------------------------------------

TEST_F(TaskController, CaptureRequestsAreServedOnceEach) {
  Make("T", nullptr, 1, 1);
  auto* tex = reinterpret_cast<CTexture*>(0x1000);
  auto* surf = reinterpret_cast<CSSurface*>(0x2000);
  EXPECT_EQ(AddFrameCopyTarget(tex), hr::Ok);
  EXPECT_EQ(AddFrameCopyTarget(tex), hr::Ok);
  EXPECT_EQ(controller.AddSurfaceCopyTarget(surf, nullptr), hr::Ok);
  EXPECT_EQ(AddFrameCopyTarget(nullptr), hr::InvalidArg);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(graphics.textureCopies, std::vector<CTexture*>{tex});
  EXPECT_EQ(graphics.surfaceCopies, std::vector<CSSurface*>{surf});
  // The capture pass ran first, with its own render pass number.
  EXPECT_EQ(EventsOf("draw"), (Names{"T", "T"}));
  ASSERT_TRUE(Frame());
  EXPECT_EQ(graphics.textureCopies.size(), 1u);
  EXPECT_EQ(graphics.surfaceCopies.size(), 1u);
  EXPECT_EQ(RemoveFrameCopyTarget(tex), hr::False);
}

TEST_F(TaskController, AFailedCaptureIsToldToItsRequesterAndTheFrameGoesOn) {
  Make("T", nullptr, 1, 1);
  auto* first = reinterpret_cast<CSSurface*>(0x2000);
  auto* second = reinterpret_cast<CSSurface*>(0x3000);
  HRESULT firstResult = 12345, secondResult = 12345;
  ASSERT_EQ(controller.AddSurfaceCopyTarget(first, nullptr, &firstResult), hr::Ok);
  ASSERT_EQ(controller.AddSurfaceCopyTarget(second, nullptr, &secondResult), hr::Ok);
  EXPECT_EQ(firstResult, hr::False) << "not made before the capture pass";
  graphics.copyResult = hr::OutOfMemory;
  ASSERT_TRUE(Frame());
  // The first failure ends the list: the request after it was not served either.
  EXPECT_EQ(graphics.surfaceCopies, std::vector<CSSurface*>{first});
  EXPECT_EQ(firstResult, hr::OutOfMemory);
  EXPECT_EQ(secondResult, hr::OutOfMemory);
  EXPECT_FALSE(HasFatalError());
  graphics.copyResult = hr::Ok;
  ASSERT_EQ(controller.AddSurfaceCopyTarget(first, nullptr, &firstResult), hr::Ok);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(firstResult, hr::Ok);
}

TEST_F(TaskController, CaptureTakesTheMosaicAreasDrawnIntoThePicture) {
  CTaskInfo* t = Make("T", nullptr, 1, 1);
  WorkOf(t)->onDraw = [](CTaskInfo*) {
    MosaicArea area;
    area.kind = mosaic::kRectangle;
    area.values[0] = 10, area.values[1] = 10, area.values[2] = 20, area.values[3] = 20;
    EXPECT_EQ(TaskGetMosaicArea()->AddArea(&area), 0u);
    return TASK_CONTINUE;
  };
  COxMosaicArea thumbnail;
  ASSERT_EQ(thumbnail.Create(4, 1280, 720), 0u);
  EXPECT_EQ(controller.AddFrameCopyTarget(reinterpret_cast<CTexture*>(0x10), &thumbnail), hr::Ok);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(thumbnail.GetAreaCount(), 1u);
  // Each pass starts from an empty set.
  ASSERT_TRUE(Frame());
  EXPECT_EQ(TaskGetMosaicArea()->GetAreaCount(), 1u);
  EXPECT_EQ(TaskResetMosaicArea(0), hr::Ok);
  EXPECT_EQ(TaskGetMosaicArea()->GetAreaCount(), 0u);
  EXPECT_EQ(TaskResetMosaicArea(1), hr::InvalidArg);
}

TEST_F(TaskController, RenderPassIsVisibleToDrawProceduresAndRestored) {
  CTaskInfo* t = Make("T", nullptr, 1, 1);
  std::vector<u32> passes;
  WorkOf(t)->onDraw = [&](CTaskInfo*) {
    passes.push_back(TaskGetRenderPass());
    return TASK_CONTINUE;
  };
  controller.AddSurfaceCopyTarget(reinterpret_cast<CSSurface*>(0x10), nullptr);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(passes, (std::vector<u32>{2, 0}));
  EXPECT_EQ(TaskGetRenderPass(), 0u);
  EXPECT_EQ(controller.RenderFrame(4, nullptr, nullptr), hr::InvalidArg);
}

TEST_F(TaskController, LostDeviceIsRecoveredAndThePictureDrawnAgain) {
  Make("T", nullptr, 1, 1);
  auto* tex = reinterpret_cast<CTexture*>(0x1000);
  AddFrameCopyTarget(tex);
  graphics.lostTests = 1;
  graphics.checksUntilRecovered = 2;  // the first check fails to recover, the next one does
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("draw"), (Names{"T", "T"}));
  EXPECT_EQ(graphics.textureCopies.size(), 2u);  // served again from the new picture
  EXPECT_EQ(std::count(graphics.calls.begin(), graphics.calls.end(), "clear-was-reset"), 1);
  EXPECT_EQ(clock.TickMs(), 500u);  // one pause after the recovering check
}

TEST_F(TaskController, DeviceThatStaysLostGivesTheFrameBack) {
  Make("T", nullptr, 1, 1);
  graphics.lostTests = 1000;
  ASSERT_TRUE(Frame());  // not fatal: the main loop goes on testing the device
  EXPECT_EQ(graphics.checks, 1 + 100);
  EXPECT_EQ(trace.Count(kTraceInfo, u"復旧の試行回数が規定値を超えました。"), 1u);
  EXPECT_EQ(clock.TickMs(), 100u * 500u);
  EXPECT_EQ(EventsOf("draw"), Names{"T"});  // not drawn again while still lost
  EXPECT_FALSE(HasFatalError());
}

TEST_F(TaskController, FailuresOfTheDeviceAreFatal) {
  Make("T", nullptr, 1, 1);
  graphics.hasDevice = false;
  EXPECT_FALSE(Frame());
  EXPECT_EQ(GetFatalError().number, exiterr::General);
  EXPECT_EQ(GetFatalError().code, static_cast<u32>(hr::Fail));

  ResetFatalErrorState();
  graphics.hasDevice = true;
  graphics.evictionsPending = true;
  graphics.evictResult = static_cast<HRESULT>(0x8876017Cu);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(GetFatalError().number, exiterr::OutOfVideoMemory);
}

TEST_F(TaskController, RepeatedFramesWriteNoRecordOfTheirOwn) {
  Make("T", nullptr, 1, 1);
  trace.Clear();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(Frame());
  EXPECT_TRUE(trace.Lines().empty());
}

// ---- Messages, quitting, device fan-out ---------------------------------------------------

TEST_F(TaskController, BroadcastReachesEveryScenePostOrder) {
  CTaskInfo* a = Make("A", nullptr, 1, 1);
  Make("A1", a, 1, 2);
  ASSERT_TRUE(Frame());
  CTaskInfo* s = Make("S", nullptr, 0, 0, false, false);
  TaskPushScene(s);
  ASSERT_TRUE(Frame());
  Make("B", nullptr, 1, 1);
  Events().clear();
  EXPECT_EQ(controller.BroadcastMessage(TASK_MSG_SHUTDOWN, 0), hr::Ok);
  EXPECT_EQ(EventsOf("msg"), (Names{"S:8:0", "B:8:0", "A1:8:0", "A:8:0"}));

  // A negative answer inside a subtree ends the broadcast.
  WorkOf(Cell("A1"))->onMessage = [](CTaskInfo*, u32, uintptr_t) { return static_cast<int>(hr::Fail); };
  Events().clear();
  EXPECT_EQ(controller.BroadcastMessage(TASK_MSG_FOCUS, 1), hr::Fail);
  EXPECT_EQ(EventsOf("msg"), (Names{"S:9:1", "B:9:1", "A1:9:1"}));

  CTaskController empty;
  EXPECT_EQ(empty.BroadcastMessage(TASK_MSG_SHUTDOWN, 0), hr::False);
}

TEST_F(TaskController, SaveNoticeReachesOnlyTheDefaultRootsTree) {
  CTaskInfo* root = controller.DefaultRoot();
  root->SetMessageProc(&lwtest::TestMessageProc);
  CTaskInfo* under = Make("Under", nullptr, 1, 1, true, false);
  TaskAttach(root, under);
  Make("Top", nullptr, 1, 1);
  Events().clear();
  EXPECT_EQ(controller.NotifySave(), hr::Ok);
  EXPECT_EQ(EventsOf("msg"), (Names{"Under:7:0", "DefaultRootTask:7:0"}));
}

HRESULT g_quitHookResult = hr::Ok;
int g_quitHookCalls = 0;
HRESULT QuitHook(CTaskInfo** modalCell, u32* answer) {
  ++g_quitHookCalls;
  if (Failed(g_quitHookResult)) return g_quitHookResult;
  CTaskInfo* modal = CreateTask(modalCell, u"Quit");
  modal->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, modal);
  *answer = 1;  // the player confirmed at once
  return hr::Ok;
}

TEST_F(TaskController, QuitRunsTheHookAndEndsOnceTheModalTaskIsGone) {
  g_quitHookCalls = 0;
  g_quitHookResult = hr::Ok;
  controller.SetQuitHook(&QuitHook);
  controller.RequestQuit();
  ASSERT_TRUE(Frame());
  EXPECT_EQ(g_quitHookCalls, 1);
  ASSERT_TRUE(TaskIsModalActive());
  controller.RequestQuit();  // ignored while the confirmation runs
  ASSERT_TRUE(Frame());
  EXPECT_EQ(g_quitHookCalls, 1);
  TaskEnd(controller.ModalTask());
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(HasFatalError());

  Restart();
  g_quitHookResult = hr::Cancelled;
  controller.SetQuitHook(&QuitHook);
  controller.RequestQuit();
  EXPECT_FALSE(Frame());
  EXPECT_EQ(GetFatalError().code, static_cast<u32>(hr::Cancelled));
}

TEST_F(TaskController, ModalSuspendSkipsSubtreesWhileTheModalTaskRuns) {
  CTaskInfo* s = Make("Suspended", nullptr, 1, 1);
  Make("SuspendedChild", s, 1, 1);
  s->SetFlags(s->Flags() | TASK_FLAG_MODAL_SUSPEND);
  Make("Free", nullptr, 2, 2);
  g_quitHookResult = hr::Ok;
  controller.SetQuitHook(&QuitHook);
  controller.RequestQuit();
  ASSERT_TRUE(Frame());
  controller.ModalTask()->SetFlags(controller.ModalTask()->Flags() | TASK_FLAG_MODAL_SUSPEND);
  controller.ModalTask()->SetMainProc(&lwtest::TestMoveProc, nullptr);
  CTaskWorkAlloc<lwtest::TestWork> alloc;
  static_cast<lwtest::TestWork*>(TaskAllocWork(controller.ModalTask(), &TaskReleaseWorkProc, alloc))->name = "Quit";
  ASSERT_TRUE(Frame());
  EXPECT_EQ(EventsOf("move"), (Names{"Quit", "Free"}));
}

bool g_failLost = false;
bool DeviceProc(CTaskInfo* task) {
  Events().push_back("device:" + lwtest::NameOf(task));
  return !(g_failLost && lwtest::NameOf(task) == "B1");
}

TEST_F(TaskController, DeviceLossReachesEverySceneInPreOrder) {
  CTaskInfo* a = Make("A", nullptr, 1, 1);
  Make("A1", a, 1, 1);
  ASSERT_TRUE(Frame());
  CTaskInfo* s = Make("S", nullptr, 0, 0, false, false);
  TaskPushScene(s);
  ASSERT_TRUE(Frame());
  CTaskInfo* b = Make("B", nullptr, 1, 1);
  Make("B1", b, 1, 1);
  CTaskInfo* pending = Make("Pending", nullptr, 0, 0, false, false);
  TaskPushScene(pending);
  controller.DefaultRoot()->SetName(u"Root");
  for (const char* n : {"A", "A1", "S", "B", "B1", "Pending"}) Cell(n)->SetDeviceLostProc(&DeviceProc);
  controller.DefaultRoot()->SetDeviceLostProc(&DeviceProc);
  Events().clear();
  g_failLost = false;
  EXPECT_TRUE(controller.OnDeviceLost());
  EXPECT_EQ(EventsOf("device"), (Names{"S", "B", "B1", "Pending", "A", "A1", "Root"}));
  Events().clear();
  g_failLost = true;
  EXPECT_FALSE(controller.OnDeviceLost());
  EXPECT_EQ(EventsOf("device"), (Names{"S", "B", "B1"}));
  EXPECT_TRUE(controller.OnDeviceReset());  // the defaults answer true
}

}  // namespace
