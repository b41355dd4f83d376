/*
 * Builds the title's popup menu from one constant table. TitlePartMenu walks the records up to the
 * terminator and inserts an item for each, asking the two helpers for the state of the sound
 * switches and of the screen mode. Both are read while the menu is being filled, so the caller
 * fills it anew to show later changes.
 */
#include "Game/title/TitleMenu.h"

#include "Common/SaveControl/SystemInf.h"
#include "Game/Main/GameMain.h"
#include "Lib/app/Trace.h"

namespace TitlePart {

namespace {

constexpr i32 kImageY = 111, kHeight = 16;

// The terminator is the walk's only bound, so new records go before it. A new checkable command
// also needs a case in SoundSwitchOn, or it shows unchecked.
constexpr TitleMenuCommand kCommands[] = {
    {titlemenu::Bgm, 0, 64, kImageY, kHeight, 1, 0},
    {titlemenu::SoundEffects, 0, 80, kImageY, kHeight, 1, 0},
    {titlemenu::Voice, 0, 96, kImageY, kHeight, 1, 0},
    {titlemenu::SystemSound, 0, 112, kImageY, kHeight, 1, 0},
    {0, 0, 0, 0, 0, 0, 0},
    {titlemenu::Settings, 0, 128, kImageY, kHeight, 0, 0},
    {0, 0, 0, 0, 0, 0, 0},
    {titlemenu::FullScreen, 0, 160, kImageY, kHeight, 0, 0},
    {-1, 0, 0, 0, 0, 0, 0},
};

bool SoundSwitchOn(i32 command) {
  switch (command) {
    case titlemenu::Bgm:
      return g_SystemInf.IsBgmEnabled();
    case titlemenu::SoundEffects:
      return g_SystemInf.IsSeEnabled();
    case titlemenu::Voice:
      return g_SystemInf.IsVoiceEnabled();
    case titlemenu::SystemSound:
      return g_SystemInf.IsSystemSoundEnabled();
    default:
      return false;
  }
}

// The screen mode may change: the program is not bound to full screen and
// is not switching already.
bool ScreenModeMayChange() {
  return !Startup().fullScreenOnly && (RunConditions() & runbit::kNotSwitching) != 0;
}

}  // namespace

const TitleMenuCommand* TitleMenuCommands() { return kCommands; }

HRESULT TitlePartMenu(GsMenu::CMenu* menu) {
  if (!menu) {
    LogHResultError(LW_HERE, hr::InvalidArg);
    return hr::InvalidArg;
  }
  for (const TitleMenuCommand* c = kCommands; c->command != -1; ++c) {
    GsMenu::MenuItem item;
    item.command = static_cast<u32>(c->command);
    if (c->command == 0) {
      item.flags = GsMenu::kMenuSeparator;
    } else {
      item.labelHeight = c->height;
      // Every label position gets the same point: Voice, for example, uses (96, 111) for them all.
      for (Point& p : item.labelPos) p = {c->imageX, c->imageY};
      if (c->checkable) item.flags |= GsMenu::kMenuCheckable | (SoundSwitchOn(c->command) ? GsMenu::kMenuChecked : 0);
      if (c->command == titlemenu::FullScreen && !ScreenModeMayChange()) item.flags |= GsMenu::kMenuDisabled;
    }
    // On failure the items inserted so far stay in the menu.
    if (HRESULT h = menu->InsertItem(0xFFFFFFFFu, &item); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}

}  // namespace TitlePart
