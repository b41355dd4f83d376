/*
 * Ties groups of demo output names to the functions that write them, in one table handed out by
 * reference. Each row holds a title, the names and a writer such as WritePictureRow; nothing is
 * painted or written here, as the caller gets only function pointers.
 */
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

const std::vector<DemoRow>& DemoRows() {
  // Built on the first call and kept, so the returned reference stays valid. Titles are not
  // unique: seven rows share "Demo data". A name can also be an archive entry, as mask.wag is
  // inside gd.arc.
  static const std::vector<DemoRow> rows = {
      {"Demo data", {"qel.arc"}, &WriteScenarioRow},
      {"Demo data", {"eudd.dtax"}, &WriteDefinitionRow},
      {"Demo data", {"bg0000.wag", "bg0001.wag", "bu0000.wag", "fa0000.wag"}, &WritePictureRow},
      {"Demo data", {"mask.wag", "mvmask.wag", "ef.arc", "o3d.arc"}, &WriteEffectRow},
      {"Demo data", {"dialog.wag", "GameControllerNotice.wag"}, &WriteDialogRow},
      {"Demo data", {"silent.bin", "se0000.bin", "bgm0000.bin", "cgv.bin"}, &WriteSoundRow},
      {"Demo data", {"voice/v0000", "SaveVoice.bin", "LoadVoice.bin", "TitleVoice.bin", "BrandVoice.bin"},
       &WriteVoiceRow},
      {"Message windows", {"skin.dtax", "window.wag"}, &WriteMessageWindowsRow},
      {"Choice window and pad controls", {"Dest.wag", "ControlGuide.png"}, &WriteChoiceWindowRow},
      {"Backlog and button row", {"Log.wag", "SystemTray.wag"}, &WriteBacklogRow},
      {"Save window", {"SaveDataWindow.wag"}, &WriteSaveWindowRow},
      {"Adventure core", {"MenuBase.png", "MenuItemAdv.png"}, &WriteAdventureCoreRow},
      {"Logo and title", {"logo.png", "TitleParts.wag"}, &WriteLogoTitleRow},
      {"Extras", {"ApxCommon.wag", "ApxCg.wag", "ApxCgThumb.wag", "ApxRm.wag", "ApxSong.wag", "ApxSongTitle.wag",
        "ApxSongCredit.wag", "StaffRole.wag", "rm.bin"},
       &WriteExtrasRow},
      {"Field map", {"fm.arc"}, &WriteFieldMapRow},
      {"Movie playback", {"mv/mv0001.dat"}, &WriteMovieRow},
  };
  return rows;
}

}  // namespace lwfix
