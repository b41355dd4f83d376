/*
 * Moves settings between the CSystemInf record and the plain structs that the settings pages edit,
 * and splits the key map by device and joins it again. LoadSettingGroups reads just the groups
 * whose bits are in the mask, while StoreSettingGroups writes all of them, so a full load must
 * come before a store or initial values overwrite the record. The Load and Store helpers come in
 * pairs that must be kept in step. CSettingWork holds the values during editing, owns the current
 * page object and steers the description box.
 */
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Lib/app/Trace.h"

namespace {

// Page 3 gives bit 1 << 3 = 8, and a mask of 0x6 selects pages 1 and 2. Ids must lie in 0..31, the
// width of the shifted value.
bool InGroup(u32 mask, int pageId) { return (mask & SettingGroupBit(pageId)) != 0; }

void LoadSound(SettingSoundValues& v, const CSystemInf& r, bool firstLoad) {
  v.switches[0] = r.IsBgmEnabled();
  v.switches[1] = r.IsSeEnabled();
  v.switches[2] = r.IsVoiceEnabled();
  v.switches[3] = r.IsSystemSoundEnabled();
  v.bgmDucking = r.IsBgmDuckingEnabled();
  v.waitForVolumeFade = r.IsWaitForVolumeFade();
  v.volumeFadeTime = r.GetVolumeFadeTime();
  v.option6D = r.IsOption6D();
  for (u32 ch = 0; ch < kSystemInfVolumeCount; ++ch) v.volumes[ch] = static_cast<u32>(r.GetVolume(ch));
  // Later loads, such as a reset to defaults, must leave the opening values alone, or Cancel would
  // restore the wrong sound settings.
  if (firstLoad) {
    for (u32 i = 0; i < kSettingSoundSwitches; ++i) v.openingSwitches[i] = v.switches[i];
    for (u32 ch = 0; ch < kSystemInfVolumeCount; ++ch) v.openingVolumes[ch] = v.volumes[ch];
  }
  v.optionDB = r.IsOptionDB();
  // The flag is the reverse of the mode: mode 1 loads as false and is stored as 1 again, mode 0
  // loads as true and is stored as 0.
  v.stopVoiceOnAdvance = r.GetVoiceStopMode() != 1;
}

void StoreSound(const SettingSoundValues& v, CSystemInf& r) {
  r.SetBgmEnabled(v.switches[0]);
  r.SetSeEnabled(v.switches[1]);
  r.SetVoiceEnabled(v.switches[2]);
  r.SetSystemSoundEnabled(v.switches[3]);
  r.SetBgmDuckingEnabled(v.bgmDucking);
  r.SetWaitForVolumeFade(v.waitForVolumeFade);
  r.SetVolumeFadeTime(v.volumeFadeTime);
  r.SetOption6D(v.option6D);
  for (u32 ch = 0; ch < kSystemInfVolumeCount; ++ch) r.SetVolume(ch, static_cast<i32>(v.volumes[ch]));
  r.SetOptionDB(v.optionDB);
  r.SetVoiceStopMode(v.stopVoiceOnAdvance ? 0 : 1);
}

void LoadText(SettingTextValues& v, const CSystemInf& r) {
  v.windowOpacity = r.GetWindowOpacity();
  v.textSpeed = static_cast<u32>(r.GetTextSpeed());
  v.autoWaitBase = static_cast<u32>(r.GetAutoWaitBase());
  v.autoWaitPerChar = static_cast<u32>(r.GetAutoWaitPerChar());
  // Only on or off is kept: any nonzero level loads as true, and StoreText then passes 6 whichever
  // level it was.
  v.antialias = r.GetAntialiasLevel() != 0;
  v.decorated = r.IsTextDecorated();
  v.characterColour = r.IsCharacterColorEnabled();
  v.simpleTextWhileSkipping = r.IsSimpleTextWhileSkipping();
  v.skipStopAtChoice = r.IsSkipStopAtChoice();
  v.autoStopAtChoice = r.IsAutoStopAtChoice();
  v.skipStopOnClick = r.IsSkipStopOnClick();
  v.autoStopOnClick = r.IsAutoStopOnClick();
  v.skipUnread = r.IsSkipUnread();
}

void StoreText(const SettingTextValues& v, CSystemInf& r) {
  r.SetWindowOpacity(v.windowOpacity);
  r.SetTextSpeed(static_cast<i32>(v.textSpeed));
  r.SetAutoWaitBase(static_cast<i32>(v.autoWaitBase));
  r.SetAutoWaitPerChar(static_cast<i32>(v.autoWaitPerChar));
  r.SetOption7C(v.antialias ? 6 : 0);
  r.SetTextDecorated(v.decorated);
  r.SetCharacterColorEnabled(v.characterColour);
  r.SetSimpleTextWhileSkipping(v.simpleTextWhileSkipping);
  r.SetSkipStopAtChoice(v.skipStopAtChoice);
  r.SetAutoStopAtChoice(v.autoStopAtChoice);
  r.SetSkipStopOnClick(v.skipStopOnClick);
  r.SetAutoStopOnClick(v.autoStopOnClick);
  r.SetSkipUnread(v.skipUnread);
}

void LoadOthers(SettingOthersValues& v, const CSystemInf& r) {
  v.popupOriginMode = r.GetPopupOriginMode();
  v.showBootDialog = r.IsShowBootDialog();
  v.optionDC = r.IsOptionDC();
  v.optionDE = r.GetOptionDE();
  v.optionDF = r.IsOptionDF();
  v.optionE0 = r.IsOptionE0();
  v.optionF0 = r.IsOptionF0();
  v.saveComment = r.IsSaveCommentEnabled();
  v.defaultSelection = r.IsAlwaysTrue();
  v.optionCF = r.IsAlwaysFalse();
  v.pauseWhenInactive = r.IsPauseWhenInactive();
}

void StoreOthers(const SettingOthersValues& v, CSystemInf& r) {
  r.SetPopupOriginMode(static_cast<u8>(v.popupOriginMode));
  r.SetShowBootDialog(v.showBootDialog);
  r.SetOptionDC(v.optionDC);
  r.SetOptionDE(v.optionDE);
  r.SetOptionDF(v.optionDF);
  r.SetOptionE0(v.optionE0);
  r.SetOptionF0(v.optionF0);
  r.SetSaveCommentEnabled(v.saveComment);
  r.SetOptionCB(v.defaultSelection);
  r.SetOptionCF(v.optionCF);
  r.SetPauseWhenInactive(v.pauseWhenInactive);
}

void LoadConfirm(SettingConfirmValues& v, const CSystemInf& r) {
  // The list is neither in order nor complete: 12, 13 and 14 are absent, so those confirmations
  // are neither read here nor written by StoreConfirm. With 15 on, for example, bits gains 0x8000.
  for (u32 n : kSettingConfirmNumbers) v.Set(n, r.IsConfirmEnabled(n));
  v.optionE2 = r.IsOptionE2();
}

void StoreConfirm(const SettingConfirmValues& v, CSystemInf& r) {
  for (u32 n : kSettingConfirmNumbers) r.SetConfirmEnabled(n, v.Is(n));
  r.SetOptionE2(v.optionE2);
}

void LoadMouse(SettingMouseValues& v, const CSystemInf& r) {
  v.wheelOpensBacklog = r.IsWheelOpensBacklog();
  v.wheelClosesBacklog = r.IsWheelClosesBacklog();
  v.wheelAdvancesText = r.IsWheelAdvancesText();
  v.cursorToChoice = r.IsCursorToChoice();
  v.cursorMoveCancelable = r.IsCursorMoveCancelable();
  v.cursorMoveTime = r.GetCursorMoveTime();
  v.hideCursor = r.IsAutoHideCursorEnabled();
  // The time is kept while hiding is off, so ask for it regardless.
  v.hideTime = r.GetAutoHideCursorTime(true);
  v.cursorShape = r.GetCursorShape();
  v.optionC8 = r.GetOptionC8();
  v.optionC9 = r.GetOptionC9();
}

void StoreMouse(const SettingMouseValues& v, CSystemInf& r) {
  r.SetWheelOpensBacklog(v.wheelOpensBacklog);
  r.SetWheelClosesBacklog(v.wheelClosesBacklog);
  r.SetWheelAdvancesText(v.wheelAdvancesText);
  r.SetCursorToChoice(v.cursorToChoice);
  r.SetCursorMoveCancelable(v.cursorMoveCancelable);
  r.SetCursorMoveTime(v.cursorMoveTime);
  r.SetAutoHideCursor(v.hideCursor);
  r.SetAutoHideCursorTime(v.hideTime);
  r.SetCursorShape(v.cursorShape);
  r.SetOptionC8(v.optionC8);
  r.SetOptionC9(v.optionC9);
}

void LoadOptionA(SettingOptionAValues& v, const CSystemInf& r) {
  // An option value of 5 (binary 101) gives true, false, true; StoreOptionA turns that back into 1
  // + 0 + 4 = 5.
  for (u32 b = 0; b < 3; ++b) v.a0[b] = (r.GetOptionA0() >> b & 1) != 0;
  v.a1 = (r.GetOptionA1() & 1) != 0;
}

void StoreOptionA(const SettingOptionAValues& v, CSystemInf& r) {
  r.SetOptionA0(static_cast<u8>(v.a0[0] + v.a0[1] * 2 + v.a0[2] * 4));
  r.SetOptionA1(1, v.a1);
}

void LoadCharacters(SettingCharacterValues* v, const CSystemInf& r) {
  for (u32 c = 0; c < kSystemInfCharacterCount; ++c) {
    v[c].voiceOn = r.IsCharacterVoiceOn(c);
    v[c].volume = static_cast<i16>(r.GetCharacterVolume(c));
    v[c].colourOn = r.IsCharacterColorCustom(c);
    v[c].colour = r.GetCharacterColor(c, true);
  }
}

void StoreCharacters(const SettingCharacterValues* v, CSystemInf& r) {
  for (u32 c = 0; c < kSystemInfCharacterCount; ++c) {
    r.SetCharacterVoiceOn(c, v[c].voiceOn);
    r.SetCharacterVolume(c, v[c].volume);
    r.SetCharacterColorCustom(c, v[c].colourOn);
    r.SetCharacterColorRgb(c, v[c].colour);
  }
}

void LoadScreen(SettingScreenValues& v, const CSystemInf& r) {
  // Only bit 0 of the transition and effect flags counts: a value of 2 loads as false and 3 as
  // true.
  v.transitions = (r.GetTransitionFlags(true) & 1) != 0;
  v.screenEffects = (r.GetScreenEffectFlags(true) & 1) != 0;
  v.effectOption2 = r.IsEffectOptionEnabled(2, true);
  v.frameRateIndex = r.GetFrameRateIndex();
  v.windowMotion = r.IsWindowMotionEnabled();
  v.keepAspectOff = r.IsKeepAspectOff();
}

void StoreScreen(const SettingScreenValues& v, CSystemInf& r) {
  r.SetTransitionFlags(v.transitions ? 1 : 0);
  r.SetScreenEffectFlags(v.screenEffects ? 1 : 0);
  r.SetEffectOption(2, v.effectOption2);
  r.SetFrameRateIndex(v.frameRateIndex);
  r.SetWindowMotion(v.windowMotion);
  r.SetKeepAspectOff(v.keepAspectOff);
}

void LoadOptionE(SettingOptionEValues& v, const CSystemInf& r) {
  // Index i stands for option E3 + i, so e[4] is E7; StoreOptionE relies on the same order.
  const bool e[7] = {r.IsOptionE3(), r.IsOptionE4(), r.IsOptionE5(), r.IsOptionE6(),
                     r.IsOptionE7(), r.IsOptionE8(), r.IsOptionE9()};
  for (u32 i = 0; i < 7; ++i) v.e[i] = e[i];
}

void StoreOptionE(const SettingOptionEValues& v, CSystemInf& r) {
  r.SetOptionE3(v.e[0]);
  r.SetOptionE4(v.e[1]);
  r.SetOptionE5(v.e[2]);
  r.SetOptionE6(v.e[3]);
  r.SetOptionE7(v.e[4]);
  r.SetOptionE8(v.e[5]);
  r.SetOptionE9(v.e[6]);
}

void LoadOptionEA(SettingOptionEAValues& v, const CSystemInf& r) {
  v.ea = r.IsOptionEA();
  v.eb = r.IsOptionEB();
  v.ec = r.IsOptionEC();
  v.ed = r.IsOptionED();
  v.ee = r.GetOptionEE();
}

void StoreOptionEA(const SettingOptionEAValues& v, CSystemInf& r) {
  r.SetOptionEA(v.ea);
  r.SetOptionEB(v.eb);
  r.SetOptionEC(v.ec);
  r.SetOptionED(v.ed);
  r.SetOptionEE(v.ee);
}

// Three pages share one struct, so a partial load must leave the other pages' values untouched.
// With only `directInput` set, the pad type and the five DirectInput values are read, while the
// focus, D2 and XInput values stay as they were.
void LoadPad(SettingPadValues& v, const CSystemInf& r, bool vibration, bool directInput, bool xinput) {
  v.padType = r.GetPadType();
  if (vibration) {
    v.vibrateOnFocus = r.IsVibrateOnFocus();
    v.optionD2 = r.IsOptionD2();
  }
  if (vibration || directInput) {
    v.diVibrationEffect = r.GetDiVibrationEffect();
    v.optionD4 = r.GetOptionD4();
    v.optionD6 = r.GetOptionD6();
    v.diHighStrength = r.GetDiHighFreqStrength();
    v.diLowStrength = r.GetDiLowFreqStrength();
  }
  if (vibration || xinput) {
    v.xiVibration = r.IsXiVibrationEnabled();
    v.xiStrength = r.GetXiVibrationStrength();
  }
}

void StorePad(const SettingPadValues& v, CSystemInf& r) {
  r.SetPadType(static_cast<u8>(v.padType));
  r.SetVibrateOnFocus(v.vibrateOnFocus);
  r.SetOptionD2(v.optionD2);
  r.SetDiVibrationEffect(v.diVibrationEffect);
  r.SetOptionD4(v.optionD4);
  r.SetOptionD6(v.optionD6);
  r.SetDiHighFreqStrength(v.diHighStrength);
  r.SetDiLowFreqStrength(v.diLowStrength);
  r.SetXiVibrationEnabled(v.xiVibration);
  r.SetXiVibrationStrength(v.xiStrength);
}

}  // namespace

