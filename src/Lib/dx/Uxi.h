#pragma once
// The pad reader that the controller code calls: a pad source installed by
// the platform layer. Without one every read is an all-zero pad and rumble is
// dropped.
#include "platform/base/Types.h"
#include "platform/pads/XPad.h"

using XINPUT_STATE = plat::pads::XPadState;
using XINPUT_VIBRATION = plat::pads::XPadVibration;

// 0 when a pad reader is ready; S_FALSE (traced once, information) when none
// can be had. `folder` is the program folder.
HRESULT LoadUxi(const char16_t* folder);
// Both operations forward only while a reader is loaded.
bool IsUxiLoaded();
u32 UxiGetState(u32 index, XINPUT_STATE* state);
u32 UxiSetState(u32 index, XINPUT_VIBRATION* vibration);
