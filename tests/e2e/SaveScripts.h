#pragma once
// Pieces of scripts that save and load through the game's own screens: the
// button row's save and quick-save buttons, the save window's slots, the
// title's load button. Each piece waits for its file to be replaced (the
// replacement's rename, seen through the run's write steps), not for a
// number of frames.
#include <cstdio>
#include <memory>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Common/SaveControl/SaveDataWindowParts.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/SystemTray.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"
#include "platform/posix/AppQueue.h"

namespace e2e {

// The frame limit of the save runs: a wide net; a run that waits longer
// has lost its way.
constexpr u32 kFrames = 60000;

// The path of local save file `index` of an install (0: the global save).
inline std::u16string SaveFile(const Install &install, u32 index) {
  char name[40];
  std::snprintf(name, sizeof name, "/lanternwake%03u.bin", index);
  return install.SaveFolder() + plat::Utf8ToUtf16(name);
}

inline CTWork_MessageDialog *Notice() {
  return FindWorkOf<CTWork_MessageDialog>();
}

// Questions answered with their first button and notices clicked away, a
// few frames apart, until `done` holds.
inline Step DismissUntil(std::string what, std::function<bool()> done,
                         std::function<void()> act = {}) {
  auto last = std::make_shared<u32>(0);
  return {std::move(what),
          [=] {
            if (done())
              return true;
            if (Frame() - *last < 10)
              return false;
            *last = Frame();
            if (CTWork_QueryDialog *q = Question())
              ClickCentre(q->Button(0).item->ScreenRect());
            else if (Notice())
              Click(640, 360);
            return false;
          },
          std::move(act)};
}

// From start-up: the title's new game, or slot 1 loaded through the
// title's load button, until a page of the scene waits.
inline std::vector<Step> IntoTheScene(bool loadSlot1) {
  std::vector<Step> script = PastTheLogo();
  script.push_back({"the title's menu", &AtTitleMenu, [=] { ClickTitleButton(loadSlot1 ? kTitleLoad : kTitleNewGame); }});
  if (loadSlot1)
    script.push_back({"the load window", [] { return IdleSaveWindow() != nullptr; },
                      [] { ClickSaveWindowItem(savewin::kFirstSlotItem); }});
  script.push_back(DismissUntil("a page of the scene", &AtPageEnd));
  return script;
}

inline std::string Renamed(u32 fileIndex) {
  char name[40];
  std::snprintf(name, sizeof name, "renamed lanternwake%03u.bin", fileIndex);
  return name;
}

// Replacements of the files of a ring (first .. first + 9).
inline u32 RingWrites(u32 first) {
  u32 n = 0;
  for (u32 i = first; i < first + 10; ++i)
    n += WriteSteps(Renamed(i));
  return n;
}
constexpr u32 kAutoRing = 101, kQuickRing = 111;

// From the adventure waiting at the end of a page: the row's save button,
// slot 1, its questions answered, the comment dialog taking its default,
// the slot file replaced, the window closed, the page waiting again.
inline std::vector<Step> SaveToSlot1() {
  const std::string file = Renamed(1);
  auto clicked = std::make_shared<u32>(0);
  return {
      {"the row's save button",
       [] { return AtPageEnd() && TrayReady(traybit::Save); },
       [] { ClickTrayButton(SystemTrayButtonBit(traybit::Save)); }},
      {"the save window",
       [] { return IdleSaveWindow() != nullptr; },
       [=] {
         *clicked = WriteSteps(file);
         ClickSaveWindowItem(savewin::kFirstSlotItem);
       }},
      DismissUntil("slot 1 written",
                   [=] { return WriteSteps(file) > *clicked; }),
      {"the save window after the save",
       [] { return IdleSaveWindow() != nullptr; },
       [] { ClickSaveWindowItem(savewin::kCloseItem); }},
      {"the page after the save window", [] {
         return FindWorkOf<CTWork_SaveDataWindow>() == nullptr && AtPageEnd();
       },
       {}},
  };
}

// From a page end: the row's quick-save button, its question answered, the
// quick-save ring written and its completion notice, which opens a few
// frames after the file is in place, clicked away.
inline std::vector<Step> QuickSaveFromThePage() {
  auto clicked = std::make_shared<u32>(0);
  auto noticed = std::make_shared<bool>(false);
  return {
      {"the row's quick-save button",
       [] { return AtPageEnd() && TrayReady(traybit::QuickSave); },
       [=] {
         *clicked = RingWrites(kQuickRing);
         ClickTrayButton(SystemTrayButtonBit(traybit::QuickSave));
       }},
      DismissUntil("the quick save written and its notice closed", [=] {
        *noticed = *noticed || Notice() != nullptr;
        return RingWrites(kQuickRing) > *clicked && *noticed &&
               Notice() == nullptr && AtPageEnd();
      }),
  };
}

// The player reading on, choosing the first entry of the choice, until the
// choice's automatic save has replaced a file of its ring.
inline Step ReadOnToTheAutoSave() {
  auto before = std::make_shared<i64>(-1);
  Step read = ReadOn("the choice's automatic save", [=] {
    if (*before < 0)
      *before = RingWrites(kAutoRing);
    return RingWrites(kAutoRing) > *before;
  });
  return read;
}

// SIGTERM to the whole process, as a shell's kill sends it. The program's
// signal watcher passes it on to the main window's queue on a thread of its
// own; the step waits for that, so that the same frame takes it in every
// run, however busy the machine. (In a step every queued job has ended, so
// nothing else posts meanwhile.)
inline void SendTerminate() {
  const size_t before = plat::ProgramQueue().Pending();
  kill(getpid(), SIGTERM);
  while (plat::ProgramQueue().Pending() <= before)
    std::this_thread::yield();
}

} // namespace e2e