// Groups outside the mask keep what they held. Bits of pages without values in SettingValues, such
// as the keyboard page, are ignored and the answer is still true.
bool LoadSettingGroups(SettingValues* values, const CSystemInf* record, u32 mask, bool firstLoad) {
  if (!values || !record) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  SettingValues& v = *values;
  const CSystemInf& r = *record;
  if (InGroup(mask, kSettingPageSound)) LoadSound(v.sound, r, firstLoad);
  if (InGroup(mask, kSettingPageText)) LoadText(v.text, r);
  if (InGroup(mask, kSettingPageOthers)) LoadOthers(v.others, r);
  if (InGroup(mask, kSettingPageConfirm)) LoadConfirm(v.confirm, r);
  if (InGroup(mask, kSettingPageMouse)) LoadMouse(v.mouse, r);
  if (InGroup(mask, kSettingPageOptionA)) LoadOptionA(v.optionA, r);
  if (InGroup(mask, kSettingPageCharacter)) LoadCharacters(v.characters, r);
  if (InGroup(mask, kSettingPageScreen)) LoadScreen(v.screen, r);
  if (InGroup(mask, kSettingPageOptionE)) LoadOptionE(v.optionE, r);
  if (InGroup(mask, kSettingPageOptionEA)) LoadOptionEA(v.optionEA, r);
  const bool vibration = InGroup(mask, kSettingPageVibration);
  const bool directInput = InGroup(mask, kSettingPageDirectInput);
  const bool xinput = InGroup(mask, kSettingPageXInput);
  if (vibration || directInput || xinput) LoadPad(v.pad, r, vibration, directInput, xinput);
  return true;
}

