/*
 * Checks how a message box request is formatted, traced, shown and answered. Some tests install
 * RecordingHandler, which copies the request and returns a fixed answer; others install
 * ShowMainWindowMessageBox over a HeadlessHost, which records the boxes and gives out queued
 * answers; one runs with no handler at all. Handler, current host and trace log are shared by the
 * whole process, so the fixture or the test that sets one also takes it down again. The last test
 * splits a box over two threads: the worker asks, the main thread shows it and hands the answer
 * back.
 */
#include "Common/MainWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Lib/app/Trace.h"
#include "Common/TraceCapture.h"
#include "lwfixture/lib/LogReader.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Thread.h"
#include "platform/ui/HeadlessHost.h"

#include <thread>

namespace {

struct SeenBox {
  u32 type = 0;
  std::u16string caption, text;
  std::string file;
  u32 line = 0;
  void* window = nullptr;
};
std::vector<SeenBox> g_seen;
// SetUp does not reset this, so a test that checks an answer coming through RecordingHandler sets
// it first.
int g_answer = 0;

// A null caption is stored as an empty string, because a u16string cannot be built from a null
// pointer. The strings are copied, so the records stay readable after the call has returned.
int RecordingHandler(void* window, const MessageBoxRequest& r) {
  g_seen.push_back({r.type, r.caption ? r.caption : u"", r.text, r.file, r.line, window});
  return g_answer;
}

class AppMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    TraceLogInit();
    ASSERT_TRUE(TraceLogCreate((dir_ / u"trace.log").c_str()));
  }
  // Removing the handler here is what lets a test that installs none start without one, whatever
  // ran before it.
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    TraceLogTerm();
  }
  // Reads the file back while the log is still open, since TraceLogTerm runs only in TearDown. The
  // records are therefore expected on disk as soon as the box call returns.
  std::vector<lwfix::LogRecord> Records() {
    lwfix::TraceLogContents log;
    EXPECT_TRUE(lwfix::ReadTraceLogFile(dir_ / u"trace.log", &log));
    return log.records;
  }
  lwfix::TempDir dir_;
};

TEST_F(AppMessageBoxTest, TracesAsMsgBoxAndAsksInTheForegroundWithTheTitleAsDefaultCaption) {
  SetMessageBoxHandler(&RecordingHandler);
  g_answer = mb::IdYes;
  // Only the address matters: it serves as a window handle that is compared and never used as a
  // window.
  int owner = 0;
  EXPECT_EQ(AppMessageBox(&owner, mb::YesNo | mb::IconQuestion, nullptr, u"%s=%d%%", u"x", 5), mb::IdYes);
  // An Ok box has no Yes button, yet IdYes comes back: the handler's answer is passed on without
  // being checked against the buttons asked for.
  EXPECT_EQ(AppMessageBox(nullptr, mb::Ok, u"own", u"plain"), mb::IdYes);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].type, mb::YesNo | mb::IconQuestion | mb::SetForeground);
  EXPECT_EQ(g_seen[0].caption, u"ランタンウェイク");
  EXPECT_EQ(g_seen[0].text, u"x=5%");
  EXPECT_EQ(g_seen[0].window, &owner);
  EXPECT_EQ(g_seen[1].caption, u"own");

  std::vector<lwfix::LogRecord> rs = Records();
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].Level(), kTraceInfo);
  EXPECT_EQ(rs[0].file, "MsgBox");
  EXPECT_EQ(rs[0].line, 0u);
  EXPECT_EQ(rs[0].message, "x=5%");
}

// The limit applies to the formatted text. 2047 characters pass whole and untraced; 2048 lose just
// one, and that is already enough for the error to be traced.
TEST_F(AppMessageBoxTest, LongTextIsCutAt2047AndTheOverflowIsTraced) {
  SetMessageBoxHandler(&RecordingHandler);
  lwtest::TraceCapture capture;
  struct Case {
    size_t length;
    size_t shown;
    bool traced;
  } cases[] = {{2047, 2047, false}, {2048, 2047, true}, {5000, 2047, true}, {10, 10, false}};
  for (const Case& c : cases) {
    g_seen.clear();
    capture.Clear();
    std::u16string text(c.length, u'a');
    AppMessageBox(nullptr, mb::Ok, nullptr, u"%s", text.c_str());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].text.size(), c.shown) << c.length;
    EXPECT_EQ(capture.Has(u"ERROR_INSUFFICIENT_BUFFER"), c.traced) << c.length;
  }
}

// With no handler installed nobody can answer. Plain YesNo gives No although Yes is its first
// button, and YesNoCancel gives Cancel, so an unattended run never agrees to anything. RetryCancel
// still gives Retry.
TEST_F(AppMessageBoxTest, WithoutAHostTheDefaultButtonAnswersButNeverYes) {
  struct Case {
    u32 type;
    int answer;
  } cases[] = {
      {mb::Ok | mb::IconError, mb::IdOk},
      {mb::YesNo | mb::IconQuestion, mb::IdNo},
      {mb::YesNo | mb::DefButton2, mb::IdNo},
      {mb::YesNoCancel, mb::IdCancel},
      {mb::OkCancel | mb::DefButton2, mb::IdCancel},
      {mb::RetryCancel, mb::IdRetry},
  };
  for (const Case& c : cases) EXPECT_EQ(AppMessageBox(nullptr, c.type, nullptr, u"q"), c.answer) << c.type;
}

