#pragma once
// The title's menu bar: a popup menu of sound switches, the settings and
// the full-screen switch. Nothing in the game opens it; its commands would
// reach the title screen's state 27 through task message 16.
#include "Common/Menu/Menu.h"

namespace TitlePart {

// One command record of the bar's table (28 bytes); a command of 0 is a
// separator and -1 ends the table.
struct TitleMenuCommand {
  i32 command;
  i32 reserved;
  i32 imageX, imageY;
  i32 height;
  i32 checkable;
  i32 subMenu;
};
static_assert(sizeof(TitleMenuCommand) == 28);

namespace titlemenu {
constexpr i32 Bgm = 1, SoundEffects = 2, Voice = 3, SystemSound = 4, Settings = 5, FullScreen = 6;
}

// The table, ending with command -1.
const TitleMenuCommand* TitleMenuCommands();
// Fills `menu` from the table: checks follow the four sound switches, the
// full-screen entry is enabled only while the screen mode may change.
HRESULT TitlePartMenu(GsMenu::CMenu* menu);

}  // namespace TitlePart
