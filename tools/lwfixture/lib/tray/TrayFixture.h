#pragma once
// The pictures of the system button row and the backlog, for tests and the
// demo data: "SystemTray.wag" (nine button rows in three looks each, the
// auto-save notice) and "Log.wag" (backdrop, title plate, scroll bar parts,
// voice icons), drawn here at the places the engine reads them
// (Common/WindowControl/SystemTrayImage.h, Common/BackLogControl/BackLogImage.h).
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

// RGBA pixels (width x height x 4 bytes) and the image sets holding them.
std::vector<u8> SystemTrayPixels(u32* width, u32* height);
std::vector<u8> BuildSystemTrayWag();
std::vector<u8> LogPixels(u32* width, u32* height);
std::vector<u8> BuildLogWag();

// Writes "wnd/SystemTray.wag" and "wnd/Log.wag" under the data root (loose
// entries of "wnd.arc"). False when a write fails.
bool WriteTrayData(const std::u16string& dataRoot);

}  // namespace lwfix
