#include "Common/ExitError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "Common/DebugControl/DebugMenu.h"
#include "Common/FaultNotice.h"
#include "Common/HeadlessBoxes.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/posix/Thread.h"
#include "platform/posix/ChildExit.h"
#include "platform/posix/ThreadLimit.h"

namespace {

std::vector<ErrorDialogContent> g_shown;
int RecordDialog(const ErrorDialogContent& c) {
  g_shown.push_back(c);
  return mb::IdOk;
}

class FatalError : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFatalErrorState();
    g_shown.clear();
    SetErrorDialogHost(&RecordDialog);
  }
  void TearDown() override {
    SetErrorDialogHost(nullptr);
    ResetFatalErrorState();
  }
  lwtest::TraceCapture trace;
};

TEST_F(FatalError, OnlyTheFirstErrorIsKept) {
  // A file read fails, then the task controller fails because of it: the
  // player sees the file's error, not the general task failure.
  ReportFatalError(LW_HERE, hr::FileNotFound);
  EXPECT_TRUE(SetFatalError(LW_HERE, exiterr::TaskFailed, exitkind::Plain, 0));
  const FatalErrorRecord r = GetFatalError();
  EXPECT_EQ(r.number, exiterr::InstalledDataBroken);
  EXPECT_EQ(r.kind, exitkind::HResult);
  EXPECT_EQ(r.code, 0x80070002u);
  // Both attempts are traced; the HRESULT also by name.
  EXPECT_EQ(trace.Count(kTraceError, u"ExitErrorReprot entry : error=3, type=3, code=0x80070002"), 1u);
  EXPECT_EQ(trace.Count(kTraceError, u"ExitErrorReprot entry : error=15, type=0, code=0x00000000"), 1u);
  EXPECT_EQ(trace.Count(u"error : hr=0x80070002 [ERROR_FILE_NOT_FOUND]"), 1u);
}

TEST_F(FatalError, SetFatalErrorAnswersWhetherOneWasRecordedBefore) {
  EXPECT_FALSE(HasFatalError());
  EXPECT_FALSE(SetFatalError(LW_HERE, exiterr::General, exitkind::Plain, 0));
  EXPECT_TRUE(HasFatalError());
  EXPECT_TRUE(SetFatalError(LW_HERE, exiterr::TaskFailed, exitkind::Plain, 0));
  EXPECT_EQ(GetFatalError().number, exiterr::General);
}

TEST_F(FatalError, SuccessCodesLeaveTheRecordEmpty) {
  ReportFatalError(LW_HERE, hr::Ok);
  ReportFatalError(LW_HERE, hr::False);
  EXPECT_FALSE(HasFatalError());
  EXPECT_FALSE(FatalErrorOccurred());
  ReportFatalError(LW_HERE, hr::Fail);
  EXPECT_EQ(GetFatalError().number, exiterr::General);
}

TEST_F(FatalError, SaveErrorsReportMissingOrBrokenFilesAsBrokenSaveData) {
  struct Case {
    HRESULT hr;
    bool save;
    u32 want;
  };
  const Case cases[] = {
      {hr::FileNotFound, true, exiterr::SaveDataBroken},
      {kHrBrokenData, true, exiterr::SaveDataBroken},
      {hr::FileNotFound, false, exiterr::InstalledDataBroken},
      {hr::AccessDenied, false, exiterr::ReadDenied},  // always the reading direction
      {hr::AccessDenied, true, exiterr::ReadDenied},
      {hr::SharingViolation, true, exiterr::InUseRead},
      {static_cast<HRESULT>(0x80041234u), true, exiterr::General},
  };
  for (const Case& c : cases) {
    ResetFatalErrorState();
    if (c.save) ReportFatalSaveError(LW_HERE, c.hr);
    else ReportFatalError(LW_HERE, c.hr);
    EXPECT_EQ(GetFatalError().number, c.want) << std::hex << c.hr << " save=" << c.save;
    EXPECT_EQ(GetFatalError().kind, exitkind::HResult);
  }
}

