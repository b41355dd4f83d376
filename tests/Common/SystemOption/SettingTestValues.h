/*
 * Builds settings records that differ from the defaults in known ways, so a test can tell whether
 * a page's values were carried over, kept or dropped. A test starts from the default record, lets
 * one group or all of them alter it, and compares records as raw bytes. The groups work directly
 * on the record passed in and several read it first, so their result depends on what it held
 * before.
 */
#pragma once
// Values a page could set in each group of the working copy, none of them a
// default: the tests of the working copy and of the dialog share them.
#include <cstring>
#include <functional>
#include <vector>

#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

namespace settingtest {

// The defaults as the dialog leaves them: the stored byte of option CB is
// written from the constant its getter answers (true), whatever it held.
inline CSystemInf Defaults() {
  CSystemInf r;
  ResetSystemInfDefaults(&r);
  // Has to follow the reset, which would otherwise overwrite it.
  r.SetOptionCB(true);
  return r;
}

// Covers the whole object, so a difference in a field that no test names is found too.
inline bool SameBytes(const CSystemInf& a, const CSystemInf& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One page's worth of changes, keyed by the page id. Since change may negate what it finds, it
// belongs on a fresh record; run a second time it would turn those flags back.
struct GroupCase {
  const char* name;
  int pageId;
  std::function<void(CSystemInf&)> change;  // values a page could set, none a default
};

// Built on first use and handed out by reference, so callers share one table and must not alter
// it.
inline const std::vector<GroupCase>& SettingGroupCases() {
  static const std::vector<GroupCase> cases = {
    {"sound", kSettingPageSound,
     [](CSystemInf& r) {
       // Flags are negated rather than set to a constant, so they differ from the starting record
       // whatever the default is.
       r.SetBgmEnabled(!r.IsBgmEnabled());
       r.SetSystemSoundEnabled(!r.IsSystemSoundEnabled());
       r.SetBgmDuckingEnabled(!r.IsBgmDuckingEnabled());
       r.SetWaitForVolumeFade(!r.IsWaitForVolumeFade());
       r.SetVolumeFadeTime(1700);
       r.SetOption6D(!r.IsOption6D());
       // Each channel gets its own value, 10, 11, 12 and so on, so a mix-up between channels
       // shows.
       for (u32 ch = 0; ch < kSystemInfVolumeCount; ++ch) r.SetVolume(ch, 10 + static_cast<i32>(ch));
       r.SetOptionDB(!r.IsOptionDB());
       r.SetVoiceStopMode(r.GetVoiceStopMode() == 1 ? 0 : 1);
     }},
    {"text", kSettingPageText,
     [](CSystemInf& r) {
       r.SetWindowOpacity(77);
       r.SetTextSpeed(30);
       r.SetAutoWaitBase(1500);
       r.SetAutoWaitPerChar(60);
       r.SetOption7C(6);
       r.SetTextDecorated(!r.IsTextDecorated());
       r.SetCharacterColorEnabled(!r.IsCharacterColorEnabled());
       r.SetSimpleTextWhileSkipping(!r.IsSimpleTextWhileSkipping());
       r.SetSkipStopAtChoice(!r.IsSkipStopAtChoice());
       r.SetAutoStopAtChoice(!r.IsAutoStopAtChoice());
       r.SetSkipStopOnClick(!r.IsSkipStopOnClick());
       r.SetAutoStopOnClick(!r.IsAutoStopOnClick());
       r.SetSkipUnread(!r.IsSkipUnread());
     }},
    {"others", kSettingPageOthers,
     [](CSystemInf& r) {
       r.SetPopupOriginMode(2);
       r.SetShowBootDialog(!r.IsShowBootDialog());
       r.SetOptionDC(!r.IsOptionDC());
       r.SetOptionDE(3);
       r.SetOptionDF(!r.IsOptionDF());
       r.SetOptionE0(!r.IsOptionE0());
       r.SetOptionF0(!r.IsOptionF0());
       r.SetSaveCommentEnabled(!r.IsSaveCommentEnabled());
       // Equal to what Defaults() already stores, because this option cannot read back as anything
       // else.
       r.SetOptionCB(true);
       r.SetOptionCF(false);
       r.SetPauseWhenInactive(!r.IsPauseWhenInactive());
     }},
    {"confirmations", kSettingPageConfirm,
     [](CSystemInf& r) {
       // Touches just the confirmations in the list, leaving other numbers as they were.
       for (u32 n : kSettingConfirmNumbers) r.SetConfirmEnabled(n, !r.IsConfirmEnabled(n));
       r.SetOptionE2(!r.IsOptionE2());
     }},
    {"mouse", kSettingPageMouse,
     [](CSystemInf& r) {
       r.SetWheelOpensBacklog(!r.IsWheelOpensBacklog());
       r.SetWheelClosesBacklog(!r.IsWheelClosesBacklog());
       r.SetWheelAdvancesText(!r.IsWheelAdvancesText());
       r.SetCursorToChoice(!r.IsCursorToChoice());
       r.SetCursorMoveCancelable(!r.IsCursorMoveCancelable());
       r.SetCursorMoveTime(901);
       r.SetAutoHideCursor(!r.IsAutoHideCursorEnabled());
       r.SetAutoHideCursorTime(7000);
       r.SetCursorShape(1);
       // Stored as a number, so 1 minus the value swaps 0 and 1.
       r.SetOptionC8(1 - r.GetOptionC8());
       r.SetOptionC9(1 - r.GetOptionC9());
     }},
    {"option bits A", kSettingPageOptionA,
     [](CSystemInf& r) {
       r.SetOptionA0(5);
       // Turns bit 0 to its opposite and leaves the other bits alone.
       r.SetOptionA1(1, (r.GetOptionA1() & 1) == 0);
     }},
    {"characters", kSettingPageCharacter,
     [](CSystemInf& r) {
       for (u32 c = 0; c < kSystemInfCharacterCount; ++c) {
         r.SetCharacterVoiceOn(c, !r.IsCharacterVoiceOn(c));
         // Volume and colour carry the character's index: character 3 gets 103 and 0x123453, which
         // exposes a shifted index.
         r.SetCharacterVolume(c, 100 + static_cast<i32>(c));
         r.SetCharacterColorCustom(c, !r.IsCharacterColorCustom(c));
         r.SetCharacterColorRgb(c, 0x123450 + c);
       }
     }},
    {"screen", kSettingPageScreen,
     [](CSystemInf& r) {
       // Bit 0 decides: when it is set 0 is written, otherwise 1.
       r.SetTransitionFlags((r.GetTransitionFlags(true) & 1) ? 0 : 1);
       r.SetScreenEffectFlags((r.GetScreenEffectFlags(true) & 1) ? 0 : 1);
       r.SetEffectOption(2, !r.IsEffectOptionEnabled(2, true));
       r.SetFrameRateIndex(r.GetFrameRateIndex() == 3 ? 1 : 3);
       r.SetWindowMotion(!r.IsWindowMotionEnabled());
       r.SetKeepAspectOff(!r.IsKeepAspectOff());
     }},
    {"options E3..E9", kSettingPageOptionE,
     [](CSystemInf& r) {
       r.SetOptionE3(!r.IsOptionE3());
       r.SetOptionE5(!r.IsOptionE5());
       r.SetOptionE9(!r.IsOptionE9());
     }},
    {"options EA..EE", kSettingPageOptionEA,
     [](CSystemInf& r) {
       r.SetOptionEB(!r.IsOptionEB());
       r.SetOptionED(!r.IsOptionED());
       r.SetOptionEE(2);
     }},
    {"pads", kSettingPageVibration,
     [](CSystemInf& r) {
       r.SetPadType(2);
       r.SetVibrateOnFocus(!r.IsVibrateOnFocus());
       r.SetOptionD2(!r.IsOptionD2());
       r.SetDiVibrationEffect(3);
       r.SetOptionD4(2);
       r.SetOptionD6(1);
       // Strengths are multiples of ten, which the vibration sliders can represent exactly.
       r.SetDiHighFreqStrength(40);
       r.SetDiLowFreqStrength(60);
       r.SetXiVibrationEnabled(!r.IsXiVibrationEnabled());
       r.SetXiVibrationStrength(30);
     }},
    {"DirectInput pad", kSettingPageDirectInput,
     [](CSystemInf& r) {
       r.SetPadType(1);
       r.SetDiVibrationEffect(2);
       r.SetDiLowFreqStrength(20);
     }},
    {"XInput pad", kSettingPageXInput,
     [](CSystemInf& r) {
       r.SetPadType(2);
       r.SetXiVibrationEnabled(!r.IsXiVibrationEnabled());
       r.SetXiVibrationStrength(70);
     }},
};
  return cases;
}



// Every group changed at once.
inline CSystemInf ChangedRecord() {
  CSystemInf r = Defaults();
  // Changes pile up in table order and later groups win. The pad type goes 2, 1, 2, and the
  // low-frequency strength ends at 20, not 60.
  for (const GroupCase& g : SettingGroupCases()) g.change(r);
  return r;
}

}  // namespace settingtest
