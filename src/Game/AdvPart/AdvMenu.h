#pragma once
// The adventure's popup menu: the model built from two item tables whose
// labels are cells of "MenuItemAdv.png" in "wnd.arc", the router that turns
// a chosen command into a system function or a setting change, and the end
// confirmation. Nothing opens this menu (no step creates the popup task);
// the model, the image, the router and the confirmation are there so that
// it can be wired up. The two game-menu script commands are live.
//
//   BuildAdvMenu(&work->menu, work->menuTexture, 0);
//   work->dialogResult = chosenCommand;
//   task->SetMainProc(&AdvStepMenuCommand, nullptr);
#include "Common/Menu/Menu.h"
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/Result.h"

class CSTexture;
class CVTexture;

namespace AdvPart {

// One row of a menu table; a row with id -1 ends the table.
struct AdvMenuEntry {
  i32 id = 0;  // command id; 0: separator (a sub-menu when subTable is set)
  i32 u = 0, v = 0;
  i32 width = 0, height = 0;
  u8 checkable = 0;
  const AdvMenuEntry* subTable = nullptr;
};

// Command ids of the menu.
namespace advmenu {
constexpr i32 Save = 1, Load = 2, Page3 = 3, Page4 = 4, Page5 = 5, Bgm = 6, Se = 7, Voice = 8, SystemSound = 9,
              Settings = 10, Title = 11, ScreenMode = 12, HideWindows = 13, Backlog = 14;
// Build mode of the short table (no save and load).
constexpr u32 kShortMode = 2;
// Every label cell is this size; its four states lie side by side.
constexpr i32 kCellWidth = 111, kCellHeight = 16;
// Where a label is drawn inside its entry.
constexpr i32 kLabelX = 17, kLabelY = 2;
}  // namespace advmenu

// The tables, each ended by a row with id -1.
const AdvMenuEntry* GetAdvMenuTable(bool shortTable);

// Fills `menu` (emptied first) from the full table, or from the short one in
// mode 2; checks the four sound switches by the settings and enables the
// window/full-screen item only while the screen mode may be switched.
// `owner` is the label texture. E_INVALIDARG without a menu or an owner.
HRESULT BuildAdvMenu(GsMenu::CMenu* menu, CVTexture* owner, u32 mode);
// Appends one row: a separator, a sub-menu with its rows, or an item.
HRESULT AddAdvMenuItem(GsMenu::CMenu* menu, const AdvMenuEntry* entry, CVTexture* owner);
// Loads "MenuItemAdv.png" into `image` and a new video texture of its size
// in `texture` (a texture there before is released first).
Result LoadAdvMenuImage(CVTexture** texture, CSTexture* image);

// The menu page chosen by commands 3 to 5 (0 to 2); pages have no content.
u32 GetAdvMenuPage();

// Steps.
TaskResult AdvStepMenuOpen(CTaskInfo* task);
TaskResult AdvStepMenuWait(CTaskInfo* task);
TaskResult AdvStepMenuCommand(CTaskInfo* task);
TaskResult AdvStepMenuPage(CTaskInfo* task);
TaskResult AdvStepMenuPageWait(CTaskInfo* task);
TaskResult AdvStepMenuPageIdle(CTaskInfo* task);
TaskResult AdvStepTitleQuery(CTaskInfo* task);
TaskResult AdvStepTitleAnswer(CTaskInfo* task);

// The game-menu commands: both switch the message skip flag, auto mode and
// skip mode off; 236 goes on in the next frame, 237 (seven values, not
// used) in the same frame.
Result ApsGameMenuOff(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
Result ApsGameMenuSet(CTaskInfo* task, CTWork_Scenario* work, CScenarioThread* thread, bool* advanced);
// Writes rows 236 and 237 into a handler table of `rows` entries; false
// when it is too short.
bool InstallAdvMenuCommands(ScenarioStep* table, u32 rows);

}  // namespace AdvPart
