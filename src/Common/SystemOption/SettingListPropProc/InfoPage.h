#pragma once
// The information page (no row of the page table lists it): the title, the
// version and the program's folders, and two buttons that open folders.
#include <string>

#include "platform/base/Types.h"

struct InfoPageValues {
  std::u16string title;
  int version[4] = {};  // most significant first
  bool multiUser = false;
  std::u16string installFolder, cdDataFolder, hdDataFolder, saveFolder;
};

std::u16string BuildInfoText(const InfoPageValues& v);

// The values of this run: the title, the program's version, the multi-user
// switch and the folders (the data folder stands for the CD data, the voice
// folder for the hard-disk data).
InfoPageValues CurrentInfoPageValues();
// Start-up tells the page where the program is installed.
void SetInfoPageInstallFolder(const std::u16string& folder);