bool StoreSettingGroups(const SettingValues* values, CSystemInf* record) {
  if (!values || !record) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const SettingValues& v = *values;
  CSystemInf& r = *record;
  StoreSound(v.sound, r);
  StoreText(v.text, r);
  StoreOthers(v.others, r);
  StoreConfirm(v.confirm, r);
  StoreMouse(v.mouse, r);
  StoreOptionA(v.optionA, r);
  StoreCharacters(v.characters, r);
  StoreScreen(v.screen, r);
  StoreOptionE(v.optionE, r);
  StoreOptionEA(v.optionEA, r);
  StorePad(v.pad, r);
  return true;
}

// Walks the source once and treats neighbouring entries with the same mask as one command, so the
// entries of a command must stand together. Example with range [3, 4): command A has keys on
// devices 0 and 3, command B only on device 0. A's device 3 key is copied, its other key is
// dropped, and B gets one entry without a key.
bool CopyKeyAssignByDevice(CKeyAssignInfo* dest, const CKeyAssignInfo* source, u32 firstDevice, u32 endDevice) {
  // `dest` is cleared before the source is read, so copying a map onto itself would lose it.
  if (!dest || !source || dest == source) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  dest->Clear();
  const KeyAssignKey none;
  // 0 means that no command is open yet; it cannot clash with a real one because entries with mask
  // 0 are skipped.
  u64 command = 0;
  bool listed = false;
  auto closeCommand = [&]() {
    if (command != 0 && !listed && !dest->Add(command, &none)) TraceLog(LW_HERE, kTraceError, u"error");
  };
  for (const KeyAssignEntry& e : source->Entries()) {
    if (e.mask == 0) continue;
    if (e.mask != command) {
      closeCommand();
      command = e.mask;
      listed = false;
    }
    // A keyless entry of the source is not copied directly; closeCommand adds one if the command
    // ends without a key in range.
    if (e.key.IsPlaceholder()) continue;
    const u32 device = KeyCodeDevice(e.key.code);
    if (device < firstDevice || device >= endDevice) continue;
    // Gives up with the entries copied so far left in `dest`, whereas a failed keyless entry is
    // only traced.
    if (!dest->Add(e.mask, &e.key)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    listed = true;
  }
  // The loop closes a command when the next begins, so the last one has to be closed here.
  closeCommand();
  return true;
}

// `maps` must have room for kSettingKeyMaps elements. A failure stops the work with the earlier
// maps already replaced.
bool SplitKeyAssign(CKeyAssignInfo* maps, const CKeyAssignInfo* source) {
  if (!maps || !source) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (!CopyKeyAssignByDevice(&maps[0], source, kKeyDeviceKeyboard, kKeyDeviceKeyboard + 1)) return false;
  for (u32 i = 1; i <= 16; ++i)
    if (!CopyKeyAssignByDevice(&maps[i], source, i, i + 1)) return false;
  return CopyKeyAssignByDevice(&maps[17], source, kKeyDeviceFirstXInput, kKeyDeviceLastXInput + 1);
}

// Starts from the keyboard map and merges maps 1 to 17 in index order. When a merge fails, `dest`
// is left with only part of the keys.
bool JoinKeyAssign(CKeyAssignInfo* dest, const CKeyAssignInfo* maps) {
  if (!dest || !maps || !dest->CopyFrom(&maps[0])) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (u32 i = 1; i < kSettingKeyMaps; ++i) {
    if (!dest->Merge(&maps[i])) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

// ---- the working copy ----

CSettingWork::CSettingWork() = default;

CSettingWork::~CSettingWork() { SetCurrentPage(nullptr); }

// Takes ownership, so the page must come from new and nobody else may delete it.
void CSettingWork::SetCurrentPage(CSettingPageWork* page) {
  // Setting the same page again must do nothing, or the object would be deleted and then kept as
  // current.
  if (currentPage == page) return;
  delete currentPage;
  currentPage = page;
}

void CSettingWork::DescribeControl(int controlId) {
  if (!dialog || !currentRow) return;
  const char16_t* text = FindSettingDescription(currentRow->descriptions, controlId);
  // A control without a text leaves the earlier description in place.
  if (text) dialog->ShowDescription(controlId, text);
}

void CSettingWork::LeaveControl(int controlId) {
  if (!dialog) return;
  // Leaving a control other than the described one is ignored: when the pointer has moved from A
  // to B and B is already described, a late leave of A must not clear B's text.
  if ((controlId == dialog->DescribedControl() || controlId < 0) && !dialog->IsClearPending())
    dialog->StartClearTimer();
}