// A link out of the data folder is refused with a denied read's code; the
// dialog heads it as installed data that is not as it was installed, and
// keeps the refusal's code. A file the system really may not read keeps
// the permission's text.
TEST_F(FatalError, ALinkOutOfTheDataFolderIsBrokenInstalledData) {
  const struct {
    const char* name;
    DataFaultKind kind;
    u32 want;
  } cases[] = {
      {"link out", DataFaultKind::Outside, exiterr::InstalledDataBroken},
      {"no read permission", DataFaultKind::Unreadable, exiterr::ReadDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFatalErrorState();
    g_shown.clear();
    ReportFatalError(LW_HERE, DataFailure(u"/data/eudd.dtax", c.kind, hr::AccessDenied));
    EXPECT_EQ(GetFatalError().number, c.want);
    EXPECT_EQ(GetFatalError().code, 0x80070005u);
    ShowExitErrorDialog(nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    const std::u16string& text = g_shown[0].text;
    EXPECT_NE(text.find(u"【エラー番号】\r\nhr80070005\r\n"), std::u16string::npos) << plat::Utf16ToUtf8(text);
    EXPECT_NE(text.find(GetExitErrorText(c.want)), std::u16string::npos) << plat::Utf16ToUtf8(text);
    EXPECT_NE(text.find(u"/data/eudd.dtax\r\n"), std::u16string::npos) << plat::Utf16ToUtf8(text);
  }
}

TEST(ExitErrorMapping, HResultsSelectTheirNumbers) {
  struct Case {
    u32 hr;
    bool writing;
    u32 want;
  };
  const Case cases[] = {
      {0x00000000u, false, 0},  {0x00000001u, true, 0},   {0x80040205u, false, 4},
      {0x80040206u, true, 9},   {0x80040207u, false, 10}, {0x80040208u, true, 6},
      {0x80040209u, false, 7},  {0x80070002u, false, 3},  {0x80070003u, true, 3},
      {0x80070026u, false, 3},  {0x8007049Cu, false, 3},  {0x80070005u, false, 6},
      {0x80070005u, true, 7},   {0x80070020u, false, 9},  {0x80070020u, true, 10},
      {0x8876017Cu, false, 14}, {0x8876086Au, false, 13}, {0x80004005u, false, 1},
      {0x80070057u, true, 1},   {0xFFFFFFFFu, false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HResultToExitError(static_cast<HRESULT>(c.hr), c.writing), c.want)
        << std::hex << c.hr << " writing=" << c.writing;
}

TEST(ExitErrorMapping, AccessDeniedTakesItsDirection) {
  EXPECT_EQ(MapAccessDeniedError(hr::AccessDenied, true, false), hr::ReadDenied);
  EXPECT_EQ(MapAccessDeniedError(hr::AccessDenied, false, true), hr::WriteDenied);
  EXPECT_EQ(MapAccessDeniedError(hr::AccessDenied, true, true), hr::AccessDenied);
  EXPECT_EQ(MapAccessDeniedError(hr::AccessDenied, false, false), hr::AccessDenied);
  EXPECT_EQ(MapAccessDeniedError(hr::FileNotFound, true, false), hr::FileNotFound);
}

TEST(ExitErrorMessage, NumberWithKindPrefixAndText) {
  const std::u16string head =
      u"エラーが発生したため、アプリケーションを終了します。\n"
      u"──────────────────────────\n【エラー番号】\n";
  struct Case {
    FatalErrorRecord record;
    std::u16string number;  // the line after 【エラー番号】
    std::u16string text;    // the text after 【エラー内容】
  };
  const Case cases[] = {
      {{12, 3, 0x8876086Au}, u"hr8876086a", u"Direct3D のデバイスを初期化できませんでした。\n他のモードをお試しください。"},
      {{15, 0, 0}, u"00000000", u"エラーが発生しました。"},
      {{1, 1, 0xABCDEF01u}, u"grabcdef01", u"エラーが発生しました。"},
      {{4, 2, 0x80040205u}, u"xr80040205", u"セーブデータが破損している可能性があります。"},
      {{2, 3, 0x80070005u}, u"hr80070005",
       u"正しくインストールが完了していない可能性があります。再インストールをしてください。"},
      {{16, 3, 0x8004020Au}, u"hr8004020a",
       u"セーブデータのバージョンが対応していないものです。最新の修正ファイルを適用後してください。"},
      {{17, 3, 1}, u"hr00000001", u"エラーが発生しました。"},  // past the table: text 1
      {{3, 7, 0x12}, u"7-00000012", u""},                       // unknown kind: no text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatExitErrorMessage(c.record), head + c.number + u"\n\n【エラー内容】\n" + c.text + u"\n")
        << c.record.number << "/" << c.record.kind;
  }
}

TEST(ExitErrorMessage, SeventeenTexts) {
  const char16_t* const want[] = {
      u"",
      u"エラーが発生しました。",
      u"正しくインストールが完了していない可能性があります。再インストールをしてください。",
      u"インストールしたデータが破損している可能性があります。再インストールをしてください。",
      u"セーブデータが破損している可能性があります。",
      u"ファイルアクセス権がありませんでした。",
      u"ファイル読み取り権がありませんでした。",
      u"ファイル書き込み権がありませんでした。",
      u"ファイルが他のアプリケーションによって使用されていたためアクセスできませんでした。",
      u"ファイルが他のアプリケーションによって使用されていたため読み取ることができませんでした。",
      u"ファイルが他のアプリケーションによって使用されていたため書き込むことができませんでした。",
      u"Direct3D を初期化できませんでした。",
      u"Direct3D のデバイスを初期化できませんでした。\n他のモードをお試しください。",
      u"3D デバイスは指定されたモードをサポートしていませんでした。\n他のモードをお試しください。",
      u"Direct3D が処理を行うために必要なディスプレイメモリがありませんでした。",
      u"エラーが発生しました。",
      u"セーブデータのバージョンが対応していないものです。最新の修正ファイルを適用後してください。",
  };
  for (u32 i = 0; i < std::size(want); ++i) EXPECT_EQ(std::u16string(GetExitErrorText(i)), want[i]) << i;
  EXPECT_EQ(std::u16string(GetExitErrorText(99)), want[1]);
}

TEST_F(FatalError, ExitDialogShowsTheRecordOnceAndClearsIt) {
  ShowExitErrorDialog(nullptr);
  EXPECT_TRUE(g_shown.empty());  // nothing recorded: nothing shown

  ReportFatalError(LW_HERE, static_cast<HRESULT>(0x8876086Au));
  ShowExitErrorDialog(nullptr);
  ASSERT_EQ(g_shown.size(), 1u);
  const ErrorDialogContent& c = g_shown[0];
  EXPECT_EQ(c.icon, ErrorDialogIcon::Error);
  EXPECT_EQ(c.beep, mb::IconError);
  EXPECT_EQ(c.caption, u"ランタンウェイク");
  EXPECT_NE(c.text.find(u"【エラー番号】\r\nhr8876086a\r\n\r\n【エラー内容】\r\n3D デバイスは"), std::u16string::npos);
  EXPECT_EQ(c.text.find(u"\n\n"), std::u16string::npos);

  EXPECT_FALSE(HasFatalError());
  EXPECT_TRUE(FatalErrorOccurred());  // shutdown still knows the run failed
  ShowExitErrorDialog(nullptr);
  EXPECT_EQ(g_shown.size(), 1u);
}

// The dialog says what lies behind the failure: the data file it carries
// and what ails it (a want of memory while it was read as such), or the
// want of memory; a failure that carries no file names none.
TEST_F(FatalError, ExitDialogNamesTheCauseTheFailureCarries) {
  const struct {
    const char* name;
    Result failure;
    const char16_t* cause;  // null: none
  } cases[] = {
      {"a cut archive", DataFailure(u"/data/qel.arc", DataFaultKind::Broken, static_cast<HRESULT>(0x8007000Du)),
       u"\r\n\r\n【ファイル】\r\n/data/qel.arc\r\nファイルが壊れています。\r\n"},
      {"an entry that is not there",
       DataFailure(DataEntryFaultName(u"/data/qel.arc", u"main2.bin"), DataFaultKind::Missing,
                   static_cast<HRESULT>(0x80070490u)),
       u"\r\n\r\n【ファイル】\r\n/data/qel.arc (main2.bin)\r\nファイルが見つかりません。\r\n"},
      {"memory ran short reading an entry",
       DataFailure(DataEntryFaultName(u"/data/se.arc", u"se0002.ogg"), DataFaultKind::Broken, hr::OutOfMemory),
       u"\r\n\r\n【ファイル】\r\n/data/se.arc (se0002.ogg)\r\nメモリが足りません。\r\n"},
      {"out of memory", hr::OutOfMemory, u"\r\n\r\n【原因】\r\nメモリが足りません。\r\n"},
      {"a code alone", static_cast<HRESULT>(0x8007000Du), nullptr},
      {"another code", hr::InvalidArg, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFatalErrorState();
    g_shown.clear();
    ReportFatalError(LW_HERE, c.failure);
    ShowExitErrorDialog(nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    const std::u16string& text = g_shown[0].text;
    if (c.cause) {
      EXPECT_NE(text.find(c.cause), std::u16string::npos) << plat::Utf16ToUtf8(text);
    } else {
      EXPECT_EQ(text.find(u"【ファイル】"), std::u16string::npos) << plat::Utf16ToUtf8(text);
      EXPECT_EQ(text.find(u"【原因】"), std::u16string::npos) << plat::Utf16ToUtf8(text);
    }
  }
}

// A thread the system would not make is a failure that says what refused
// it, a limit on threads or the want of memory for its stack (in child
// processes: one held to no new thread, one whose address space is full),
// wherever it is told: the refusal travels in the failure, also from the
// background worker to the main thread. A refusal the program lived through
// is the cause of no later failure, even in the same piece of work: the
// want of memory is named for its codes as without one, and nothing for
// E_FAIL.
TEST_F(FatalError, ExitDialogNamesWhatRefusedAThread) {
  const std::u16string threads = u"\n【原因】\nスレッドを開始できませんでした（システムの上限に達しています）。\n";
  const std::u16string memory = u"\n【原因】\nメモリが足りません。\n";
  const struct {
    const char* name;
    bool (*limit)();
    const std::u16string* cause;
    HRESULT code;
  } cases[] = {
      {"no thread allowed", [] { return lwtest::LimitThreads(0); }, &threads, hr::Fail},
      {"no room for a stack", [] { return lwtest::LimitAddressSpace(); }, &memory,
       hr::FromWin32(win32err::NotEnoughMemory)},
  };
  const HRESULT codes[] = {hr::Fail, hr::OutOfMemory, hr::FromWin32(win32err::NotEnoughMemory)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child has the forking thread only: a worker of its own, started
      // before the limit is set.
      CThreadWorker childWorker;
      if (childWorker.Start(nullptr, 0) != twr::kOk) ::_exit(4);
      if (!c.limit()) ::_exit(2);
      int wrong = 0;
      const auto says = [&](const Result& failure, const std::u16string* cause) {
        ResetFatalErrorState();
        ReportFatalError(LW_HERE, failure);
        const std::u16string text = ExitDialogText();
        if (cause) wrong += text.find(*cause) == std::u16string::npos;
        wrong += (text.find(u"【原因】") != text.rfind(u"【原因】")) || (!cause && text.find(u"【原因】") != std::u16string::npos);
      };
      // Told where it was refused, with the code it is answered with.
      COxThread main;
      const Result refused = main.Start();
      if (Succeeded(refused)) ::_exit(3);
      wrong += refused.Code() != c.code;
      says(refused, c.cause);
      // Refused on the worker, told on the main thread.
      struct RefusedJob : IThreadJob {
        u32 Run(IThreadJobHandlerInterface* entry) override {
          COxThread t;
          entry->SetFailure(t.Start());
          return kJobFailed;
        }
      };
      u32 id = kNoThreadJob;
      if (childWorker.AddJob(&id, new RefusedJob, 0) != twr::kOk || childWorker.WaitJob(id) != twr::kOk) ::_exit(5);
      Result fromWorker;
      u32 result = 0;
      i32 detail = 0;
      if (childWorker.GetJobState(id, &result, &detail, &fromWorker) != twr::kOk || result != kJobFailed) ::_exit(6);
      says(fromWorker, c.cause);
      // Lived through: a later failure of the same piece of work is told
      // for its own cause.
      for (const HRESULT code : codes) says(code, code == hr::Fail ? nullptr : &memory);
      says(hr::InvalidArg, nullptr);
      ::_exit(wrong == 0 ? 0 : 1);
    }
    EXPECT_TRUE(lwtest::ChildPassed(child, {{2, "the limit could not be set"},
                                            {3, "the thread was made"},
                                            {4, "the worker did not start"},
                                            {5, "the job did not run"},
                                            {6, "the job did not fail"}}));
  }
  EXPECT_EQ(FatalErrorCause(hr::OutOfMemory), u"【原因】\nメモリが足りません。");
  EXPECT_EQ(FatalErrorCause(hr::FromWin32(win32err::NotEnoughMemory)), u"【原因】\nメモリが足りません。");
  EXPECT_EQ(FatalErrorCause(hr::Fail), u"");
}

// One failure reads the same in the box that tells a file the game goes on
// without and in the exit dialog: its one code decides whether memory ran
// short (also the device's texture memory), whatever code its reader first
// answered; and a failure answered as a success carries no file back into a
// later failure.
TEST_F(FatalError, TheBoxAndTheExitDialogSayTheSameOfAFailure) {
  const std::u16string file = u"/data/gd.arc (TitleParts.wag)";
  const auto failure = [&](HRESULT code) { return DataFailure(file, DataFaultKind::Broken, code); };
  const FaultNotice notice{u"読めません。", nullptr, mb::IconError};
  const struct {
    const char* name;
    Result failure;
    const char16_t* cause;  // null: no file is named
  } cases[] = {
      {"memory, answered as broken data", failure(hr::OutOfMemory).As(kHrBrokenData), u"ファイルが壊れています。"},
      {"broken data, answered as memory", failure(kHrBrokenData).As(hr::OutOfMemory), u"メモリが足りません。"},
      {"out of texture memory", failure(plat::gfx::gerr::OutOfVideoMemory), u"メモリが足りません。"},
      {"answered as a success, then as a failure", failure(kHrBrokenData).As(hr::Ok).As(hr::Fail), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFatalErrorState();
    lwtest::HeadlessBoxes boxes;
    TellFaultOnce(notice, c.failure);
    ReportFatalError(LW_HERE, c.failure);
    const std::u16string dialog = ExitDialogText();
    if (!c.cause) {
      EXPECT_TRUE(boxes.host.Boxes().empty());
      EXPECT_EQ(dialog.find(u"【ファイル】"), std::u16string::npos) << plat::Utf16ToUtf8(dialog);
      continue;
    }
    ASSERT_EQ(boxes.host.Boxes().size(), 1u);
    EXPECT_NE(boxes.host.Boxes()[0].text.find(file + u"\n" + c.cause), std::u16string::npos)
        << plat::Utf16ToUtf8(boxes.host.Boxes()[0].text);
    EXPECT_NE(dialog.find(u"【ファイル】\n" + file + u"\n" + c.cause), std::u16string::npos)
        << plat::Utf16ToUtf8(dialog);
  }
}

// A failure names the file it carries and no other: a fault made for
// another file with the same code, and dropped, is nobody's.
TEST_F(FatalError, AFailureNamesTheFileItCarriesAndOneThatCarriesNoneNamesNone) {
  (void)DataFailure(u"/data/bg0000.wag", DataFaultKind::Missing, hr::FileNotFound);
  ReportFatalError(LW_HERE, DataFailure(u"/data/skin.dtax", DataFaultKind::Broken, hr::FileNotFound));
  std::u16string text = ExitDialogText();
  EXPECT_NE(text.find(u"【ファイル】\n/data/skin.dtax\nファイルが壊れています。"), std::u16string::npos)
      << plat::Utf16ToUtf8(text);
  EXPECT_EQ(text.find(u"bg0000.wag"), std::u16string::npos) << plat::Utf16ToUtf8(text);
  ResetFatalErrorState();
  (void)DataFailure(u"/data/bg0000.wag", DataFaultKind::Missing, hr::FileNotFound);
  ReportFatalError(LW_HERE, hr::FileNotFound);
  text = ExitDialogText();
  EXPECT_EQ(text.find(u"【ファイル】"), std::u16string::npos) << plat::Utf16ToUtf8(text);
  EXPECT_EQ(GetFatalError().number, exiterr::InstalledDataBroken);
}

// What stands at a data file's place is read without opening it: a pipe
// never blocks the look.
TEST(DataFaultKinds, WhatStandsAtThePlace) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"empty", std::vector<u8>{}));
  ASSERT_TRUE(dir.WriteFile(u"full", {1, 2, 3}));
  ASSERT_EQ(mkdir(plat::Utf16ToUtf8(dir / u"folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(plat::Utf16ToUtf8(dir / u"pipe").c_str(), 0644), 0);
  EXPECT_EQ(ClassifyDataFile(dir / u"missing"), DataFaultKind::Missing);
  EXPECT_EQ(ClassifyDataFile(dir / u"empty"), DataFaultKind::Empty);
  EXPECT_EQ(ClassifyDataFile(dir / u"full"), DataFaultKind::Broken);
  EXPECT_EQ(ClassifyDataFile(dir / u"folder"), DataFaultKind::NotAFile);
  EXPECT_EQ(ClassifyDataFile(dir / u"pipe"), DataFaultKind::NotAFile);
  // A folder or a pipe is broken data, not a file it may not read.
  EXPECT_EQ(DataFileFailure(dir / u"pipe", hr::AccessDenied).Code(), kHrBrokenData);
  // In the data folder, a link that leads out of it is told as such, with
  // the refusal's own code, whatever it leads to; one that stays inside is
  // what it leads to.
  ASSERT_EQ(mkdir(plat::Utf16ToUtf8(dir / u"data").c_str(), 0755), 0);
  ASSERT_EQ(symlink(plat::Utf16ToUtf8(dir / u"full").c_str(), plat::Utf16ToUtf8(dir / u"data/out").c_str()), 0);
  ASSERT_TRUE(dir.WriteFile(u"data/in", {1, 2, 3}));
  ASSERT_EQ(symlink("in", plat::Utf16ToUtf8(dir / u"data/inside").c_str()), 0);
  const std::u16string kept = GetDataRoot();
  SetDataRoot((dir / u"data/").c_str());
  EXPECT_EQ(ClassifyDataFile(dir / u"data/out"), DataFaultKind::Outside);
  EXPECT_EQ(ClassifyDataFile(dir / u"data/inside"), DataFaultKind::Broken);
  EXPECT_EQ(DataFileFailure(dir / u"data/out", hr::AccessDenied).Code(), hr::AccessDenied);
  SetDataRoot(kept.c_str());
  EXPECT_EQ(ClassifyDataFile(dir / u"data/out"), DataFaultKind::Broken) << "no data folder: nothing is outside";
}

}  // namespace
