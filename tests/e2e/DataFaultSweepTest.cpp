// Every file of the demo data, each broken in every way a player's disk or
// a packager can break it, played from start-up through the title and a new
// game, its save screen opened and closed, onto the field map, past it to
// the lighthouse and on through the movie (played to its end) and the staff
// roll to the title and out: nothing crashes,
// hangs or reads outside the data folder, and the player is told once, in
// the exit dialog of a run that ends or in one box of a run that plays on,
// which file failed, how, and with the code its read failed with.
//
// The files are those of the tree an install copies, so a new data file is
// swept too; the install settings (outside the data folder) are swept with
// every fault but the link out. The cases are cut into shards that ctest
// runs side by side. Each shard writes its rows of the whole table (file x
// fault -> what the player is told, whether the run ends or plays on) into
// a folder (LW_DATA_SWEEP_OUT, else "data-fault-sweep" in the working
// folder) and puts together the markdown table of every shard there.
// LW_DATA_SWEEP_FILES (names below the data folder, or "(install file)",
// separated by commas) sweeps only those files, to look again at a few rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/MainWindow.h"
#include "Common/Tasks/Movie2Task.h"
#include "e2e/FieldMapScripts.h"
#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

namespace e2e::datasweep {
namespace {

namespace fs = std::filesystem;

enum class Fault { Missing, Cut, Zeroed, Empty, Folder, Pipe, LinkOut };
constexpr Fault kFaults[] = {Fault::Missing, Fault::Cut,  Fault::Zeroed, Fault::Empty,
                             Fault::Folder,  Fault::Pipe, Fault::LinkOut};

const char *FaultName(Fault f) {
  switch (f) {
  case Fault::Missing: return "missing";
  case Fault::Cut: return "cut in half";
  case Fault::Zeroed: return "first 4 KiB zeroed";
  case Fault::Empty: return "empty";
  case Fault::Folder: return "a folder";
  case Fault::Pipe: return "a pipe";
  case Fault::LinkOut: return "a link out of the data folder";
  }
  return "?";
}

// The name the sweep gives the install settings among the data files.
constexpr char16_t kInstallFile[] = u"(install file)";

// What the player is told a file ails (the exit dialog's and the boxes'
// line under the file's path). A link out is said in words of its own; the
// sweep asks only that they say "outside" (外).
const char *FaultText(Fault f) {
  switch (f) {
  case Fault::Missing: return "ファイルが見つかりません。";
  case Fault::Cut:
  case Fault::Zeroed: return "ファイルが壊れています。";
  case Fault::Empty: return "ファイルが空です。";
  case Fault::Folder:
  case Fault::Pipe: return "ファイルではありません（フォルダなどが置かれています）。";
  case Fault::LinkOut: return "外";
  }
  return "?";
}

constexpr const char *kExitText = "エラーが発生したため、アプリケーションを終了します。";
constexpr const char *kBrokenDataText =
    "インストールしたデータが破損している可能性があります。再インストールをしてください。";

// The demo tree's files, below the data folder, in order: what a fresh
// install copies, without the build's list of the files it wrote and the
// install settings the install writes outside (swept as kInstallFile).
std::vector<std::u16string> DataFiles() {
  static const std::vector<std::u16string> files = [] {
    Install install;
    const fs::path root = plat::Utf16ToUtf8(install.Data());
    std::vector<std::u16string> out;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file())
        continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      if (rel == ".demo-files" || rel == "install.ini" || rel.rfind("SaveData/", 0) == 0)
        continue;
      out.push_back(plat::Utf8ToUtf16(rel));
    }
    std::sort(out.begin(), out.end());
    out.push_back(kInstallFile);
    return out;
  }();
  return files;
}

struct Case {
  std::u16string file;
  Fault fault;
};

