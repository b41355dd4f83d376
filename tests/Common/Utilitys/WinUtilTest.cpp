#include "Common/Utilitys/WinUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Common/TraceCapture.h"
#include "Common/Utilitys/CommonControlFook.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/posix/ChildSignals.h"
#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

using namespace plat::ui;

// A window that is only a rectangle.
struct Box : Window {
  Rect r;
  Window* parent = nullptr;
  explicit Box(Rect rect, Window* p = nullptr) : r(rect), parent(p) {}
  Rect WindowRect() const override { return r; }
  void SetWindowRect(const Rect& x) override { r = x; }
  Window* ParentWindow() const override { return parent; }
};

std::vector<MonitorInfo> TwoMonitors() {
  return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false}};
}

class Placement : public ::testing::Test {
 protected:
  void SetUp() override { SetMonitorSource(&TwoMonitors); }
  void TearDown() override { SetMonitorSource(nullptr); }
};

TEST_F(Placement, CentringInARectKeepsTheWindowInsideTheBounds) {
  struct Case {
    Rect rect;
    bool work;
    Point at;
  } cases[] = {
      {{0, 0, 1000, 600}, true, {300, 200}},         // fits: centred
      {{1700, 100, 2100, 300}, true, {1520, 100}},   // past the work area's right edge: pulled back
      {{1700, 100, 2100, 300}, false, {1700, 100}},  // the virtual screen is wider
      {{-500, -300, -100, 100}, false, {0, 0}},      // past the left and top edges
      {{0, 900, 400, 1100}, true, {0, 840}},         // past the work area's bottom
  };
  for (const Case& c : cases) {
    Box w({0, 0, 400, 200});
    CenterWindowInRect(&w, &c.rect, c.work);
    EXPECT_EQ((Point{w.r.left, w.r.top}), c.at) << c.rect.left << "," << c.rect.top << " " << c.work;
    EXPECT_EQ(w.r.Width(), 400);
  }
  Box parent({100, 100, 500, 500});
  Box child({0, 0, 200, 100}, &parent);
  CenterWindowOnParent(&child, true);
  EXPECT_EQ(child.r, (Rect{200, 250, 400, 350}));
  Box other({0, 0, 100, 100});
  CenterWindowOn(&parent, &other);
  EXPECT_EQ(other.r, (Rect{250, 250, 350, 350}));
  CenterWindowInWorkArea(&other, false);
  EXPECT_EQ(other.r, (Rect{910, 470, 1010, 570}));
}

std::vector<MonitorInfo> PanelOnTheLeft() { return {{{0, 0, 1920, 1080}, {72, 0, 1920, 1080}, true}}; }
std::vector<MonitorInfo> PanelOnTop() { return {{{0, 0, 1920, 1080}, {0, 32, 1920, 1080}, true}}; }
std::vector<MonitorInfo> PrimaryRightOfAnother() { return {{{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, true}}; }

// The game's window (1280x720 inside a frame) centred in what the panels
// leave free, on the monitor the work area belongs to.
TEST_F(Placement, CentringInTheWorkAreaCountsFromItsOwnCorner) {
  struct Case {
    MonitorSource monitors;
    Rect at;
  } cases[] = {
      {&PanelOnTheLeft, {72 + 277, 173, 72 + 277 + 1294, 173 + 734}},
      {&PanelOnTop, {313, 32 + 157, 313 + 1294, 32 + 157 + 734}},
      {&PrimaryRightOfAnother, {1920 + 313, 153, 1920 + 313 + 1294, 153 + 734}},
  };
  for (const Case& c : cases) {
    SetMonitorSource(c.monitors);
    Box w({0, 0, 1294, 734});
    CenterWindowInWorkArea(&w, false);
    EXPECT_EQ(w.r, c.at) << c.at.left << "," << c.at.top;
  }
}

// A tooltip keeps the program's delays; a tool covers the window's client
// area, or the rectangle given; a missing argument adds nothing.
TEST(Tooltips, ToolsCoverTheClientAreaOrTheGivenRectangle) {
  struct Framed : Box {
    using Box::Box;
    Rect ClientRectOnScreen() const override { return {r.left + 3, r.top + 20, r.right - 3, r.bottom - 3}; }
  };
  Framed parent({100, 100, 500, 400});
  std::unique_ptr<TooltipWindow> tip(CreateTooltipWindow(&parent));
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->parent, &parent);
  EXPECT_EQ(tip->autoPopMs, 30000u);
  EXPECT_EQ(tip->initialMs, 200u);
  EXPECT_EQ(tip->maxTipWidth, 1280);
  Framed column({110, 120, 210, 160});
  EXPECT_TRUE(AddToolTip(tip.get(), &column, u"title"));
  const Rect part{4, 5, 40, 15};
  EXPECT_TRUE(AddToolTipRect(tip.get(), &parent, &part, u"part"));
  ASSERT_EQ(tip->tools.size(), 2u);
  EXPECT_EQ(tip->tools[0].window, &column);
  EXPECT_EQ(tip->tools[0].rect, (Rect{0, 0, 94, 17})) << "client coordinates of the window's own client area";
  EXPECT_EQ(tip->tools[0].text, u"title");
  EXPECT_EQ(tip->tools[1].window, &parent);
  EXPECT_EQ(tip->tools[1].rect, part);
  EXPECT_EQ(tip->tools[1].text, u"part");
  EXPECT_FALSE(AddToolTip(nullptr, &column, u"x"));
  EXPECT_FALSE(AddToolTip(tip.get(), nullptr, u"x"));
  EXPECT_FALSE(AddToolTip(tip.get(), &column, nullptr));
  EXPECT_FALSE(AddToolTipRect(tip.get(), &parent, nullptr, u"x"));
  EXPECT_FALSE(AddToolTipRect(nullptr, &parent, &part, u"x"));
  EXPECT_FALSE(AddToolTipRect(tip.get(), nullptr, &part, u"x"));
  EXPECT_FALSE(AddToolTipRect(tip.get(), &parent, &part, nullptr));
  EXPECT_EQ(tip->tools.size(), 2u);
}

