#pragma once
// The save window's picture, for tests and the demo data:
// "SaveDataWindow.wag" (frames, button looks and labels, slot badges, mode
// plates, the tab strip), drawn here at the places the window reads them
// (Common/SaveControl/SaveDataWindowImage.h).
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

// The image set; empty with *error when a label cannot be drawn.
std::vector<u8> BuildSaveDataWindowWag(std::string* error = nullptr);

// Writes "wnd/SaveDataWindow.wag" under the data root (a loose entry of
// "wnd.arc"). False when drawing or writing fails.
bool WriteSaveWindowData(const std::u16string& dataRoot);

}  // namespace lwfix
