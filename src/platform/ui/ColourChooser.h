#pragma once
// Choosing a colour with a dialog of our own: sixteen custom colours that
// the caller keeps (white at first), red, green and blue sliders with a
// preview, and a button that adds the colour to the custom ones. Colours are
// the classic 0x00BBGGRR values.
#include <array>
#include <optional>

#include "platform/base/Types.h"

namespace plat::ui {

class Dialog;
class Host;

constexpr int kColourChooserTemplateId = -3;
namespace colourid {
constexpr int FirstCustom = 100;  // 100..115
constexpr int Preview = 120;
constexpr int Red = 130, Green = 131, Blue = 132;      // sliders 0..255
constexpr int RedText = 140, GreenText = 141, BlueText = 142;
constexpr int AddCustom = 150;
}  // namespace colourid

// OK answers the colour (and keeps the custom colours changed); Cancel
// answers nothing and leaves the custom colours as they were.
std::optional<u32> ChooseColour(Host& host, Dialog* owner, u32 initial, std::array<u32, 16>& custom);

// 0x00BBGGRR to 0xFFRRGGBB and back.
constexpr u32 ColorRefToArgb(u32 c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }
constexpr u32 ArgbToColorRef(u32 c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace plat::ui
