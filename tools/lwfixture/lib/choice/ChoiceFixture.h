#pragma once
// The pictures of the choice window and the control guide, for tests and
// the demo data: "Dest.wag" (the decoration band, the normal and the
// highlight frame of a choice bar, at the rows of
// Common/WindowControl/DestImage.h) and "ControlGuide.png" (a key cap for
// every key of the guide's cap table, the label area left free).
#include <string>
#include <vector>

#include "lwfixture/lib/demo/DemoPainter.h"
#include "platform/base/Types.h"

namespace lwfix {

Canvas DestCanvas();
std::vector<u8> BuildDestWag();

// Writes "wnd/Dest.wag" under the data root (a loose entry of "wnd.arc").
// False when a write fails.
bool WriteChoiceData(const std::u16string& dataRoot);

}  // namespace lwfix