// The files LW_DATA_SWEEP_FILES names; empty for every file.
std::set<std::u16string> OnlyFiles() {
  std::set<std::u16string> only;
  const char *list = std::getenv("LW_DATA_SWEEP_FILES");
  std::stringstream in(list ? list : "");
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty())
      only.insert(plat::Utf8ToUtf16(name));
  return only;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const std::u16string &file : DataFiles())
    for (Fault f : kFaults)
      // The install settings may live anywhere: a link to them is no fault.
      if (!(file == kInstallFile && f == Fault::LinkOut))
        cases.push_back({file, f});
  return cases;
}

// ---- how the game goes on ----

// A set of faults, one bit each.
using Faults = u32;
constexpr Faults Bit(Fault f) { return 1u << static_cast<u32>(f); }
constexpr Faults kAllFaults = (1u << 7) - 1;
constexpr Faults AllBut(Fault f) { return kAllFaults & ~Bit(f); }

// Files whose every fault the game lives through: the run plays on.
struct LivedThrough {
  const char16_t *file;
  const char *why;
};
const std::vector<LivedThrough> &LivedThroughFiles() {
  static const std::vector<LivedThrough> files = {
      {u"bg0000.wag", "the story plays on without its backgrounds"},
      {u"bg0001.wag", "the story plays on without its backgrounds"},
      {u"bgm0000.bin", "a sound pack that cannot play is muted"},
      {u"se0000.bin", "a sound pack that cannot play is muted"},
      {u"voice/v0000", "a sound pack that cannot play is muted"},
      {u"silent.bin", "sound stays on without its silence"},
      {u"cgv.bin", "a sound pack that cannot play is muted"},
      {u"ef.arc", "a picture animation that cannot load is left out"},
      {u"mv/mv0001.dat", "a movie that cannot be opened is skipped"},
  };
  return files;
}
const LivedThrough *FindLivedThrough(const std::u16string &file) {
  for (const LivedThrough &l : LivedThroughFiles())
    if (file == l.file)
      return &l;
  return nullptr;
}
// Files whose fault the game only traces (the sound start-up plays on
// without its silence): no box.
bool IsTracedOnly(const std::u16string &file) { return file == u"silent.bin"; }

// ---- the rows that fail today, each with what is wrong ----

// Rows whose rule is broken on main, with the reason; they are reported in
// the table and do not fail the test. A crash, a hang or a read outside the
// data folder is never excused, and a listed row that keeps the rule fails
// the sweep until it is taken off, so the list never says more than is so.
// None is listed.
struct Known {
  const char16_t *file;
  Faults faults;
  const char *reason;
};
const std::vector<Known> &KnownFailures() {
  static const std::vector<Known> known = {};
  return known;
}

const Known *FindKnown(const Case &c) {
  for (const Known &k : KnownFailures())
    if (c.file == k.file && (k.faults & Bit(c.fault)))
      return &k;
  return nullptr;
}

// ---- what the game opened ----

// The files opened below a folder (each of its folders watched but
// `skip`), seen through inotify from the test's process while the game's
// process runs: a file refused before it is opened never shows.
class OpenWatch {
public:
  OpenWatch(const std::string &folder, u32 mask, const std::string &skip = {})
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0)
      return;
    Add(folder, "", mask);
    std::error_code ec;
    for (const auto &entry : fs::recursive_directory_iterator(folder, ec)) {
      if (!entry.is_directory() || entry.is_symlink())
        continue;
      const std::string rel = fs::relative(entry.path(), folder).generic_string();
      if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0))
        continue;
      Add(entry.path().string(), rel + "/", mask);
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool Ok() const { return fd_ >= 0 && ok_; }
  // What was opened (or read) since the last call, below the folder.
  std::set<std::string> Take() {
    std::set<std::string> out;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && errno == EINTR)
          continue;
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
        if (e->mask & IN_Q_OVERFLOW)
          ok_ = false;
        else if (!(e->mask & IN_ISDIR) && e->len > 0 && prefixes_.count(e->wd))
          out.insert(prefixes_[e->wd] + e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return out;
  }