TEST_F(AppMessageBoxTest, TheInstalledHandlerAsksTheCurrentDialogHost) {
  plat::ui::HeadlessHost host;
  plat::ui::SetCurrentHost(&host);
  SetMessageBoxHandler(&ShowMainWindowMessageBox);
  // One answer is queued for two boxes. The first box uses it up; the second finds none, is marked
  // unattended and gets No.
  host.Answer(mb::IdYes);
  EXPECT_EQ(AppMessageBox(nullptr, mb::YesNo | mb::IconQuestion, nullptr, u"再度書き込みますか？"), mb::IdYes);
  EXPECT_EQ(AppMessageBox(nullptr, mb::YesNo | mb::IconQuestion, nullptr, u"もう一度？"), mb::IdNo);
  // The host is a local of this test, so it must stop being the current one before it is
  // destroyed.
  plat::ui::SetCurrentHost(nullptr);
  ASSERT_EQ(host.Boxes().size(), 2u);
  EXPECT_EQ(host.Boxes()[0].caption, u"ランタンウェイク");
  EXPECT_EQ(host.Boxes()[0].text, u"再度書き込みますか？");
  EXPECT_FALSE(host.Boxes()[0].unattended);
  EXPECT_TRUE(host.Boxes()[1].unattended);
}

// Every box of the program names the game in its caption bar, also one
// asked for without a caption (the main window's boxes take none), and is
// printed on the terminal as the exit dialog is: "<caption>: <text>".
TEST_F(AppMessageBoxTest, EveryBoxHasTheGamesCaptionAndIsPrintedOnTheTerminal) {
  plat::ui::HeadlessHost host;
  plat::ui::SetCurrentHost(&host);
  SetMessageBoxHandler(&ShowMainWindowMessageBox);
  struct Case {
    const char* name;
    std::function<void()> ask;
    std::u16string caption, text;
    std::string printed;
  } cases[] = {
      {"the main window's box without a caption",
       [] { MessageBoxOnMainWindow(LW_HERE, nullptr, mb::IconWarning, nullptr, u"背景を\n%s\r\n", u"/d/bg0000.wag"); },
       u"ランタンウェイク", u"背景を\n/d/bg0000.wag\r\n", "ランタンウェイク: 背景を\n/d/bg0000.wag\n"},
      {"an empty caption", [] { MessageBoxOnMainWindow(LW_HERE, nullptr, mb::Ok, u"", u"x"); }, u"ランタンウェイク", u"x",
       "ランタンウェイク: x\n"},
      {"a caption of its own", [] { MessageBoxOnMainWindow(LW_HERE, nullptr, mb::Ok, u"インストール", u"y"); },
       u"インストール", u"y", "インストール: y\n"},
      {"the program's own box", [] { AppMessageBox(nullptr, mb::IconInformation, nullptr, u"z"); }, u"ランタンウェイク",
       u"z", "ランタンウェイク: z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Records are cleared each round, so that Boxes()[0] is this case's box and not one left by
    // the case before.
    host.ClearRecords();
    testing::internal::CaptureStderr();
    c.ask();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].caption, c.caption);
    EXPECT_EQ(host.Boxes()[0].text, c.text);
    EXPECT_EQ(printed, c.printed);
  }
  plat::ui::SetCurrentHost(nullptr);
}

TEST_F(AppMessageBoxTest, AWorkersBoxIsShownWhenTheMainWindowGetsMessage8003) {
  plat::ui::HeadlessHost host;
  plat::ui::SetCurrentHost(&host);
  SetMessageBoxHandler(&ShowMainWindowMessageBox);
  plat::SetMainThreadId(plat::CurrentThreadId());
  // Leftover messages would end the wait below early and be peeked in place of the worker's
  // request.
  plat::ProgramQueue().Clear();
  host.Answer(mb::IdRetry);
  int answer = 0;
  // The worker stays inside this call until the main thread has shown the box, so the main thread
  // must serve the request before it joins; joining first would hang.
  std::thread worker([&] {
    answer = MessageBoxOnMainWindow(LW_HERE, nullptr, mb::RetryCancel | mb::IconError, nullptr, u"読めません: %d", 3);
  });
  // The main loop's wait ends with the request's message.
  ASSERT_TRUE(plat::ProgramQueue().WaitFor(10000));
  plat::AppMessage m;
  ASSERT_TRUE(plat::ProgramQueue().Peek(&m));
  EXPECT_EQ(m.message, plat::appmsg::kMessageBox);
  OnMainWindowMessageBoxRequest();
  // The join also makes it valid to read answer, which the worker writes without a lock.
  worker.join();
  EXPECT_EQ(answer, mb::IdRetry);
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].text, u"読めません: 3");
  EXPECT_EQ(host.Boxes()[0].thread, plat::CurrentThreadId());
  plat::SetMainThreadId(0);
  plat::ui::SetCurrentHost(nullptr);
}

}  // namespace