TEST_F(Placement, MonitorList) {
  lwtest::TraceCapture trace;
  CMonitorList list;
  ASSERT_EQ(list.Enumerate(), hr::Ok);
  EXPECT_EQ(list.GetCount(), 2u);
  MonitorInfo info;
  ASSERT_EQ(list.GetInfo(1, &info), hr::Ok);
  EXPECT_EQ(info.monitor.left, 1920);
  EXPECT_EQ(list.GetMonitor(1), 2u);
  EXPECT_EQ(list.GetMonitor(2), 0u);
  EXPECT_TRUE(Failed(list.GetInfo(2, &info)));
  EXPECT_EQ(trace.Count(u"error"), 2u);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(FileVersion, FourNumbersUpTo255) {
  lwtest::TraceCapture trace;
  EXPECT_EQ(PackFileVersion(u"1, 2, 3, 4"), 0x01020304u);
  EXPECT_EQ(PackFileVersion(u"1.2.3.256"), 0xFFFFFFFFu);
  EXPECT_EQ(PackFileVersion(u"1.2.3"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadFileVersion(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(ReadFileVersion(u"/no/such/file"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadFileVersion(plat::ExecutablePath().c_str()), 0x01000000u);
}

TEST(SingleInstance, ASecondClaimOfTheSameNameFails) {
  lwfix::TempDir dir;
  const std::string runtime = plat::Utf16ToUtf8(dir.Path());
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_TRUE(AcquireSingleInstance(u"vendrasol|lanternwake|{test}", nullptr, nullptr));
  EXPECT_FALSE(AcquireSingleInstance(u"vendrasol|lanternwake|{test}", nullptr, nullptr));
  EXPECT_TRUE(AcquireSingleInstance(u"vendrasol|lanternwake|{other}", nullptr, nullptr));
  EXPECT_FALSE(AcquireSingleInstance(nullptr, nullptr, nullptr));
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

// A runtime folder that takes no file (missing, a file in its place, read-only
// where the user's rights count) is passed over as if none were named: the
// claim is made in the temporary folder and still keeps a second one out.
// With no folder at all that takes it, the game starts without the claim.
TEST(SingleInstance, ARuntimeFolderThatTakesNoFileFallsBackToTheTemporaryFolder) {
  lwfix::TempDir dir;
  const std::string root = plat::Utf16ToUtf8(dir.Path());
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedRuntime = oldRuntime ? oldRuntime : "", savedTmp = oldTmp ? oldTmp : "";
  const std::string tmp = root + "tmp/", readOnly = root + "read-only", aFile = root + "a-file";
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(readOnly.c_str(), 0500), 0);
  ASSERT_TRUE(dir.WriteFile(u"a-file", {1}));
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string uid = std::to_string(::getuid());
  const struct {
    const char* name;
    std::string runtime;
  } cases[] = {{"missing", root + "no-such-folder"}, {"a file", aFile}, {"read-only", readOnly}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    const std::string name = "lw_fallback" + std::to_string(n);
    const std::u16string claim = u"lw|fallback" + plat::Utf8ToUtf16(std::to_string(n++));
    EXPECT_TRUE(AcquireSingleInstance(claim.c_str(), nullptr, nullptr));
    EXPECT_FALSE(AcquireSingleInstance(claim.c_str(), nullptr, nullptr));
    // A privileged run writes into the read-only folder: the claim is there.
    const bool inRuntime = ::access((c.runtime + "/" + name + ".lock").c_str(), F_OK) == 0;
    EXPECT_NE(inRuntime, ::access((tmp + name + "-" + uid + ".lock").c_str(), F_OK) == 0);
  }
  // Neither folder takes the file.
  setenv("XDG_RUNTIME_DIR", (root + "no-such-folder").c_str(), 1);
  setenv("TMPDIR", (root + "no-such-tmp/").c_str(), 1);
  EXPECT_TRUE(AcquireSingleInstance(u"lw|nowhere", nullptr, nullptr));
  EXPECT_TRUE(AcquireSingleInstance(u"lw|nowhere", nullptr, nullptr));

  if (oldRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1);
  else unsetenv("TMPDIR");
}

// Without a runtime folder the claim is a file of this user's in the temporary
// folder, named with the user id. Whatever another user planted at that name
// (a link, a FIFO, a file of theirs, even one they hold locked) neither keeps
// the game from starting nor makes the open create a file anywhere.
TEST(SingleInstance, APlantedFileOrLinkNeitherBlocksNorCreates) {
  lwfix::TempDir dir;
  const std::string tmp = plat::Utf16ToUtf8(dir.Path());
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedRuntime = oldRuntime ? oldRuntime : "", savedTmp = oldTmp ? oldTmp : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string uid = std::to_string(::getuid());
  const auto lockOf = [&](const std::string& name) { return tmp + name + "-" + uid + ".lock"; };

  // The claim itself: per user, mode 0600, exclusive.
  EXPECT_TRUE(AcquireSingleInstance(u"lw|own", nullptr, nullptr));
  struct stat st;
  ASSERT_EQ(::lstat(lockOf("lw_own").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(AcquireSingleInstance(u"lw|own", nullptr, nullptr));

  const std::string target = tmp + "victim";
  const struct {
    const char* name;
    std::function<bool(const std::string&)> plant;
  } cases[] = {
      {"link", [&](const std::string& at) { return ::symlink(target.c_str(), at.c_str()) == 0; }},
      {"link to a folder", [&](const std::string& at) { return ::symlink(tmp.c_str(), at.c_str()) == 0; }},
      {"fifo", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
      {"folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0777) == 0; }},
      {"another user's locked file",
       [](const std::string& at) {
         const int fd = ::open(at.c_str(), O_RDWR | O_CREAT, 0666);
         // Only a privileged test run can give the file away; without it the
         // file is this user's own and the case shows nothing new.
         const bool ok = fd >= 0 && ::fchown(fd, 4321, 4321) == 0 && ::fchmod(fd, 0666) == 0 && ::flock(fd, LOCK_EX) == 0;
         if (!ok && fd >= 0) ::close(fd);
         return ok;  // the descriptor stays open: the lock is held for the test's life
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string name = u"lw|case" + plat::Utf8ToUtf16(std::to_string(n));
    const std::string at = lockOf("lw_case" + std::to_string(n++));
    if (!c.plant(at)) {
      ::unlink(at.c_str());
      continue;
    }
    EXPECT_TRUE(AcquireSingleInstance(name.c_str(), nullptr, nullptr));
    EXPECT_NE(::access(target.c_str(), F_OK), 0);  // nothing created through the link
  }

  if (oldRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(OpenFolder, StartsTheOpenerAndTracesAFailure) {
  lwtest::TraceCapture trace;
  SetFolderOpener("true");
  EXPECT_TRUE(OpenFolderInShell(u"C:\\games\\lanternwake\\"));
  SetFolderOpener("/nonexistent/opener");
  EXPECT_FALSE(OpenFolderInShell(u"/tmp"));
  EXPECT_TRUE(trace.Has(u"dir open filed : code="));
  SetFolderOpener("xdg-open");
}

// The game blocks SIGINT and SIGTERM for its signal watcher; the opener
// (a file manager, for long) must not keep them blocked.
TEST(OpenFolder, TheOpenerStartsWithNoStopSignalBlocked) {
  lwfix::TempDir dir;
  const std::string status = plat::Utf16ToUtf8(dir / u"status");
  // bash as the opener runs the "folder", a script; unlike dash, it keeps
  // the mask it was started with. The script copies its status with a
  // builtin: bash blocks INT and TERM while it forks and waits, so its status
  // read by a program it starts (cp) may show them blocked by bash itself.
  ASSERT_TRUE(dir.WriteFile(u"copy.sh", "while IFS= read -r l; do printf '%s\\n' \"$l\"; done < /proc/$$/status > '" +
                                            status + ".tmp' && mv '" + status + ".tmp' '" + status + "'\n"));
  SetFolderOpener("bash");
  {
    const lwtest::BlockedStopSignals blocked;
    EXPECT_TRUE(OpenFolderInShell((dir / u"copy.sh").c_str()));
  }
  SetFolderOpener("xdg-open");
  EXPECT_EQ(lwtest::BlockedStopSignalsIn(status), std::optional<std::string>(""));
}

TEST(BlinkCounter, PhasesAlternateAndEnd) {
  BlinkCounter b;
  EXPECT_FALSE(b.Start(10, 20, 0));
  EXPECT_EQ(b.Step(5), BlinkCounter::kDone);
  ASSERT_TRUE(b.Start(10, 20, 2));  // three phases: 20, then 10 (count 3 was odd), then 20
  EXPECT_EQ(b.Step(19), BlinkCounter::kOdd);
  EXPECT_EQ(b.Step(1), BlinkCounter::kPhaseEnded);
  EXPECT_EQ(b.Step(10), BlinkCounter::kPhaseEnded | BlinkCounter::kOdd);
  EXPECT_EQ(b.Step(25), BlinkCounter::kPhaseEnded | BlinkCounter::kDone);
  EXPECT_EQ(b.Step(1), BlinkCounter::kDone);
}

DialogTemplate Plain() {
  DialogTemplate t;
  t.resourceId = 800;
  t.du = {100, 60};
  t.rows = {{30, CtlKind::Check, u"c", {0, 0, 40, 10}, 0}, {1, CtlKind::Button, u"OK", {50, 40, 90, 54}, ctl::Default}};
  return t;
}

struct Counting : CSubClassDialogItem {
  std::vector<MsgKind> seen;
  bool swallow = false;
  bool OnMessage(Control&, const Msg& m, intptr_t*) override {
    seen.push_back(m.kind);
    return swallow && m.kind == MsgKind::KeyDown;
  }
};

TEST(SubClassDialogItem, SeesMessagesFirstAndLetsGoWhenTheControlGoes) {
  HeadlessHost host;
  Dialog* d = host.OpenModeless(Plain(), [](Dialog&, const Msg&) -> intptr_t { return 0; });
  Counting item;
  EXPECT_FALSE(item.Attach(d, 999));
  ASSERT_TRUE(item.Attach(d, 30));
  d->SetFocus(30);
  item.swallow = true;
  d->Key(plat::vk::kSpace);
  EXPECT_FALSE(d->Item(30).Checked());  // swallowed
  item.swallow = false;
  d->Key(plat::vk::kSpace);
  EXPECT_TRUE(d->Item(30).Checked());
  item.Enable(false);
  EXPECT_FALSE(d->Item(30).Enabled());
  d->Close();
  host.Pump();
  EXPECT_EQ(item.seen.back(), MsgKind::Destroy);
  EXPECT_FALSE(item.IsAttached());
  EXPECT_TRUE(GetDlgCheck(nullptr, 30) == false);
}

TEST(CommonControlFook, RegistryAndSimpleEdit) {
  lwtest::TraceCapture trace;
  CCommonControlFookControl registry;
  intptr_t result = 0;
  NotifyHeader header;
  EXPECT_FALSE(registry.DispatchNotify(&header, &result));

  HeadlessHost host;
  Dialog* d = host.OpenModeless(Plain(), [](Dialog&, const Msg&) -> intptr_t { return 0; });
  CCommonControlFook_SimpleEdit edit;
  const Rect r{10, 10, 110, 30};
  EXPECT_EQ(edit.Open(d, u"abc", nullptr, &registry), hr::InvalidArg);
  ASSERT_EQ(edit.Open(d, u"abc", &r, &registry), hr::Ok);
  EXPECT_EQ(registry.Register(&edit), static_cast<HRESULT>(0x80071392u));
  EXPECT_TRUE(registry.IsRegistered(&edit));
  header.from = edit.GetWindow();
  EXPECT_FALSE(registry.DispatchNotify(&header, &result));  // found, but it does not handle notices
  // Typing is limited to ten characters; Enter keeps the text and closes the box.
  for (char16_t c : std::u16string(u"defghijklmnop")) d->Char(c);
  d->Key(plat::vk::kReturn);
  EXPECT_EQ(edit.GetText(), u"abcdefghij");
  EXPECT_FALSE(edit.IsOpen());
  EXPECT_FALSE(d->HasItem(CCommonControlFook_SimpleEdit::kEditId));
  EXPECT_FALSE(registry.IsRegistered(&edit));
  // Esc empties the text.
  ASSERT_EQ(edit.Open(d, u"x", &r, &registry), hr::Ok);
  d->Key(plat::vk::kEscape);
  EXPECT_TRUE(edit.GetText().empty());
  EXPECT_FALSE(edit.IsOpen());
}

}  // namespace
