#pragma once
// The pieces of the whole road: the choice with its auto-save and the
// player's visit to the save window in the middle of a game. The save
// starts where the adventure waits at the end of a page and ends there
// again.
#include <string>
#include <vector>

#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveDataWindowParts.h"
#include "Common/SaveControl/SaveDataWindowWork.h"
#include "Common/WindowControl/SystemTray.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HeadlessHost.h"

namespace e2e::road {

// The comment the player types for the save in slot 1.
inline constexpr char16_t kSlotComment[] = u"灯籠の前で";
// The template and line of the save's comment dialog.
inline constexpr int kCommentDialog = 163, kCommentEdit = 1025;

// A save file of the game's own folder, whole (the writers rename a
// finished file into its place).
inline bool SaveFileThere(u32 index) { return plat::FileExists(LocalSavePath(index)); }

// The adventure at the end of a page with the row taking a click on `bit`.
inline bool ReadyForRow(u32 bit) { return AtPageEnd() && TrayReady(bit); }

// A step that does `act` every `every` frames until `done` holds (a click
// that a window takes only once it has opened).
inline Step Every(std::string what, u32 every, std::function<bool()> done, std::function<void()> act) {
  auto last = std::make_shared<u32>(0);
  return {std::move(what), [=] {
            if (done())
              return true;
            if (Frame() - *last >= every) {
              *last = Frame();
              act();
            }
            return false;
          },
          {}};
}

// From a new game to its choice, "はい" chosen and the choice's auto-save
// written into the first file of the automatic ring.
inline std::vector<Step> ToTheChoiceAndItsAutoSave() {
  return {
      ReadOn("the choice", [] { return Choice() != nullptr; }),
      Every("\"はい\" chosen", 30, [] { return Choice() == nullptr; },
            [] { ClickCentre(Choice()->EntryAt(0).item->ScreenRect()); }),
      {"the auto-save in ring file 101", [] { return SaveFileThere(101); }, {}},
      {"the page after the choice", [] { return ReadyForRow(traybit::Save); }, {}},
  };
}

// The row's save button, slot 1 of the first page, "はい" to the question,
// the comment typed into its dialog, the window closed with its button.
inline std::vector<Step> SaveToSlotOne() {
  return {
      {"the row's save button", [] { return ReadyForRow(traybit::Save); },
       [] { ClickTrayButton(traybutton::Save); }},
      {"the save window", [] { return IdleSaveWindow() != nullptr; },
       [] {
         Host()->Type(kCommentEdit, kSlotComment, kCommentDialog).Click(plat::ui::answer::Ok, kCommentDialog);
         ClickSaveWindowItem(savewin::kFirstSlotItem);
       }},
      AnswerYesUntil("slot 1 written", [] { return SaveFileThere(1); }),
      {"the save window after the save", [] { return IdleSaveWindow() != nullptr; },
       [] { ClickSaveWindowItem(savewin::kCloseItem); }},
      {"the page again after the save window", [] { return ReadyForRow(traybit::Save); }, {}},
  };
}

}  // namespace e2e::road
