#include "e2e/GameRun.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/MainWindow.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/Program.h"
#include "Lib/app/JobWait.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/LogReader.h"
#include "lwfixture/lib/scenario/ScenarioAsm.h"
#include "platform/base/Text.h"
#include "platform/posix/AtomicFile.h"
#include "platform/audio/AudioSink.h"
#include "platform/audio/FrameClockSink.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Painter.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"
#include "lwfixture/lib/FontGoldenManifest.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Image.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// ---- the game's process ----

struct Run {
  const std::vector<Step> *script = nullptr;
  // Read by the alarm's handler, on whichever thread it interrupts.
  std::atomic<size_t> next{0};
  std::atomic<u32> frame{0};
  u32 frameLimit = 0;
  std::string failure;
  std::u16string screenshotsPath;
  plat::FakeClock clock;
  std::mutex traceLock; // the worker threads trace too
  std::vector<std::u16string> trace;
  struct Release {
    u32 frame;
    u32 vk;
  };
  std::vector<Release> releases;
  std::u16string failurePath;
  int traceFd = -1; // the pipe to the test's process, written under traceLock
  std::u16string framesPath;
  std::u16string stepsPath;
  std::vector<u32> stepFrames; // the frame each step ended in
  // The same, native, made before the run for the alarm's handler.
  std::string failureFile;
  std::string framesFile;
  std::string writesPath;       // native: written from the observer
  std::atomic<u32> writeSteps{0};
  u32 killAtWriteStep = 0;
  std::vector<std::string> writes; // under traceLock
  std::atomic<bool> boxesRecorded{false};
  bool boxesFromStart = false; // recorded from the dialog host's start on
  // The game's sound, mixed as far as each frame's sleep reaches; what it
  // mixed while a window was open goes to "<folder>/<window>.pcm". Only
  // then does the mixer wait for the sound threads after each of their
  // notifications (exact to the frame); otherwise they keep up on their own,
  // as with a real device.
  std::shared_ptr<plat::audio::FrameClockSink> sound;
  std::u16string soundFolder;
  std::string recording; // the open window's name
  u32 recordingLeftMs = 0;  // 0: until it is closed
};
Run *g_run = nullptr;

// Each trace line also goes to the test's process as it comes, through a
// pipe, so that a run ended any way (killed, stopped by its alarm while a
// thread traced, under a file size limit) leaves its trace up to there.
// The line goes with its level first, one digit.
void AddTraceLine(std::u16string text, u32 level = kTraceInfo) {
  Run &r = *g_run;
  const std::string line = std::to_string(level % 10) + plat::Utf16ToUtf8(text) + "\x1e";
  std::lock_guard<std::mutex> hold(r.traceLock);
  r.trace.push_back(std::move(text));
  for (size_t at = 0; r.traceFd >= 0 && at < line.size();) {
    const ssize_t n = write(r.traceFd, line.data() + at, line.size() - at);
    if (n > 0)
      at += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR)
      break;
  }
}

int RecordBox(void *window, const MessageBoxRequest &request);

int CaptureTrace(u32 level, const char16_t *text, uintptr_t) {
  // The program sets its own box handler with its dialog host, before
  // anything it does traces; a box traces its text before it is shown.
  if (g_run->boxesFromStart && plat::ui::CurrentHost())
    SetMessageBoxHandler(&RecordBox);
  AddTraceLine(text, level);
  return 0;
}

plat::HeadlessWindow *Window() {
  return dynamic_cast<plat::HeadlessWindow *>(GetMainWindow());
}

void WriteText(const std::u16string &path, const std::string &text) {
  std::ofstream(plat::Utf16ToUtf8(path), std::ios::binary) << text;
}

// What the test reads back once the game's process has ended, besides the
// trace and the screenshots' reports (both kept as they come): the frame
// count, written also when a run is abandoned.
void WriteRunFiles() {
  WriteText(g_run->framesPath, std::to_string(g_run->frame));
  std::string steps;
  for (u32 f : g_run->stepFrames)
    steps += std::to_string(f) + "\n";
  WriteText(g_run->stepsPath, steps);
}

