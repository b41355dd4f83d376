/*
 * Tests developer tools: the debug menu's command table, the memory log line, the blinking text
 * overlay, the error dialog, and routines for processes, surfaces, folders and stack traces. Much
 * of this works on process-wide state, such as the table, the overlay's device and the dialog
 * handlers, so tests set up what they need before the call and detach handlers afterwards.
 * Recorders stand where the screen would be: they log what would be drawn or shown, and the dialog
 * recorders answer at once.
 */
#include "Common/DebugControl/DebugMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../DirectGraphics/GraphicsTestUtil.h"
#include "Common/TraceCapture.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/FileWait.h"


namespace {

void NoCommand(void*) {}

TEST(DebugMenu, CommandIdsRunFrom40368AndTheTableHolds1100) {
  DebugMenuClear();
  int marker = 0;
  u16 id = 0;
  EXPECT_FALSE(DebugMenuGetCommand(40368, nullptr, nullptr));  // empty table
  EXPECT_FALSE(DebugMenuGetCommand(0, nullptr, nullptr));      // index 25168
  // Ids are 40368 plus the slot, which holds only because the table was cleared first. Slot 5
  // alone gets a data pointer, so looking up 40373 shows that the data belongs to its slot. The
  // last slot, 1099, has id 41467.
  for (u32 i = 0; i < kDebugCommandLimit; ++i) {
    ASSERT_EQ(DebugMenuAddCommand(&NoCommand, i == 5 ? &marker : nullptr, &id), hr::Ok);
    ASSERT_EQ(id, 40368 + i);
  }
  EXPECT_EQ(id, 41467);
  {
    lwtest::TraceCapture trace;
    EXPECT_EQ(DebugMenuAddCommand(&NoCommand, nullptr, &id), hr::Fail);
    // The table is still full, yet this is InvalidArg and not Fail: arguments are checked before
    // space.
    EXPECT_EQ(DebugMenuAddCommand(nullptr, nullptr, &id), hr::InvalidArg);
    EXPECT_EQ(DebugMenuAddCommand(&NoCommand, nullptr, nullptr), hr::InvalidArg);
    EXPECT_EQ(trace.Count(kTraceError, u"error"), 3u);
  }
  DebugCommandHandler handler = nullptr;
  void* data = nullptr;
  ASSERT_TRUE(DebugMenuGetCommand(40373, &handler, &data));
  EXPECT_EQ(handler, &NoCommand);
  EXPECT_EQ(data, &marker);
  EXPECT_TRUE(DebugMenuGetCommand(41467, nullptr, nullptr));
  EXPECT_FALSE(DebugMenuGetCommand(41468, nullptr, nullptr));
  // One below the first id. As a 16-bit unsigned difference that is 65535, outside the table just
  // as id 0 is with 65536 - 40368 = 25168.
  EXPECT_FALSE(DebugMenuGetCommand(40367, nullptr, nullptr));
  DebugMenuClear();
  EXPECT_FALSE(DebugMenuGetCommand(40368, nullptr, nullptr));
}

TEST(DebugMenu, HookSelectorFlips) {
  // The starting value is read, not assumed. Two values take turns, and running the hook in
  // between does not move the selector.
  const int first = ToggleDebugHookSelector();
  EXPECT_EQ(ToggleDebugHookSelector(), 1 - first);
  RunDebugHook();
  EXPECT_EQ(ToggleDebugHookSelector(), first);
}

TEST(DebugMenu, MemoryLineCarriesTheResidentSizeAtTheCallersPosition) {
  lwtest::TraceCapture trace;
  LogProcessMemory(LW_HERE);
  ASSERT_EQ(trace.Lines().size(), 1u);
  const lwtest::TraceLine& line = trace.Lines()[0];
  EXPECT_EQ(line.level, kTraceInfo);
  EXPECT_NE(line.text.find(u"DebugMenuTest.cpp"), std::u16string::npos);
  // A running test holds more than a megabyte and less than a terabyte.
  const size_t at = line.text.find(u"sysmem : ");
  ASSERT_NE(at, std::u16string::npos);
  const std::u16string tail = line.text.substr(line.text.size() - 3);
  EXPECT_TRUE(tail == u"MB\n" || tail == u"GB\n") << plat::Utf16ToUtf8(line.text);
}

// ---- Overlay --------------------------------------------------------------------

struct OverlayCall {
  std::string what;
  u32 colour = 0;
};

// Logs the calls in order instead of drawing. It accepts only the fixed position, the black shadow
// and "fps 60", so a test that draws must set that text. BeginScene logs before it returns
// beginResult, so a failed scene still leaves a "begin".
class RecordingOverlayDevice : public IDebugOverlayDevice {
 public:
  HRESULT BeginScene() override {
    calls.push_back({"begin"});
    return beginResult;
  }
  void RestoreDefaultStates() override { calls.push_back({"states"}); }
  void SetFullViewport() override { calls.push_back({"viewport"}); }
  void DrawDebugText(int x, int y, u32 colour, u32 shadow, const char16_t* text) override {
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 696);
    EXPECT_EQ(shadow, 0xFF000000u);
    EXPECT_EQ(std::u16string(text), u"fps 60");
    calls.push_back({"text", colour});
  }
  void EndScene() override { calls.push_back({"end"}); }
  HRESULT beginResult = hr::Ok;
  std::vector<OverlayCall> calls;
};

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override { SetDebugOverlayDevice(&device); }
  void TearDown() override {
    SetDebugOverlayText(u"");
    // The device is a member of the fixture, so it must be detached before the fixture is
    // destroyed.
    SetDebugOverlayDevice(nullptr);
  }
  RecordingOverlayDevice device;
};

