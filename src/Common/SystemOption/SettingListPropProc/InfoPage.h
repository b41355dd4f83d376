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
