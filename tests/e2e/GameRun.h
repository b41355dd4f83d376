#pragma once
// Whole-game runs: the program's own body (RunProgram) in a process of its
// own per run, on a copy of the build's demo tree, headless, on a fake clock
// that each frame's sleep moves on. A script of steps, each waiting for a
// state of the game and then acting on it, drives the run from inside the
// frame loop; a step that waits past the frame limit fails the run with what
// it waited for. Processes keep the program's once-only globals apart.
// The game's sound goes to a sink that mixes only as far as the frames'
// sleeps have moved the clock, so what it plays lines up with the frames.
// Each frame waits, before its sleep moves the clock on, until the jobs
// queued on the background worker have ended (the worker keeps a normal
// share of the processor meanwhile), so a load spans the same frames at any
// load of the machine. A run that exceeds eight minutes is stopped.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Types.h"

namespace plat {
enum class WindowBackend : u8;
namespace gfx {
struct Image;
}
namespace ui {
class HeadlessHost;
}
}  // namespace plat
class CTaskInfo;
class ITaskWork;
using TaskProc = i32 (*)(CTaskInfo *task);

namespace e2e {

struct Step {
  std::string what;            // said when the wait runs out
  std::function<bool()> until; // checked once a frame
  std::function<void()> act;   // run in the frame the wait ends (may be empty)
};

struct Outcome {
  int exitCode = -1;   // the program's exit code; -1 when a signal ended it
  std::string failure; // the script's complaint, empty when every step ran
  std::string output;  // what the program wrote to its standard streams
  // Every trace line of the run, and from its first frame on every message
  // box as "box : <text> [<caption>] -> <answer>".
  std::vector<std::u16string> trace;
  // The level of each trace line (kTraceError and the others; a box's line
  // is kTraceInfo).
  std::vector<u32> traceLevels;
  u32 frames = 0;
  // The frame each step of the script ended in, in order: the same at any
  // load of the machine.
  std::vector<u32> stepFrames;
  // The steps of file replacements the run went through (see
  // plat::SetAtomicWriteObserver), "<step> <file name>" each.
  std::vector<std::string> writes;
  // The texts of the run's trace log file (the program's own record, which
  // also holds the message boxes' texts), in UTF-8.
  std::vector<std::string> log;
  // The sound of each window the script recorded (RecordSound), by its
  // name: 44100 Hz stereo frames, interleaved.
  std::map<std::string, std::vector<i16>> sounds;
  bool Logged(std::u16string_view part) const;
  size_t Count(std::u16string_view part) const;
  // The trace lines at the error level, whatever their text.
  size_t Errors() const;
  bool Traced(std::u16string_view part) const { return Count(part) > 0; }
  // The last `lines` trace lines, one a line, for a failure's message.
  std::string TraceTail(size_t lines = 40) const;
};

// Copies the demo tree at `from` into `to`: only the files its writer
// listed (".demo-files"), so what a game played on the build's own tree left
// there (saves, a log) never reaches a test's install. False with `error`
// set where the list or a file cannot be read or copied.
bool CopyDemoTree(const std::string &from, const std::string &to, std::string *error);
// The build's demo tree, which every Install copies.
std::string DemoTreeFolder();

// A fresh install: the demo tree copied under a temporary folder, with an
// install.ini naming it, and folders of its own for saves and the log.
class Install {
public:
  Install();
  std::u16string Data() const { return dir_ / u"data"; }
  std::u16string Documents() const { return dir_ / u"docs"; }
  // The folder the game keeps its saves in for this install.
  std::u16string SaveFolder() const;
  std::u16string LogPath() const { return dir_ / u"lanternwake.log"; }
  // The install settings the program reads (outside the data folder).
  std::u16string InstallFile() const { return dir_ / u"install.ini"; }
  // The knobs of the fault runs, on a path under the data folder.
  bool RemoveData(const std::u16string &relative);
  bool CutData(const std::u16string &relative, size_t keep);
  // One entry taken out of an archive of the data folder ("wnd.arc").
  bool DropEntry(const std::u16string &archive, const std::u16string &entry);
  // The install settings without the value `name` ("data"), or without the
  // program's key altogether.
  void DropInstallValue(const std::string &name);
  void DropInstallKey();
  // The install settings file's whole text put in place of it.
  bool PutInstallFile(const std::string &text) { return dir_.WriteFile(u"install.ini", text); }
  // A file written under the data folder (a loose file in a folder named
  // like an archive wins over the archive's entry), or under the save folder.
  bool PutData(const std::u16string &relative, const std::vector<u8> &bytes);
  bool PutSave(const std::u16string &name, const std::vector<u8> &bytes);
  // The scenario `source` (the fixture assembler's text) in place of the
  // game's first scene; false with `error` set when it does not assemble.
  bool UseScene(const char *source, std::string *error);
  // Plays the script; after the last step the run goes on until the program
  // ends by itself or `frameLimit` frames have run.
  Outcome Play(const std::vector<Step> &script, u32 frameLimit = 1000000,
               const std::vector<std::u16string> &args = {});
  // The next runs open the game's window through `backend` (the SDL window
  // on the display the test set), after `start` ran in the game's process.
  void UseWindow(plat::WindowBackend backend, std::function<void()> start = {});
  // The next runs take `path` for the program's own file, which start-up
  // checks (empty: the running test binary's path).
  void UseExePath(std::u16string path) { exePath_ = std::move(path); }
  // The next runs end themselves with SIGKILL at the `step`-th step (from 1)
  // of the file replacements they make; 0 lets them run.
  void KillAtWriteStep(u32 step) { killAtWriteStep_ = step; }
  // The next runs end as the program's entry ends it, through exit() with
  // the program's code: the globals' destructors run, and with them whatever
  // a thread still running might reach. By default a run ends at once.
  void EndThroughExit(bool on) { endThroughExit_ = on; }
  // The next runs draw each frame the device leaves out as unchanged and
  // compare it with the kept one, when the test run asks for that check
  // (LW_REDRAW_CHECK); off, they draw as the game does. On by default.
  void CheckRedraws(bool on) { checkRedraws_ = on; }
  // The next runs trace the message boxes of start-up too (from the moment
  // the program has its dialog host), not only those from the first frame.
  void RecordBoxesFromStart(bool on) { boxesFromStart_ = on; }

private:
  void WriteInstallSettings();
  lwfix::TempDir dir_;
  u32 killAtWriteStep_ = 0;
  bool endThroughExit_ = false;
  bool checkRedraws_ = true;
  bool boxesFromStart_ = false;
  plat::WindowBackend backend_{};
  std::function<void()> start_;
  std::u16string exePath_;
  std::string key_;                                         // the section line
  std::vector<std::pair<std::string, std::string>> values_; // name, value
};

// ---- what a step may look at or do (in the game's process) ----
u32 Frame();
// Ends the run at once with `why` as its failure.
[[noreturn]] void FailRun(const std::string &why);
bool Traced(std::u16string_view part);
// How many steps of file replacements so far held `part` ("renamed
// lanternwake001.bin": the slot file replaced).
u32 WriteSteps(std::string_view part);
// The first task, anywhere under the controller's roots or its modal task
// (the close box's question), running `main`.
CTaskInfo *FindTask(TaskProc main);
// The work of the first task, anywhere FindTask looks, whose
// work is a `W` that `accept` takes.
ITaskWork *FindWork(const std::function<bool(ITaskWork *)> &accept);
template <class W> W *FindWorkOf(const std::function<bool(W *)> &accept = {}) {
  return static_cast<W *>(FindWork([&](ITaskWork *w) {
    auto *typed = dynamic_cast<W *>(w);
    return typed && (!accept || accept(typed));
  }));
}
// The dialog host of the headless program: scripts queue a dialog's answers
// on it before the dialog opens.
plat::ui::HeadlessHost *Host();
// A key pressed now and released two frames later.
void PressKey(u32 vk);
// A key pressed (`down`) or released now, for keys held across frames (Alt
// of a chord).
void HoldKey(u32 vk, bool down);
// The window's close box clicked.
void CloseBox();
void Click(i32 x, i32 y);
// The pointer moved without a button, and the left button pressed or
// released where the pointer is: screens that follow the pointer frame by
// frame take a click made of these in frames of their own.
void MoveMouse(i32 x, i32 y);
void LeftButton(i32 x, i32 y, bool down);
// The mouse wheel turned by `notches` where the pointer is (positive: away
// from the player).
void Wheel(i32 notches);
// The frame the game showed last (the back buffer after its present),
// compared bit for bit with tests/goldens/e2e/<name>.png. Glyphs depend on
// the FreeType version and the font files, which e2e/manifest.txt records:
// when they changed the comparison says so instead. A mismatch does not
// stop the run; the run's failure gets its report, and
// "<name>.png.actual.png" and "<name>.png.diff.png" are kept in the working
// folder. UPDATE_GOLDENS=1 writes the golden and the manifest.
bool Screenshot(const std::string &name);
// The same for a picture of the screen taken some other way (read back from
// the window system).
bool Screenshot(const plat::gfx::Image &screen, const std::string &name);
// The frame the game showed last with the dialog host's open dialogs painted
// over it where they stand over the game's window, moved inside it as the
// window's own dialog host shows them to the player.
plat::gfx::Image ScreenWithDialogs();
// What the game plays from the next frame on is kept as the window
// `window` of the outcome's sounds, for `ms` milliseconds of frame time
// (0: until the next window opens, the recording stops or the run ends).
// The whole run is never kept: a second of sound takes 176 KB.
void RecordSound(const std::string &window, u32 ms = 0);
void StopRecordingSound();
bool RecordingSound();
// `observe` runs at the end of each frame's work, as its pacing sleep
// begins (before the script's turn and the sound's move on); empty: none.
void OnFrameEnd(std::function<void()> observe);
// Steps that wait a number of frames, and for a trace line.
Step WaitFrames(u32 frames, std::function<void()> act = {});
Step WaitTrace(std::u16string part, std::function<void()> act = {});

} // namespace e2e