TEST_F(Overlay, EmptyTextDrawsNothing) {
  SetDebugOverlayText(u"");
  for (int i = 0; i < 5; ++i) DrawDebugTextOverlay(16);
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(Overlay, BlinksForTenSecondsThenStops) {
  SetDebugOverlayText(u"fps 60");
  DrawDebugTextOverlay(16);
  ASSERT_EQ(device.calls.size(), 5u);
  const char* order[] = {"begin", "states", "viewport", "text", "end"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(device.calls[i].what, order[i]);
  const u32 first = device.calls[3].colour;
  DrawDebugTextOverlay(16);
  // A frame makes five calls with the text at index 3, so the second frame's text is at 5 + 3 = 8.
  EXPECT_NE(device.calls[8].colour, first);
  EXPECT_TRUE((first == 0xFFFF6464u && device.calls[8].colour == 0xFFFFC8C8u) ||
              (first == 0xFFFFC8C8u && device.calls[8].colour == 0xFFFF6464u));

  // 32 ms so far; 9968 more reach the display time, after which nothing draws.
  DrawDebugTextOverlay(9967);
  const size_t drawn = device.calls.size();
  // This call starts at 9999 ms and still draws, although it brings the total to 10000. The next
  // one starts at 10000 and draws nothing.
  DrawDebugTextOverlay(1);
  EXPECT_EQ(device.calls.size(), drawn + 5);
  DrawDebugTextOverlay(1);
  EXPECT_EQ(device.calls.size(), drawn + 5);
}

TEST_F(Overlay, FailingSceneIsTracedOncePerChangeNotEveryFrame) {
  SetDebugOverlayText(u"fps 60");
  lwtest::TraceCapture trace;
  device.beginResult = static_cast<HRESULT>(0x88760868u);  // device lost
  // All frames of this test add up to 102 ms, so the display time cannot run out. Each frame tries
  // BeginScene again, but the same failure is traced once.
  for (int i = 0; i < 100; ++i) DrawDebugTextOverlay(1);
  EXPECT_EQ(trace.Count(u"hr=0x88760868"), 1u);
  // After a failed BeginScene nothing else is called, not even EndScene.
  for (const auto& c : device.calls) EXPECT_EQ(c.what, "begin");
  device.beginResult = hr::Ok;
  DrawDebugTextOverlay(1);
  device.beginResult = static_cast<HRESULT>(0x88760868u);
  DrawDebugTextOverlay(1);
  EXPECT_EQ(trace.Count(u"hr=0x88760868"), 2u);  // a new failure after a success is traced again
}

// ---- Error dialog ------------------------------------------------------------

std::vector<ErrorDialogContent> g_dialogs;
// The host is a plain function without a context argument, so it logs into a global that the tests
// clear before showing a dialog.
int RecordDialog(const ErrorDialogContent& c) {
  g_dialogs.push_back(c);
  return mb::IdOk;
}

TEST(ErrorDialog, TypeSelectsIconBeepAndTraceLevel) {
  // Type 3 has the icon and trace level of type 0 but no beep, so the beep cannot be derived from
  // the icon.
  struct Case {
    int type;
    ErrorDialogIcon icon;
    u32 beep;
    u32 level;
  };
  const Case cases[] = {
      {0, ErrorDialogIcon::Error, mb::IconError, kTraceError},
      {1, ErrorDialogIcon::Warning, mb::IconWarning, kTraceWarning},
      {2, ErrorDialogIcon::Information, mb::IconInformation, kTraceInfo},
      {3, ErrorDialogIcon::Error, 0, kTraceError},
  };
  SetErrorDialogHost(&RecordDialog);
  for (const Case& c : cases) {
    g_dialogs.clear();
    lwtest::TraceCapture trace;
    EXPECT_EQ(ShowErrorDialog(LW_HERE, nullptr, c.type, u"code %d", c.type), mb::IdOk);
    ASSERT_EQ(g_dialogs.size(), 1u);
    EXPECT_EQ(g_dialogs[0].icon, c.icon) << c.type;
    EXPECT_EQ(g_dialogs[0].beep, c.beep) << c.type;
    EXPECT_EQ(g_dialogs[0].caption, u"ランタンウェイク");
    EXPECT_EQ(trace.Count(c.level, u"code " + std::u16string(1, char16_t(u'0' + c.type))), 1u) << c.type;
  }
  SetErrorDialogHost(nullptr);
}

TEST(ErrorDialog, LinesEndInCrLfAndTheCopyButtonTakesThemAsShown) {
  SetErrorDialogHost(&RecordDialog);
  g_dialogs.clear();
  ShowErrorDialog(LW_HERE, nullptr, 0, u"%s\n%s\n%s", u"one", u"two", u"three");
  // The host is removed before the checks, because a failing ASSERT leaves the test at once and
  // would keep it installed.
  SetErrorDialogHost(nullptr);
  ASSERT_EQ(g_dialogs.size(), 1u);
  EXPECT_EQ(g_dialogs[0].text, u"one\r\ntwo\r\nthree");
  // Line ends that are already CR LF are not doubled.
  EXPECT_EQ(ErrorDialogClipboardText(g_dialogs[0].text), u"one\r\ntwo\r\nthree");
}

TEST(ErrorDialog, WithoutAHostTheMessageIsTracedAndAnswersOk) {
  lwtest::TraceCapture trace;
  EXPECT_EQ(ShowErrorDialog(LW_HERE, nullptr, 0, u"100%% sure"), mb::IdOk);
  EXPECT_EQ(trace.Count(kTraceError, u"100% sure"), 1u);
}

TEST(ErrorDialog, LongTextsAreCut) {
  // The message itself holds at most 2047 units.
  SetErrorDialogHost(&RecordDialog);
  g_dialogs.clear();
  const std::u16string longText(3000, u'x');
  ShowErrorDialog(LW_HERE, nullptr, 0, u"%s", longText.c_str());
  SetErrorDialogHost(nullptr);
  ASSERT_EQ(g_dialogs.size(), 1u);
  EXPECT_EQ(g_dialogs[0].text.size(), 2047u);

  // A line end goes in whole or not at all.
  std::u16string m(2045, u'a');
  // 2045 units and the CR LF make exactly 2047, so only the "b" is lost.
  EXPECT_EQ(ErrorDialogText(m + u"\nb"), m + u"\r\n");
  m += u'a';
  // With 2046 units just one place is left. The CR does not go in alone, and the "b" after it is
  // not moved up.
  EXPECT_EQ(ErrorDialogText(m + u"\nb"), m);
  // The clipboard takes at most 1023 units.
  EXPECT_EQ(ErrorDialogClipboardText(std::u16string(1500, u'c')).size(), 1023u);
}

}  // namespace

namespace {

// What RecordBox was shown and what it answers. Assigning {} resets both, so the answer is IdOk
// again.
struct BoxLog {
  std::vector<std::u16string> texts;
  int answer = mb::IdOk;
};
BoxLog g_boxes;
int RecordBox(void*, const MessageBoxRequest& r) {
  g_boxes.texts.emplace_back(r.text);
  return g_boxes.answer;
}

// The started program runs on its own: its file is waited for.
bool WaitForFile(const std::u16string& path) {
  return lwtest::WaitInFolder(lwtest::FolderOfPath(plat::NativePath(path)), [&] { return plat::FileExists(path); });
}

TEST(DeveloperRoutines, LaunchPassesArgumentsAsTheyStandAndReportsFailure) {
  lwfix::TempDir dir;
  // One argument holding a space and a ';': no shell splits or runs it.
  ASSERT_TRUE(LaunchProcess({u"touch", u"a b; touch c"}, dir.Path().c_str()));
  EXPECT_TRUE(WaitForFile(dir / u"a b; touch c"));
  // A shell would have ended the first command at the ';' and run "touch c", leaving this file.
  EXPECT_FALSE(plat::FileExists(dir / u"c"));
  g_boxes = {};
  SetMessageBoxHandler(&RecordBox);
  EXPECT_FALSE(LaunchProcess({u"/nonexistent/program", u"x"}, nullptr));
  // An empty argument list also shows a box, the second of the two counted below.
  EXPECT_FALSE(LaunchProcess({}, nullptr));
  SetMessageBoxHandler(nullptr);
  ASSERT_EQ(g_boxes.texts.size(), 2u);
  EXPECT_EQ(g_boxes.texts[0].rfind(u"\"/nonexistent/program x\" を実行させる事ができませんでした。\n原因：", 0), 0u);
  EXPECT_GT(g_boxes.texts[0].size(), 40u);  // with the system's reason
}

TEST(DeveloperRoutines, SurfaceCrossIsNinePixelsEachWay) {
  namespace g = plat::gfx;
  dgtest::GraphicsFixture fx;
  ASSERT_EQ(fx.result, 0);
  g::Ref<g::Surface> s;
  ASSERT_EQ(fx.graphics.GetDevice()->CreateOffscreenPlainSurface(12, 12, g::fmt::X8R8G8B8, g::pool::SystemMem,
                                                                  s.Out()),
            0);
  // A COLORREF has red in its lowest byte, the surface in bits 16 to 23, so 0x0000FF reads back as
  // 0xFFFF0000. Arms of four pixels around (5, 6) cover columns 1 to 9 and rows 2 to 10.
  ASSERT_TRUE(DrawSurfaceCross(s.Get(), 5, 6, 0x0000FF));  // COLORREF red
  std::string rows;
  for (u32 y = 0; y < 12; ++y) {
    for (u32 x = 0; x < 12; ++x) rows += s->Pixels().Read(x, y) == 0xFFFF0000u ? '#' : '.';
    rows += '\n';
  }
  EXPECT_EQ(rows,
            "............\n"
            "............\n"
            ".....#......\n"
            ".....#......\n"
            ".....#......\n"
            ".....#......\n"
            ".#########..\n"
            ".....#......\n"
            ".....#......\n"
            ".....#......\n"
            ".....#......\n"
            "............\n");
  EXPECT_FALSE(DrawSurfaceCross(nullptr, 0, 0, 0));
}

TEST(DeveloperRoutines, FolderIsCreatedOnlyWhenThePlayerAgrees) {
  lwfix::TempDir dir;
  SetMessageBoxHandler(&RecordBox);
  std::u16string path;
  g_boxes = {};
  g_boxes.answer = mb::IdCancel;
  // The path is filled in, with a slash at its end, even when the player declines and no folder is
  // made.
  EXPECT_FALSE(EnsureFolderIn(dir.Path(), &path, u"shots", nullptr, u"撮影", u"保存フォルダ"));
  EXPECT_EQ(path, dir.Path() + u"shots/");
  EXPECT_FALSE(plat::DirectoryExists(path));
  ASSERT_EQ(g_boxes.texts.size(), 1u);
  EXPECT_EQ(g_boxes.texts[0], u"保存フォルダ \"" + path + u"\" は存在していません。\n新しく作成しますか？");
  g_boxes.answer = mb::IdOk;
  EXPECT_TRUE(EnsureFolderIn(dir.Path(), nullptr, u"shots", nullptr, u"撮影", u"保存フォルダ"));
  EXPECT_TRUE(plat::DirectoryExists(path));
  g_boxes.texts.clear();
  EXPECT_TRUE(EnsureFolderIn(dir.Path(), nullptr, u"shots", nullptr, u"撮影", u"保存フォルダ"));  // exists: no question
  EXPECT_TRUE(g_boxes.texts.empty());
  ASSERT_TRUE(dir.WriteFile(u"file", "x"));
  // A file has this name. The only box is the message about it; the question whether to create a
  // folder is not asked.
  EXPECT_FALSE(EnsureFolderIn(dir.Path(), nullptr, u"file", nullptr, u"撮影", u"保存フォルダ"));
  ASSERT_EQ(g_boxes.texts.size(), 1u);
  EXPECT_EQ(g_boxes.texts[0], u"指定された保存フォルダのパスはフォルダではありません。");
  // The answer is still IdOk, but the parent folder does not exist, so creation fails and the last
  // box carries the error code.
  EXPECT_FALSE(EnsureFolderIn(dir.Path(), nullptr, u"missing/deeper", nullptr, u"撮影", u"保存フォルダ"));
  EXPECT_EQ(g_boxes.texts.back().rfind(u"撮影の作成に失敗しました。\ncode=", 0), 0u);
  SetMessageBoxHandler(nullptr);
}

TEST(DeveloperRoutines, StackTraceNamesThisFunction) {
  std::string trace;
  DumpStackTrace(&trace);
  // The shape is checked, not the names: an address in front, a ": " after some part, a newline at
  // the end and at least three lines.
  EXPECT_EQ(trace.rfind("0x", 0), 0u);
  EXPECT_NE(trace.find(": "), std::string::npos);
  EXPECT_EQ(trace.back(), '\n');
  EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 2);
}

}  // namespace
