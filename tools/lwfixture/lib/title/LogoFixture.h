#pragma once
// The brand logo shown before the title, for tests and the demo data:
// "logo.png", 518x108, an opaque picture meant for a white screen (a lantern
// with its glow beside the game's name and a line under it).
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

constexpr u32 kLogoWidth = 518, kLogoHeight = 108;

// The PNG's bytes; empty with *error when the name cannot be drawn.
std::vector<u8> BuildLogoPng(std::string* error = nullptr);

// Writes "gd/logo.png" under the data root (a loose entry of "gd.arc").
// False when drawing or writing fails.
bool WriteLogoData(const std::u16string& dataRoot);

}  // namespace lwfix