// The open window of sound goes to its file.
void CloseSoundWindow() {
  Run &r = *g_run;
  if (r.recording.empty())
    return;
  r.sound->SetRecording(false);
  r.sound->SetAcknowledge(false);
  const std::vector<i16> pcm = r.sound->TakeRecording();
  std::ofstream(plat::Utf16ToUtf8(r.soundFolder + u"/" + plat::Utf8ToUtf16(r.recording) + u".pcm"),
                std::ios::binary)
      .write(reinterpret_cast<const char *>(pcm.data()),
             static_cast<std::streamsize>(pcm.size() * sizeof(i16)));
  r.recording.clear();
}

// A run that played a full disk may have left its file size limit.
void LiftFileSizeLimit() {
  rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &unlimited);
}

// A run that cannot go on ends here, its complaint on disk for the test.
[[noreturn]] void Abandon(const std::string &why) {
  LiftFileSizeLimit();
  WriteText(g_run->failurePath, why);
  WriteRunFiles();
  _exit(97);
}

// The files of a run whose program ended, and its failure when the script
// was not through.
void FinishRun(const std::string &how) {
  Run &r = *g_run;
  LiftFileSizeLimit();
  WriteRunFiles();
  CloseSoundWindow();
  if (r.next < r.script->size())
    WriteText(r.failurePath, how + " waiting for: " + (*r.script)[r.next].what);
}

// A program that ends through exit() rather than by returning from its body
// leaves the same files; its exit code is the one it gave exit().
void EndedThroughExit() { FinishRun("the program ended through exit()"); }

// Each step of a file replacement is logged straight to its own file (the
// run may end at any of them), and the chosen one ends the process at once,
// as a power cut or a kill would.
void ObserveWrite(const char *step, const std::string &target) {
  Run &r = *g_run;
  const u32 n = ++r.writeSteps;
  const size_t slash = target.find_last_of('/');
  const std::string line =
      std::string(step) + " " + target.substr(slash + 1) + "\n";
  const int fd = open(r.writesPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    (void)!write(fd, line.data(), line.size());
    close(fd);
  }
  {
    std::lock_guard<std::mutex> hold(r.traceLock);
    r.writes.push_back(line.substr(0, line.size() - 1));
  }
  if (n == r.killAtWriteStep)
    raise(SIGKILL);
}

// Message boxes shown once frames run go into the trace as "box : <text>
// [<caption shown>] -> <answer>" (those of start-up are in the trace log file, unless
// the run records them from the start).
int RecordBox(void *window, const MessageBoxRequest &request) {
  const int answer = ShowMainWindowMessageBox(window, request);
  AddTraceLine(u"box : " + std::u16string(request.text ? request.text : u"") + u" [" +
               std::u16string(ShownBoxCaption(request.caption)) + u"] -> " +
               plat::Utf8ToUtf16(std::to_string(answer)));
  return answer;
}

// Each frame sleeps on the fake clock: the script's turn. The sound moves
// on by the same time, so what is heard follows what is shown.
std::function<void()> g_frameEnd;

void FrameSleep(u32 ms) {
  if (g_frameEnd)
    g_frameEnd();
  Run &r = *g_run;
  // The worker's queued loads end before the clock moves on.
  lwtest::AwaitQueuedJobs();
  r.clock.Advance(ms);
  r.sound->Advance(ms);
  if (!r.recording.empty() && r.recordingLeftMs) {
    r.recordingLeftMs -= std::min(r.recordingLeftMs, ms);
    if (!r.recordingLeftMs)
      CloseSoundWindow();
  }
  ++r.frame;
  if (!r.boxesRecorded) {
    SetMessageBoxHandler(&RecordBox);
    r.boxesRecorded = true;
  }
  for (auto it = r.releases.begin(); it != r.releases.end();) {
    if (it->frame <= r.frame) {
      if (auto *w = Window())
        w->InjectKey(it->vk, false);
      it = r.releases.erase(it);
    } else {
      ++it;
    }
  }
  while (r.next < r.script->size()) {
    const Step &s = (*r.script)[r.next];
    if (!s.until())
      break;
    ++r.next;
    r.stepFrames.push_back(r.frame);
    if (s.act)
      s.act();
  }
  if (r.frame >= r.frameLimit) {
    if (r.next < r.script->size())
      Abandon("frame limit " + std::to_string(r.frameLimit) +
              " reached waiting for: " + (*r.script)[r.next].what);
    Abandon("the program did not end within " + std::to_string(r.frameLimit) +
            " frames");
  }
}

