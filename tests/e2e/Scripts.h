#pragma once
// Pieces of scripts that several whole-game runs play.
#include <vector>

#include "Common/MainWindow.h"
#include "Common/SaveControl/SaveDataWindowParts.h"
#include "Common/SaveControl/SaveDataWindowWork.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/WindowControl/Dest.h"
#include "Common/WindowControl/SystemTrayWork.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/logo/LogoPart.h"
#include "Game/title/Title.h"
#include "Game/title/TitleLayout.h"
#include "e2e/FieldMapScripts.h"
#include "e2e/GameRun.h"
#include "platform/base/Keyboard.h"
#include "platform/window/Window.h"

namespace e2e {

inline bool AtTitleMenu() {
  return FindWorkOf<TitlePart::CTWork_Title>([](TitlePart::CTWork_Title *t) {
           return t->State() == 11;
         }) != nullptr;
}

// A query dialog waiting for its answer.
inline CTWork_QueryDialog *Question() {
  return FindWorkOf<CTWork_QueryDialog>(
      [](CTWork_QueryDialog *q) { return q->State() == 4; });
}

inline void ClickCentre(const Rect &r) {
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void ClickTitleButton(u32 button) {
  const auto &b = TitleLayout::kButtons[button];
  Click(b.x + TitleLayout::kButtonWidth / 2,
        b.y + TitleLayout::kButtonHeight / 2);
}

inline Step WaitLogo(std::function<void()> act = {}) {
  return {"the logo",
          [] { return FindTask(&LogoPart::LogoTaskMain) != nullptr; },
          std::move(act)};
}

inline AdvPart::CTWork_Adventure *Adventure() {
  return FindWorkOf<AdvPart::CTWork_Adventure>();
}

// A choice window whose entries can be clicked.
inline CTWork_Dest *Choice() {
  return FindWorkOf<CTWork_Dest>([](CTWork_Dest *d) {
    return d->Count() > 0 && d->EntryAt(0).item != nullptr;
  });
}

// The player reading on: every `every` frames a question is answered with
// its first button, a choice with `choice`, anything else gets a click in
// the middle of the screen (a page, a click wait, a movie). The field map is
// played by `player` (FieldMapScripts.h; by default its first face is
// chosen and no golden kept). The step ends once `done` holds.
inline Step ReadOn(std::string what, std::function<bool()> done,
                   MapPlayer player = MapPlayer(), u32 choice = 0,
                   u32 every = 30) {
  auto last = std::make_shared<u32>(0);
  auto map = std::make_shared<MapPlayer>(std::move(player));
  return {std::move(what), [=] {
            if (done())
              return true;
            if (map->Act())
              return false;
            if (Frame() - *last < every)
              return false;
            *last = Frame();
            if (CTWork_QueryDialog *q = Question())
              ClickCentre(q->Button(0).item->ScreenRect());
            else if (CTWork_Dest *d = Choice(); d && choice < d->Count())
              ClickCentre(d->EntryAt(choice).item->ScreenRect());
            else
              Click(640, 360);
            return false;
          },
          {}};
}

// The adventure waiting for a click at the end of a page of text, its step
// chain back at its main step. A system screen that closes hands back
// through one frame in which the script only moves on to its wait and the
// button row drops the frame's input unread, as the row does whenever no
// one asked for it: the page takes input from the frame after.
inline bool AtPageEnd() {
  AdvPart::CTWork_Adventure *a = Adventure();
  return a && a->clickWait && !a->busy && !a->suspended &&
         a->task->MainProc() == &AdvPart::AdvStepMain;
}

// The button row takes a click on the button of `bit`: shown, enabled, the
// bit not held back by a lock (a system screen that is still closing holds
// one), its button taking the pointer (no notice or question holds the
// input for itself, nor one about to open), and no save window over it.
inline bool TrayReady(u32 bit) {
  auto *tray = FindWorkOf<CTWork_SystemTray>();
  // The settings bit has a button of its own that the bit's table leaves out.
  const i32 button = bit == traybit::Settings ? traybutton::Settings : SystemTrayButtonBit(bit);
  return tray && !tray->disabled && (tray->blocked & bit) == 0 &&
         (tray->buttonState & bit) != 0 && button >= 0 &&
         tray->buttons[button].item && tray->buttons[button].item->IsOperable() &&
         FindWorkOf<CTWork_SaveDataWindow>() == nullptr;
}

inline void ClickTrayButton(i32 button) {
  auto *tray = FindWorkOf<CTWork_SystemTray>();
  if (!tray || !tray->buttons[button].item)
    return;
  ClickCentre(tray->buttons[button].item->ScreenRect());
}

// The save window, once it waits for the player with nothing loading.
inline CTWork_SaveDataWindow *IdleSaveWindow() {
  return FindWorkOf<CTWork_SaveDataWindow>([](CTWork_SaveDataWindow *w) {
    return w->StateIndex() == 11 && w->PendingJobs() == 0;
  });
}

inline void ClickSaveWindowItem(u16 id) { ClickCentre(savewin::ItemRect(id)); }

// Questions answered with their first button until `done` holds. A button
// takes a click once it has seen the mouse button up again: a click in
// every frame would hold it pressed for ever, so clicks come `every` frames.
inline Step AnswerYesUntil(std::string what, std::function<bool()> done,
                           std::function<void()> act = {}, u32 every = 10) {
  auto last = std::make_shared<u32>(0);
  return {std::move(what),
          [=] {
            if (done())
              return true;
            if (Frame() - *last < every)
              return false;
            if (CTWork_QueryDialog *q = Question()) {
              *last = Frame();
              ClickCentre(q->Button(0).item->ScreenRect());
            }
            return false;
          },
          std::move(act)};
}

// The window and the settings agree on the screen mode.
inline bool FullScreen() { return GetMainWindow()->IsFullScreen() && !g_SystemInf.IsWindowed(); }
inline bool Windowed() { return !GetMainWindow()->IsFullScreen() && g_SystemInf.IsWindowed(); }

// The title's buttons, from the top.
constexpr u32 kTitleNewGame = 0, kTitleLoad = 1, kTitleCgGallery = 2, kTitleSceneReplay = 3, kTitleQuit = 4;

// The steps of `more` added at the end of `script`.
inline void Append(std::vector<Step> &script, std::vector<Step> more) {
  for (Step &s : more)
    script.push_back(std::move(s));
}

// The script with `sample` run in every frame that one of its steps waits,
// before the step's check, given the step's `what`.
inline std::vector<Step> SampledEachFrame(std::vector<Step> script,
                                          std::function<void(const std::string &what)> sample) {
  for (Step &s : script)
    s.until = [until = std::move(s.until), what = s.what, sample] {
      sample(what);
      return until();
    };
  return script;
}

// The logo faded in whole, holding its picture.
inline bool LogoHolding() {
  return FindWorkOf<LogoPart::CTWrok_Logo>([](LogoPart::CTWrok_Logo *l) { return l->State() == 5; }) != nullptr;
}

// From start-up through the logo, cut short by a key in its second frame;
// given `shown`, cut short only once it has faded in whole, in the frame
// after `shown` ran on it.
inline std::vector<Step> PastTheLogo(std::function<void()> shown = {}) {
  if (shown)
    return {{"the logo faded in", &LogoHolding, [shown] {
               shown();
               PressKey(plat::vk::kReturn);
             }}};
  return {
      WaitLogo(),
      WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
  };
}

// The title's quit button and "はい" to its question.
inline std::vector<Step> QuitFromTheTitle() {
  return {
      {"the title's menu, to quit", &AtTitleMenu, [] { ClickTitleButton(kTitleQuit); }},
      {"the quit question", [] { return Question() != nullptr; },
       [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }},
  };
}

// From start-up: the title, its quit button, and "はい" to its question.
inline std::vector<Step> ToTheTitleAndQuit() {
  std::vector<Step> steps = PastTheLogo();
  Append(steps, QuitFromTheTitle());
  return steps;
}

// From start-up to a new game: the title's new-game button, the adventure
// running. `atLogo` as for PastTheLogo.
inline std::vector<Step> ToNewGame(std::function<void()> atLogo = {}) {
  std::vector<Step> steps = PastTheLogo(std::move(atLogo));
  steps.push_back({"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleNewGame); }});
  steps.push_back({"the adventure", [] { return Adventure() != nullptr; }, {}});
  return steps;
}

} // namespace e2e
