#pragma once
// What the controller pages share: the list of the dialog's 16 pads, the
// acquisition of a pad for a test, the notice of a page whose controller
// type is not the chosen one, and the length of a vibration test.
#include "Lib/dx/JoyStick.h"
#include "platform/ui/Control.h"

class CSettingWork;

constexpr u32 kVibrationTestMs = 1000;
constexpr int kNoticeIcon = 1395, kNoticeText = 1394;

// "ゲームコントローラ %u - %s" with the pad's name (and the pad let go for the
// dialog), "ゲームコントローラ %u" for a slot without a pad; item data 1..16.
void FillPadDeviceList(plat::ui::ComboPart& combo, CSettingWork* work, bool withNone);
// Acquires a pad, trying again while it answers "input lost", at most kMaxReacquires times.
HRESULT AcquirePad(const JoyDevicePtr& device);