CTaskInfo *FindUnder(CTaskInfo *node, TaskProc main) {
  if (!node)
    return nullptr;
  if (node->MainProc() == main)
    return node;
  for (CTaskInfo *c = node->FirstChild(); c; c = node->NextChild(c))
    if (CTaskInfo *found = FindUnder(c, main))
      return found;
  return nullptr;
}

ITaskWork *FindWorkUnder(CTaskInfo *node,
                         const std::function<bool(ITaskWork *)> &accept) {
  if (!node)
    return nullptr;
  if (node->IsActive() && node->Work() && accept(node->Work()))
    return node->Work();
  for (CTaskInfo *c = node->FirstChild(); c; c = node->NextChild(c))
    if (ITaskWork *found = FindWorkUnder(c, accept))
      return found;
  return nullptr;
}

std::string Slurp(const std::u16string &path) {
  std::ifstream in(plat::Utf16ToUtf8(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

} // namespace

u32 Frame() { return g_run ? g_run->frame.load() : 0; }

void FailRun(const std::string &why) { Abandon(why); }

bool Traced(std::u16string_view part) {
  std::lock_guard<std::mutex> hold(g_run->traceLock);
  for (const auto &line : g_run->trace)
    if (line.find(part) != std::u16string::npos)
      return true;
  return false;
}

u32 WriteSteps(std::string_view part) {
  std::lock_guard<std::mutex> hold(g_run->traceLock);
  u32 n = 0;
  for (const auto &line : g_run->writes)
    n += line.find(part) != std::string::npos;
  return n;
}

CTaskInfo *FindTask(TaskProc main) {
  CTaskController *c = GetTaskController();
  if (!c)
    return nullptr;
  for (CTaskInfo *root : {c->SceneRoot(), c->PendingRoot(), c->DefaultRoot(), c->ModalTask()})
    if (CTaskInfo *t = FindUnder(root, main))
      return t;
  return nullptr;
}

ITaskWork *FindWork(const std::function<bool(ITaskWork *)> &accept) {
  CTaskController *c = GetTaskController();
  if (!c)
    return nullptr;
  for (CTaskInfo *root : {c->SceneRoot(), c->PendingRoot(), c->DefaultRoot(), c->ModalTask()})
    if (ITaskWork *w = FindWorkUnder(root, accept))
      return w;
  return nullptr;
}

plat::ui::HeadlessHost *Host() {
  auto *host = dynamic_cast<plat::ui::HeadlessHost *>(plat::ui::CurrentHost());
  if (!host)
    Abandon("the program has no headless dialog host");
  return host;
}

void PressKey(u32 vk) {
  plat::HeadlessWindow *w = Window();
  if (!w)
    Abandon("a key was pressed with no main window");
  w->InjectKey(vk, true);
  g_run->releases.push_back({g_run->frame + 2, vk});
}

void HoldKey(u32 vk, bool down) {
  plat::HeadlessWindow *w = Window();
  if (!w)
    Abandon("a key was held with no main window");
  w->InjectKey(vk, down);
}

void CloseBox() {
  plat::HeadlessWindow *w = Window();
  if (!w)
    Abandon("the close box with no main window");
  w->InjectClose();
}

void Click(i32 x, i32 y) {
  plat::HeadlessWindow *w = Window();
  if (!w)
    Abandon("a click with no main window");
  w->InjectMouseMove(x, y);
  w->InjectMouseButton(1, true, x, y);
  w->InjectMouseButton(1, false, x, y);
}

void MoveMouse(i32 x, i32 y) {
  plat::HeadlessWindow *w = Window();
  if (!w)
    Abandon("the pointer moved with no main window");
  w->InjectMouseMove(x, y);
}

void LeftButton(i32 x, i32 y, bool down) {
  plat::HeadlessWindow *w = Window();
  if (!w)
    Abandon("a mouse button with no main window");
  w->InjectMouseButton(1, down, x, y);
}

void Wheel(i32 notches) {
  plat::HeadlessWindow *w = Window();
  if (!w)
    Abandon("the wheel turned with no main window");
  w->InjectWheel(notches * 120);
}

bool Screenshot(const std::string &name) {
  return Screenshot(plat::gfx::ReadBackBuffer(TheGraphics().GetDevice()), name);
}

bool Screenshot(const plat::gfx::Image &screen, const std::string &name) {
  std::string report = lwfix::FontGoldenMismatch("e2e/manifest.txt");
  if (report.empty() &&
      plat::gfx::MatchesGolden(screen, "e2e/" + name + ".png", &report))
    return true;
  // Appended at once: a run may end in any way after it.
  std::ofstream(plat::Utf16ToUtf8(g_run->screenshotsPath), std::ios::binary | std::ios::app)
      << "screenshot " + name + " at frame " + std::to_string(g_run->frame) + ": " + report + "\n";
  return false;
}

plat::gfx::Image ScreenWithDialogs() {
  plat::gfx::Image frame = plat::gfx::ReadBackBuffer(TheGraphics().GetDevice());
  const plat::Window *w = GetMainWindow();
  const Point origin = w ? w->ClientOrigin() : Point{};
  plat::ui::Painter painter;
  for (plat::ui::Dialog *d : Host()->OpenDialogs()) {
    if (!d->Visible())
      continue;
    const plat::gfx::Image win = painter.PaintWindow(*d);
    // Placed as the window's own dialog host places it: a dialog that sticks
    // out of the window is moved inside.
    const Rect r = d->WindowRect();
    const i32 left = std::max(0, std::min(r.left - origin.x, static_cast<i32>(frame.width) - static_cast<i32>(win.width)));
    const i32 top = std::max(0, std::min(r.top - origin.y, static_cast<i32>(frame.height) - static_cast<i32>(win.height)));
    for (u32 y = 0; y < win.height; ++y) {
      const i32 fy = top + static_cast<i32>(y);
      if (fy < 0 || fy >= static_cast<i32>(frame.height))
        continue;
      for (u32 x = 0; x < win.width; ++x) {
        const i32 fx = left + static_cast<i32>(x);
        if (fx >= 0 && fx < static_cast<i32>(frame.width))
          frame.pixels[static_cast<size_t>(fy) * frame.width + fx] = win.At(x, y);
      }
    }
  }
  return frame;
}

constexpr const char *kStoppedByAlarm = "the run was stopped by its alarm at frame ";

// The alarm's handler may interrupt any thread anywhere, in the allocator
// or holding the trace's lock: it only writes, with the system's own calls,
// texts put together in buffers of its own.
struct SignalText {
  char text[1024];
  size_t size = 0;
  void Add(const char *s) {
    for (; *s && size < sizeof text; ++s)
      text[size++] = *s;
  }
  void Add(u64 n) {
    char digits[20];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0 && size < sizeof text)
      text[size++] = digits[--count];
  }
  void WriteTo(const std::string &path) const {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
      return;
    for (size_t done = 0; done < size;) {
      const ssize_t n = write(fd, text + done, size - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
};

// The alarm of a run that stopped running frames: what it waited for is
// kept, as for a run that ran out of frames; the test has the trace
// already and shows its last lines with it.
void StoppedRun(int) {
  Run &r = *g_run;
  LiftFileSizeLimit();
  const u32 frame = r.frame;
  const size_t next = r.next;
  SignalText failure;
  failure.Add(kStoppedByAlarm);
  failure.Add(frame);
  if (next < r.script->size()) {
    failure.Add(", waiting for: ");
    failure.Add((*r.script)[next].what.c_str());
  }
  failure.WriteTo(r.failureFile);
  SignalText frames;
  frames.Add(frame);
  frames.WriteTo(r.framesFile);
  _exit(97);
}

void RecordSound(const std::string &window, u32 ms) {
  CloseSoundWindow();
  g_run->recording = window;
  g_run->recordingLeftMs = ms;
  g_run->sound->SetAcknowledge(true);
  g_run->sound->SetRecording(true);
}

void StopRecordingSound() { CloseSoundWindow(); }

bool RecordingSound() { return !g_run->recording.empty(); }

void OnFrameEnd(std::function<void()> observe) { g_frameEnd = std::move(observe); }

Step WaitFrames(u32 frames, std::function<void()> act) {
  auto start = std::make_shared<u32>(0);
  auto armed = std::make_shared<bool>(false);
  return {std::to_string(frames) + " frames",
          [=] {
            if (!*armed) {
              *armed = true;
              *start = Frame();
            }
            return Frame() - *start >= frames;
          },
          std::move(act)};
}

Step WaitTrace(std::u16string part, std::function<void()> act) {
  return {"the trace line \"" + plat::Utf16ToUtf8(part) + "\"",
          [part] { return Traced(part); }, std::move(act)};
}

size_t Outcome::Errors() const {
  return static_cast<size_t>(std::count(traceLevels.begin(), traceLevels.end(), kTraceError));
}

size_t Outcome::Count(std::u16string_view part) const {
  size_t n = 0;
  for (const auto &line : trace)
    n += line.find(part) != std::u16string::npos;
  return n;
}

bool Outcome::Logged(std::u16string_view part) const {
  const std::string utf8 = plat::Utf16ToUtf8(part);
  for (const auto &line : log)
    if (line.find(utf8) != std::string::npos)
      return true;
  return false;
}

std::string Outcome::TraceTail(size_t lines) const {
  std::string out;
  for (size_t i = trace.size() > lines ? trace.size() - lines : 0; i < trace.size(); ++i)
    out += plat::Utf16ToUtf8(trace[i]) + "\n";
  return out;
}

// ---- the test's process ----

bool CopyDemoTree(const std::string &from, const std::string &to, std::string *error) {
  const fs::path source(from), target(to);
  std::ifstream list(source / ".demo-files");
  if (!list) {
    *error = "the demo tree " + from + " has no list of its files (.demo-files)";
    return false;
  }
  std::error_code ec;
  fs::create_directories(target, ec);
  for (std::string name; std::getline(list, name);) {
    if (name.empty()) continue;
    // A name that climbs out of the tree is no file of it.
    const fs::path relative = fs::path(name).lexically_normal();
    if (relative.is_absolute() || *relative.begin() == "..") {
      *error = "the demo tree's list names a file outside it: " + name;
      return false;
    }
    fs::create_directories((target / relative).parent_path(), ec);
    if (!ec) fs::copy_file(source / relative, target / relative, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "copying " + (source / relative).string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

std::string DemoTreeFolder() { return LW_DEMO_DATA_DIR; }

Install::Install() {
  std::string error;
  if (!CopyDemoTree(DemoTreeFolder(), plat::Utf16ToUtf8(Data()), &error)) throw std::runtime_error(error);
  fs::remove(plat::Utf16ToUtf8(Data() + u"/install.ini"));
  const std::string data = plat::Utf16ToUtf8(Data()) + "/";
  key_ = "[hkey_current_user\\software\\vendrasol\\lanternwake]";
  values_ = {{"data", "sz:" + data},          {"install", "sz:" + data},
             {"multiuser", "dword:00000000"}, {"patch", "dword:00000001"},
             {"soundoff", "dword:00000000"},  {"voice", "sz:" + data + "voice/"}};
  WriteInstallSettings();
  fs::create_directories(plat::Utf16ToUtf8(dir_ / u"run"));
  fs::create_directories(plat::Utf16ToUtf8(Documents()));
}

void Install::WriteInstallSettings() {
  std::string ini = key_.empty() ? std::string() : key_ + "\n";
  for (const auto &[name, value] : values_)
    ini += name + "=" + value + "\n";
  dir_.WriteFile(u"install.ini", ini);
}

void Install::DropInstallValue(const std::string &name) {
  std::erase_if(values_, [&](const auto &v) { return v.first == name; });
  WriteInstallSettings();
}

void Install::UseWindow(plat::WindowBackend backend, std::function<void()> start) {
  backend_ = backend;
  start_ = std::move(start);
}

void Install::DropInstallKey() {
  key_.clear();
  WriteInstallSettings();
}

bool Install::DropEntry(const std::u16string &archive,
                        const std::u16string &entry) {
  return lwfix::DropArchiveEntry(Data() + u"/" + archive, entry);
}

bool Install::PutData(const std::u16string &relative,
                      const std::vector<u8> &bytes) {
  return dir_.WriteFile(u"data/" + relative, bytes);
}

bool Install::UseScene(const char *source, std::string *error) {
  const std::vector<u8> scene = lwfix::BuildScenario(source, {}, error);
  return !scene.empty() && PutData(u"qel/main2.bin", scene);
}

bool Install::PutSave(const std::u16string &name,
                      const std::vector<u8> &bytes) {
  return dir_.WriteFile(u"data/SaveData/" + name, bytes);
}

std::u16string Install::SaveFolder() const { return Data() + u"/SaveData"; }

bool Install::RemoveData(const std::u16string &relative) {
  return fs::remove(plat::Utf16ToUtf8(Data() + u"/" + relative));
}

bool Install::CutData(const std::u16string &relative, size_t keep) {
  std::error_code ec;
  fs::resize_file(plat::Utf16ToUtf8(Data() + u"/" + relative), keep, ec);
  return !ec;
}

Outcome Install::Play(const std::vector<Step> &script, u32 frameLimit,
                      const std::vector<std::u16string> &args) {
  const std::u16string outPath = dir_ / u"output.txt";
  const std::u16string failurePath = dir_ / u"failure.txt";
  const std::u16string framesPath = dir_ / u"frames.txt";
  const std::u16string writesPath = dir_ / u"writes.txt";
  const std::u16string screenshotsPath = dir_ / u"screenshots.txt";
  const std::u16string stepsPath = dir_ / u"steps.txt";
  for (const auto &p : {outPath, failurePath, framesPath, writesPath, screenshotsPath, stepsPath})
    fs::remove(plat::Utf16ToUtf8(p));
  fs::remove_all(plat::Utf16ToUtf8(dir_ / u"sound"));
  Outcome o;
  int trace[2];
  if (pipe2(trace, O_CLOEXEC) != 0) {
    o.failure = "the trace's pipe could not be made";
    return o;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(trace[0]);
    int out = open(plat::Utf16ToUtf8(outPath).c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    close(out);
    // A run that neither ends nor reaches its frame limit (a wait outside
    // the frame loop) is stopped rather than left hanging, before the time
    // limit of its test ends the test without a word: the suite sets
    // LW_E2E_ALARM half a minute inside each test's limit.
    signal(SIGALRM, &StoppedRun);
    alarm(getenv("LW_E2E_ALARM") ? atoi(getenv("LW_E2E_ALARM")) : 480);
    setenv("LANTERNWAKE_INSTALL",
           plat::Utf16ToUtf8(dir_ / u"install.ini").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(dir_ / u"run").c_str(), 1);
    setenv("XDG_DATA_HOME", plat::Utf16ToUtf8(Documents()).c_str(), 1);
    // Never destroyed: a program that ends through exit() runs the
    // statics' destructors, and a thread still tracing, the alarm or the
    // exit handler below may use the run after them.
    static Run &run = *new Run;
    run.script = &script;
    run.frameLimit = frameLimit;
    run.screenshotsPath = screenshotsPath;
    run.failurePath = failurePath;
    run.failureFile = plat::Utf16ToUtf8(failurePath);
    run.framesFile = plat::Utf16ToUtf8(framesPath);
    run.traceFd = trace[1];
    run.framesPath = framesPath;
    run.stepsPath = stepsPath;
    run.writesPath = plat::Utf16ToUtf8(writesPath);
    run.killAtWriteStep = killAtWriteStep_;
    run.boxesFromStart = boxesFromStart_;
    if (!checkRedraws_)
      plat::gfx::SetRedrawCheck(false);
    run.soundFolder = dir_ / u"sound";
    fs::create_directories(plat::Utf16ToUtf8(run.soundFolder));
    plat::audio::FrameClockSink::Knobs freeRunning;
    freeRunning.acknowledge = false;
    run.sound = std::make_shared<plat::audio::FrameClockSink>(freeRunning);
    plat::audio::SetConfiguredSink(run.sound);
    g_run = &run;
    plat::SetAtomicWriteObserver(&ObserveWrite);
    plat::SetClock(&run.clock);
    // The main thread waits for the worker each frame: the worker must not
    // sit at the scheduler's lowest share while the machine is busy.
    plat::SetSchedulerPriorities(false);
    SetFrameSleeper(&FrameSleep);
    SetTraceCallback(&CaptureTrace, 0);
    if (start_)
      start_();
    ProgramOptions options;
    options.backend = backend_;
    options.args = args;
    options.exePath = exePath_;
    options.logPath = LogPath();
    options.documentsFolder = Documents();
    // Made after the program's own end of a run through exit(), so that it
    // runs before it.
    GuardExitMidRun();
    std::atexit(&EndedThroughExit);
    const int code = RunProgram(options);
    SetTraceCallback(nullptr, 0);
    FinishRun("the program ended");
    std::fflush(nullptr);
    if (endThroughExit_)
      exit(code);
    _exit(code);
  }
  // The trace is read while the run goes on (a full pipe would stop it),
  // until the game's process and with it the pipe's last writer has ended.
  close(trace[1]);
  std::string lines;
  for (char buffer[65536];;) {
    const ssize_t n = pid < 0 ? 0 : read(trace[0], buffer, sizeof buffer);
    if (n > 0)
      lines.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  close(trace[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    o.failure = "the game's process could not be started";
    return o;
  }
  if (WIFEXITED(status))
    o.exitCode = WEXITSTATUS(status);
  else
    o.failure = "the game's process was ended by signal " +
                std::to_string(WTERMSIG(status));
  if (std::string f = Slurp(failurePath); !f.empty())
    o.failure = f;
  o.output = Slurp(outPath);
  if (const std::string shots = Slurp(screenshotsPath); !shots.empty())
    o.failure += (o.failure.empty() ? "" : "\n") + shots;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\x1e', at);
    if (end == std::string::npos)
      break;
    if (end > at) {
      o.traceLevels.push_back(static_cast<u32>(lines[at] - '0'));
      o.trace.push_back(plat::Utf8ToUtf16(lines.substr(at + 1, end - at - 1)));
    }
    at = end + 1;
  }
  // A hang says where it was.
  if (o.failure.rfind(kStoppedByAlarm, 0) == 0)
    o.failure += "\nthe trace's last lines:\n" + o.TraceTail();
  std::istringstream writes(Slurp(writesPath));
  for (std::string line; std::getline(writes, line);)
    o.writes.push_back(line);
  lwfix::TraceLogContents contents;
  lwfix::ReadTraceLogFile(LogPath(), &contents);
  for (const auto &record : contents.records)
    if (record.IsText())
      o.log.push_back(record.MessageUtf8());
  if (fs::is_directory(plat::Utf16ToUtf8(dir_ / u"sound")))
    for (const auto &entry : fs::directory_iterator(plat::Utf16ToUtf8(dir_ / u"sound"))) {
      const std::string bytes = Slurp(plat::Utf8ToUtf16(entry.path().string()));
      std::vector<i16> &pcm = o.sounds[entry.path().stem().string()];
      pcm.resize(bytes.size() / sizeof(i16));
      std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(i16));
    }
  std::istringstream steps(Slurp(stepsPath));
  for (u32 f; steps >> f;)
    o.stepFrames.push_back(f);
  const std::string frames = Slurp(framesPath);
  o.frames = frames.empty() ? 0 : static_cast<u32>(std::stoul(frames));
  return o;
}

} // namespace e2e