private:
  void Add(const std::string &path, const std::string &prefix, u32 mask) {
    const int wd = inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0)
      ok_ = false;
    else
      prefixes_[wd] = prefix;
  }
  int fd_;
  bool ok_ = true;
  std::map<int, std::string> prefixes_;
};

// ---- the road ----

// The lighthouse's text before its last page: past the field map.
constexpr u32 kPastTheMap = 12;

// The scene's movie while its task runs.
CTWork_Movie2 *Movie() { return FindWorkOf<CTWork_Movie2>(); }

// From start-up: the logo, the title, a new game, its first page, the save
// screen opened from the button row and closed again, the pages and choice
// to the field map, the first place on it, that place's scene on through
// its movie (left to play to its end, or to where its file breaks off) and
// the staff roll (ended by the decide key) to the title again, and out by
// the title's quit button.
std::vector<Step> TheRoad() {
  std::vector<Step> script = PastTheLogo();
  script.push_back({"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleNewGame); }});
  script.push_back({"the adventure", [] { return Adventure() != nullptr; }, {}});
  script.push_back({"the row's save button", [] { return road::ReadyForRow(traybit::Save); },
                    [] { ClickTrayButton(traybutton::Save); }});
  script.push_back({"the save window", [] { return IdleSaveWindow() != nullptr; },
                    [] { ClickSaveWindowItem(savewin::kCloseItem); }});
  script.push_back({"the page again after the save window", [] { return road::ReadyForRow(traybit::Save); }, {}});
  script.push_back(ReadOn("the field map", [] { return FieldMap() != nullptr; }));
  script.push_back(ReadOn("the lighthouse past the field map", [] { return road::TextRead(kPastTheMap); }));
  // Nothing clicks while the movie plays: a click would skip it.
  script.push_back(ReadOn("the movie", [] { return Movie() != nullptr || road::StaffRoll() != nullptr; }));
  script.push_back({"the movie played out", [] { return Movie() == nullptr; }, {}});
  script.push_back(ReadOn("the staff roll", [] { return road::StaffRoll() != nullptr; }));
  script.push_back({"the staff roll a second in",
                    [] {
                      StaffRole::CTWork_StaffRole *roll = road::StaffRoll();
                      return roll && roll->Elapsed() >= 1000;
                    },
                    [] { PressKey(plat::vk::kReturn); }});
  script.push_back(ReadOn("the scene's end", [] { return Adventure() == nullptr; }));
  Append(script, QuitFromTheTitle());
  return script;
}

// ---- one run ----

struct Box {
  std::string text, caption;
  u32 count = 0;
};

struct Row {
  Case c;
  // How the run went.
  int exitCode = -1;
  std::string failure;
  std::string reached; // the step the run waited for when it ended
  bool roadDone = false;
  // The exit dialog: how many, and the parts of the first.
  u32 dialogs = 0;
  std::string code, error, namedFile, namedFault;
  std::vector<Box> boxes;
  bool printedBoxes = true; // every box's text is on the terminal too
  bool readOnTheRoad = false;
  bool openedOutside = false;
  std::vector<std::string> problems;
  bool crashOrHang = false;
  bool excused = false;  // a known failure
  bool mended = false;   // a known failure that keeps the rule now
  std::string reason;
};

std::string Replace(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// The text of a section of the exit dialog ("【ファイル】"): its lines up to
// the next empty line or section.
std::string DialogSection(const std::string &dialog, const std::string &name) {
  const size_t at = dialog.find("【" + name + "】\n");
  if (at == std::string::npos)
    return {};
  const size_t start = at + name.size() + 7;
  size_t end = dialog.find("\n\n", start);
  const size_t next = dialog.find("\n【", start);
  end = std::min(end, next);
  return dialog.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The install's own path for `file`, and the prefix the dialog's or a box's
// path of it begins with.
std::u16string PathOf(const Install &install, const std::u16string &file) {
  return file == kInstallFile ? install.InstallFile() : install.Data() + u"/" + file;
}

bool Break(Install &install, const Case &c, const std::string &outside) {
  const std::string path = plat::Utf16ToUtf8(PathOf(install, c.file));
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec)
    return false;
  switch (c.fault) {
  case Fault::Missing: return fs::remove(path, ec);
  case Fault::Cut: fs::resize_file(path, size / 2, ec); return !ec;
  case Fault::Empty: fs::resize_file(path, 0, ec); return !ec;
  case Fault::Zeroed: {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(std::min<uintmax_t>(size, 4096), '\0');
    return static_cast<bool>(f.write(zeros.data(), static_cast<std::streamsize>(zeros.size())).flush());
  }
  case Fault::Folder: return fs::remove(path, ec) && fs::create_directory(path, ec);
  case Fault::Pipe: return fs::remove(path, ec) && mkfifo(path.c_str(), 0644) == 0;
  case Fault::LinkOut: {
    // The whole file, as it was, outside: a game that followed the link
    // would read good data.
    const std::string target = outside + "/" + fs::path(path).filename().string();
    return fs::copy_file(path, target, ec) && fs::remove(path, ec) &&
           symlink(target.c_str(), path.c_str()) == 0;
  }
  }
  return false;
}

// The per-run alarm: a run that stops running frames (a read that blocks)
// is stopped well inside its shard's time.
struct RunAlarm {
  RunAlarm() {
    const char *was = std::getenv("LW_E2E_ALARM");
    if (was)
      saved_ = was;
    const int limit = was ? std::min(std::atoi(was), kSeconds) : kSeconds;
    setenv("LW_E2E_ALARM", std::to_string(limit).c_str(), 1);
  }
  ~RunAlarm() {
    if (saved_.empty())
      unsetenv("LW_E2E_ALARM");
    else
      setenv("LW_E2E_ALARM", saved_.c_str(), 1);
  }
  static constexpr int kSeconds = 600;
  std::string saved_;
};

// The trace's boxes, "box : <text> [<caption>] -> <answer>", the same ones
// counted together.
std::vector<Box> BoxesOf(const Outcome &o) {
  std::vector<Box> boxes;
  for (const std::u16string &line16 : o.trace) {
    if (line16.rfind(u"box : ", 0) != 0)
      continue;
    const std::string line = plat::Utf16ToUtf8(line16.substr(6));
    const std::string head = line.substr(0, line.rfind(" -> "));
    const size_t open = head.rfind(" [");
    Box b;
    b.text = head.substr(0, open);
    if (open != std::string::npos && head.back() == ']')
      b.caption = head.substr(open + 2, head.size() - open - 3);
    auto same = std::find_if(boxes.begin(), boxes.end(),
                             [&](const Box &x) { return x.text == b.text && x.caption == b.caption; });
    if (same == boxes.end())
      boxes.push_back({b.text, b.caption, 1});
    else
      ++same->count;
  }
  return boxes;
}

// The codes a read of each fault may fail with: a missing file is not
// found, a file that is there is not "not found", and no fault is told with
// a code that says nothing (E_FAIL, none).
std::string CodeProblem(Fault f, const std::string &code) {
  if (code == "hr80004005" || code == "00000000")
    return "a code that says nothing (" + code + ") instead of the read's";
  if (code == "hr80070057")
    return "hr80070057 (an invalid argument), not a code of the read";
  const bool notFound = code == "hr80070002" || code == "hr80070003";
  if (f == Fault::Missing && !notFound)
    return "a missing file told with " + code + ", not as not found";
  if (f != Fault::Missing && notFound)
    return "a file that is there told with " + code + " (not found)";
  return {};
}

Row PlayOne(const Case &c, const std::set<std::string> &roadReads, u32 frameBudget) {
  Row row;
  row.c = c;
  Install install;
  install.CheckRedraws(false);
  install.RecordBoxesFromStart(true);
  lwfix::TempDir outside;
  const std::string outsideFolder = plat::Utf16ToUtf8(outside.Path());
  if (!Break(install, c, outsideFolder)) {
    row.problems.push_back("the fault could not be made");
    return row;
  }
  const std::string data = plat::Utf16ToUtf8(install.Data()) + "/";
  OpenWatch outsideWatch(outsideFolder, IN_OPEN | IN_ACCESS);
  Outcome o;
  {
    RunAlarm alarm;
    o = install.Play(TheRoad(), frameBudget);
  }
  row.exitCode = o.exitCode;
  row.failure = o.failure;
  const std::vector<Step> road = TheRoad();
  row.roadDone = o.stepFrames.size() >= road.size();
  row.reached = row.roadDone ? "" : road[o.stepFrames.size()].what;
  row.readOnTheRoad = c.file == kInstallFile || roadReads.count(plat::Utf16ToUtf8(c.file)) > 0;
  row.openedOutside = !outsideWatch.Take().empty() || !outsideWatch.Ok();
  row.boxes = BoxesOf(o);
  for (const Box &b : row.boxes)
    row.printedBoxes &= o.output.find(b.text) != std::string::npos;

  const std::string path = plat::Utf16ToUtf8(PathOf(install, c.file));
  const std::string tail = o.TraceTail(30);
  // Never a crash or a hang.
  const bool endedByItself = o.failure.empty() || o.failure.rfind("the program ended waiting for", 0) == 0;
  if (!endedByItself || (o.exitCode != 0 && o.exitCode != 1)) {
    row.crashOrHang = true;
    row.problems.push_back("crash or hang: exit " + std::to_string(o.exitCode) + ", " +
                           o.failure.substr(0, o.failure.find('\n')));
  }
  if (row.openedOutside) {
    row.crashOrHang = true;
    row.problems.push_back("the file outside the data folder was opened through the link");
  }
  // The exit dialog(s) on the terminal.
  const size_t shown = o.output.find(kExitText);
  for (size_t at = shown; at != std::string::npos; at = o.output.find(kExitText, at + 1))
    ++row.dialogs;
  if (shown != std::string::npos) {
    const std::string dialog = o.output.substr(shown);
    row.code = DialogSection(dialog, "エラー番号");
    row.error = DialogSection(dialog, "エラー内容");
    const std::string named = DialogSection(dialog, "ファイル");
    const size_t nl = named.find('\n');
    row.namedFile = named.substr(0, nl);
    row.namedFault = nl == std::string::npos ? "" : named.substr(nl + 1);
  }
  const auto names = [&](const std::string &file) {
    return file == path || file.rfind(path + " (", 0) == 0;
  };
  if (row.crashOrHang) {
    // Said above.
  } else if (o.exitCode == 1 || row.dialogs > 0) {
    // The run ends: one dialog, which names the file and its fault with
    // the read's code, and no box besides.
    if (o.exitCode != 1)
      row.problems.push_back("the exit dialog, but exit code " + std::to_string(o.exitCode));
    if (row.dialogs != 1)
      row.problems.push_back(std::to_string(row.dialogs) + " exit dialogs");
    if (row.namedFile.empty())
      row.problems.push_back("the dialog names no file");
    else if (!names(row.namedFile))
      row.problems.push_back("the dialog names another file");
    if (!row.namedFile.empty() && row.namedFault.find(FaultText(c.fault)) == std::string::npos)
      row.problems.push_back(std::string("the dialog does not say \"") + FaultText(c.fault) + "\"");
    if (const std::string p = CodeProblem(c.fault, row.code); !p.empty())
      row.problems.push_back(p);
    // A file missing, cut, zeroed, not a file or linked out of the data
    // folder is broken data; an empty one keeps the text its code has.
    if (c.file != kInstallFile && c.fault != Fault::Empty &&
        row.error != kBrokenDataText)
      row.problems.push_back("the dialog's error is \"" + row.error + "\", not that the data is broken");
    if (const LivedThrough *l = FindLivedThrough(c.file))
      row.problems.push_back(std::string("the game ends, where it lives through this file's faults: ") + l->why);
    if (!row.boxes.empty())
      row.problems.push_back("a box besides the dialog");
  } else if (!row.roadDone) {
    row.problems.push_back("the run ended without a word: exit " + std::to_string(o.exitCode) + ", " + o.failure);
  } else {
    // The run plays on: a file read on the road is told in one box that
    // names it and its fault, under the game's title; nothing else is told.
    u32 naming = 0;
    for (const Box &b : row.boxes) {
      const bool it = b.text.find(path) != std::string::npos;
      naming += it ? b.count : 0;
      if (!it)
        row.problems.push_back("a box that names no file of the fault: " + Replace(b.text, "\n", " / "));
      else if (b.text.find(FaultText(c.fault)) == std::string::npos)
        row.problems.push_back(std::string("its box does not say \"") + FaultText(c.fault) + "\"");
      if (b.caption != plat::Utf16ToUtf8(kMainWindowTitle))
        row.problems.push_back("a box captioned \"" + b.caption + "\"");
    }
    if (naming > 1)
      row.problems.push_back("told " + std::to_string(naming) + " times");
    if (IsTracedOnly(c.file) && naming > 0)
      row.problems.push_back("a box for a file whose fault is only traced");
    if (row.readOnTheRoad && naming == 0 && !IsTracedOnly(c.file))
      row.problems.push_back("read on the road, and the player is not told");
  }
  if (!row.problems.empty() && (row.crashOrHang || std::getenv("LW_DATA_SWEEP_VERBOSE")))
    std::printf("%s, %s:\n%s\n%s\n", plat::Utf16ToUtf8(c.file).c_str(), FaultName(c.fault), o.output.c_str(),
                tail.c_str());
  // Paths below the data folder are shown from it.
  row.namedFile = Replace(row.namedFile, data, "");
  for (Box &b : row.boxes)
    b.text = Replace(b.text, data, "<data>/");
  return row;
}

// ---- the table ----

std::string Cell(std::string s) {
  s = Replace(s, "|", "\\|");
  s = Replace(s, "\n", " ⏎ ");
  return s;
}

std::string TableRow(const Row &r) {
  std::string outcome;
  if (r.crashOrHang)
    outcome = "**CRASH/HANG/OUTSIDE**";
  else if (r.exitCode == 1)
    outcome = "ends (exit 1) before " + r.reached;
  else if (r.roadDone)
    outcome = "plays on";
  else
    outcome = "ends (exit " + std::to_string(r.exitCode) + ") before " + r.reached;
  std::string told;
  if (r.dialogs > 0) {
    told = "dialog " + r.code + " " + r.error;
    told += r.namedFile.empty() ? " — no file named" : " — 【ファイル】 " + r.namedFile + " — " + r.namedFault;
    if (r.dialogs > 1)
      told += " (" + std::to_string(r.dialogs) + " dialogs)";
  }
  for (const Box &b : r.boxes) {
    if (!told.empty())
      told += "; ";
    told += "box";
    if (b.count > 1)
      told += " ×" + std::to_string(b.count);
    told += " [" + b.caption + "] 「" + b.text + "」";
  }
  if (!r.boxes.empty() && !r.printedBoxes)
    told += " (not printed)";
  if (told.empty())
    told = !r.readOnTheRoad           ? "nothing (not read on the road)"
           : IsTracedOnly(r.c.file) ? "nothing (traced only, as the sound start-up does)"
                                    : "nothing";
  std::string verdict;
  if (r.problems.empty())
    verdict = r.mended ? "FAIL: keeps the rule, still listed as known" : "ok";
  else {
    verdict = r.excused ? "KNOWN (" + r.reason + "): " : "FAIL: ";
    for (size_t i = 0; i < r.problems.size(); ++i)
      verdict += (i ? "; " : "") + r.problems[i];
  }
  return "| " + Cell(plat::Utf16ToUtf8(r.c.file)) + " | " + FaultName(r.c.fault) + " | " + Cell(outcome) + " | " +
         Cell(told) + " | " + Cell(verdict) + " |";
}

// The folder the table goes to.
std::string TableFolder() {
  const char *out = std::getenv("LW_DATA_SWEEP_OUT");
  return fs::absolute(out && *out ? out : "data-fault-sweep").string();
}

// The shard's rows go to a file of their own (each line its sort key, a
// tab, the row); then, under a lock, the table is put together from every
// shard's file there.
std::string WriteTable(u32 shard, u32 shards, const std::vector<std::pair<std::string, std::string>> &rows) {
  const std::string folder = TableFolder();
  fs::create_directories(folder);
  const std::string part = folder + "/shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".txt";
  {
    std::ofstream out(part + ".tmp", std::ios::binary);
    for (const auto &[key, line] : rows)
      out << key << '\t' << line << '\n';
  }
  fs::rename(part + ".tmp", part);
  const int lock = open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0)
    flock(lock, LOCK_EX);
  std::map<std::string, std::string> all;
  u32 present = 0;
  for (u32 s = 0; s < shards; ++s) {
    std::ifstream in(folder + "/shard-" + std::to_string(s) + "-of-" + std::to_string(shards) + ".txt");
    if (!in)
      continue;
    ++present;
    for (std::string line; std::getline(in, line);)
      if (const size_t tab = line.find('\t'); tab != std::string::npos)
        all[line.substr(0, tab)] = line.substr(tab + 1);
  }
  std::string table = "Every file of the demo data × every fault, from start-up through the title, a new game, its "
                      "save screen and the field map to the lighthouse, its movie played out and the staff roll, "
                      "back to the title and out (" +
                      std::to_string(present) + " of " + std::to_string(shards) + " shards, " +
                      std::to_string(all.size()) + " runs).\n\n"
                      "| File | Fault | Ending | What the player is told | Verdict |\n|---|---|---|---|---|\n";
  for (const auto &[key, line] : all)
    table += line + "\n";
  const std::string path = folder + "/data-fault-sweep.md";
  {
    std::ofstream out(path + ".tmp", std::ios::binary);
    out << table;
  }
  fs::rename(path + ".tmp", path);
  if (lock >= 0)
    close(lock);
  return path;
}

// What a row fails the sweep with: its problems, unless a known failure
// excuses them (never a crash, a hang or a read outside), and a known
// failure that keeps the rule now, which is to be taken off the list.
std::vector<std::string> SweepFailures(Row *row, const Known *known) {
  if (known) {
    row->reason = known->reason;
    row->excused = !row->crashOrHang;
    row->mended = row->problems.empty();
  }
  if (row->mended)
    return {"keeps the rule now, and is listed as a known failure: take it off the list"};
  if (row->excused)
    return {};
  return row->problems;
}

// ---- the shards ----

constexpr u32 kShards = 12;

class DataFaultSweep : public ::testing::TestWithParam<u32> {};

TEST_P(DataFaultSweep, EachFaultIsToldOnceAndNothingCrashes) {
  const u32 shard = GetParam();
  // The road on whole data first: it plays through untold, and says which
  // files the road reads and how many frames it takes.
  Install clean;
  clean.CheckRedraws(false);
  clean.RecordBoxesFromStart(true);
  std::set<std::string> roadReads;
  Outcome base;
  {
    OpenWatch watch(plat::Utf16ToUtf8(clean.Data()), IN_OPEN, "SaveData");
    RunAlarm alarm;
    base = clean.Play(TheRoad(), 60000);
    roadReads = watch.Take();
    ASSERT_TRUE(watch.Ok()) << "the watch on the data folder failed or overflowed";
  }
  ASSERT_EQ(base.failure, "") << base.output << base.TraceTail();
  ASSERT_EQ(base.exitCode, 0) << base.output;
  ASSERT_TRUE(BoxesOf(base).empty()) << base.TraceTail();
  std::printf("the road on whole data: %u frames; it reads", base.frames);
  for (const std::string &f : roadReads)
    std::printf(" %s", f.c_str());
  std::printf("\n");
  const u32 budget = base.frames * 2 + 1000;

  const std::vector<Case> cases = AllCases();
  const std::vector<std::u16string> files = DataFiles();
  std::vector<std::pair<std::string, std::string>> rows;
  const std::set<std::u16string> only = OnlyFiles();
  for (size_t i = shard; i < cases.size(); i += kShards) {
    const Case &c = cases[i];
    if (!only.empty() && !only.count(c.file))
      continue;
    Row row = PlayOne(c, roadReads, budget);
    const std::string where = plat::Utf16ToUtf8(c.file) + ", " + FaultName(c.fault) + ": ";
    for (const std::string &p : SweepFailures(&row, FindKnown(c)))
      ADD_FAILURE() << where << p;
    char key[32];
    std::snprintf(key, sizeof key, "%04zu-%u",
                  static_cast<size_t>(std::find(files.begin(), files.end(), c.file) - files.begin()),
                  static_cast<u32>(c.fault));
    rows.push_back({key, TableRow(row)});
  }
  std::printf("the sweep's table: %s\n", WriteTable(shard, kShards, rows).c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, DataFaultSweep, ::testing::Range(0u, kShards));

// A listed row fails the sweep once it keeps the rule, and a listed row
// that still breaks it is excused unless it crashed or hung; an unlisted
// row fails with its problems.
TEST(DataFaultSweepList, AListedRowFailsOnceItKeepsTheRule) {
  const Known known{u"wnd.arc", Bit(Fault::Cut), "the reason"};
  const struct {
    std::vector<std::string> problems;
    bool crashOrHang;
    const Known *known;
    size_t failures;
    bool excused, mended;
  } cases[] = {
      {{}, false, &known, 1, true, true},
      {{"nothing is told"}, false, &known, 0, true, false},
      {{"crash or hang"}, true, &known, 1, false, false},
      {{"nothing is told", "told twice"}, false, nullptr, 2, false, false},
      {{}, false, nullptr, 0, false, false},
  };
  for (const auto &c : cases) {
    Row row;
    row.problems = c.problems;
    row.crashOrHang = c.crashOrHang;
    const std::vector<std::string> failures = SweepFailures(&row, c.known);
    EXPECT_EQ(failures.size(), c.failures) << c.problems.size() << " problems";
    EXPECT_EQ(row.excused, c.excused);
    EXPECT_EQ(row.mended, c.mended);
    EXPECT_EQ(row.reason, c.known ? "the reason" : "");
  }
}

// The lists of the sweep name files it sweeps: a file renamed or gone
// leaves no stale entry behind.
TEST(DataFaultSweepList, NamesOnlyRowsOfTheSweep) {
  const std::vector<Case> cases = AllCases();
  const auto swept = [&](const std::u16string &file) {
    return std::any_of(cases.begin(), cases.end(), [&](const Case &c) { return c.file == file; });
  };
  for (const Known &k : KnownFailures())
    EXPECT_TRUE(swept(k.file) && k.faults != 0 && (k.faults & ~kAllFaults) == 0) << plat::Utf16ToUtf8(k.file);
  for (const LivedThrough &l : LivedThroughFiles())
    EXPECT_TRUE(swept(l.file)) << plat::Utf16ToUtf8(l.file);
}

} // namespace
} // namespace e2e::datasweep
