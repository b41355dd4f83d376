#pragma once
// The player's settings record: one global instance of plain data holding
// every option the player can change plus a few values remembered between
// runs. Everything reads it through the small accessors below; the settings
// dialogs edit a byte copy of the whole record and copy it back in one piece.
//
// Setters apply the clamps and checks of their field; a refused value is
// traced ("error", level 0) where the rule says so. No accessor acts beyond the
// record: putting a changed value into effect is the caller's work.
#include <cstddef>
#include <type_traits>

#include "platform/base/Types.h"

// Number of characters with their own voice switch, volume and text colour.
constexpr u32 kSystemInfCharacterCount = 6;
constexpr u32 kSystemInfVolumeCount = 5;

// Volume numbers of GetVolume / SetVolume.
enum SystemInfVolume : u32 {
  kVolumeBgm = 0,
  kVolumeSe = 1,
  kVolumeVoice = 2,
  kVolumeSystemSound = 3,
  kVolumeBgmWhileVoice = 4,
};

// Confirmation question numbers that have no bit: never asked, always asked.
constexpr u32 kConfirmNeverAsked = 22;
constexpr u32 kConfirmAlwaysAsked = 23;
constexpr u32 kConfirmBitCount = 21;

// Bit 24 of the auto-hide word switches hiding on; bits 0-23 hold the idle time.
constexpr u32 kAutoHideCursorOnBit = 0x01000000;
constexpr u32 kAutoHideCursorTimeMask = 0x00FFFFFF;

class CSystemInf {
 public:
  // --- Boot block (fields 1-11): taken as a unit by the graphics start-up.
  u32 adapter;        // display adapter ordinal
  u32 deviceType;     // 1 hardware, 2 reference rasteriser
  u32 screenFormat;   // full-screen back-buffer format; 0 = windowed with the desktop's format
  u32 textureFormat;  // 21 = A8R8G8B8
  u32 textureFilter;  // 1 = point
  u32 antialias;      // multisample type
  u8 hardwareTnL;
  u8 vsync;
  u8 pixelShader;
  u8 vertexShader;
  u8 mipmap;
  // --- Window and screen.
  i32 windowX;
  i32 windowY;
  u8 cursorShape;       // 0 system arrow, 1 the program's cursor (setter takes 0..5)
  u8 windowed;          // 1 window, 0 full screen
  u8 frameRateIndex;    // 0 15 fps, 1 30 fps, 2 60 fps, 3 unlimited (setter takes 0..4)
  u16 windowOpacity;    // message-window opacity 0..255
  u32 transitionFlags;  // bit 0: use transition effects
  u32 screenEffectFlags;  // bit 0: use costly image effects
  u32 effectOptions;    // bits 0-1 interface motions, bit 2 effect animations, bit 3 spare
  u32 confirmBits;      // confirmation questions 0..20
  // --- Sound.
  u32 soundSwitches;  // bit 0 music, 1 effects, 2 voices, 3 system sounds, 4 lower music under voices
  i32 volumes[kSystemInfVolumeCount];
  u32 characterVoiceBits;
  i16 characterVolumes[kSystemInfCharacterCount];
  u32 volumeFadeTime;  // ms, 500..5000
  u8 waitForVolumeFade;
  u8 option6D;  // spare sound option
  // --- Text.
  i32 textSpeed;
  i32 autoWaitBase;
  i32 autoWaitPerChar;
  u8 antialiasLevel;  // stored only; GetAntialiasLevel answers 6
  u8 textDecorated;
  u8 characterColorEnabled;
  u8 simpleTextWhileSkipping;
  u8 skipStopAtChoice;
  u8 autoStopAtChoice;
  u8 skipStopOnClick;
  u8 autoStopOnClick;
  u8 skipUnread;
  u32 characterColors[kSystemInfCharacterCount];  // low 24 bits colour; top byte 0 = custom colour used
  u8 optionA0;  // spare option bits A
  u8 optionA1;  // spare option bits B
  // --- Remembered places.
  i32 lastSettingsPage;       // -1 none
  i32 saveWindowPage;
  i32 lastSaveSlot;
  i32 saveWindowCursorSlot;   // -1 none
  u8 saveComment;
  u8 commentPrefill;
  u8 popupOriginMode;  // 0 (1280, 720), 1 (0, 0), other: the mouse position
  u8 optionB7;         // spare byte
  u32 optionB8;        // spare time value, at most 10000
  // --- Mouse.
  u8 mouseStep;  // stored only; GetMouseStep answers 1
  u8 wheelOpensBacklog;
  u8 wheelClosesBacklog;
  u8 wheelAdvancesText;
  u8 cursorToChoice;
  u8 cursorMoveCancelable;
  u16 cursorMoveTime;  // ms, 1..30000
  u32 autoHideCursor;  // kAutoHideCursorOnBit | idle ms
  u8 optionC8;         // right click: 0 menu, 1 hide or show the message window
  u8 optionC9;         // middle click, same values
  u8 pauseWhenInactive;
  u8 optionCB;  // stored only; IsAlwaysTrue answers true
  u8 optionCC;  // spare switch
  u8 optionCD;  // keep the display awake
  u8 suspendDenied;
  u8 optionCF;  // stored only; IsAlwaysFalse answers false
  // --- Pads and vibration.
  u8 padType;  // 0 none, 1 DirectInput, 2 XInput
  u8 vibrateOnFocus;
  u8 optionD2;  // accept slider input from DirectInput pads
  u8 diVibrationEffect;  // DirectInput pad used for vibration, 1-based; 0 none; at most 16
  u8 optionD4;  // DirectInput high-frequency drive 0..2
  u8 diHighFreqStrength;  // percent
  u8 optionD6;  // DirectInput low-frequency drive 0..2
  u8 diLowFreqStrength;   // percent
  u8 xiVibrationEnabled;
  u8 xiVibrationStrength;  // percent
  // --- Others.
  u8 showBootDialog;
  u8 optionDB;  // gallery voice
  u8 optionDC;
  u8 voiceStopMode;  // 0 stop the voice at text advance, other values let it play on
  u8 optionDE;       // 0..3
  u8 optionDF;
  u8 optionE0;
  u8 systemTrayOption;
  u8 optionE2, optionE3, optionE4, optionE5, optionE6, optionE7, optionE8;
  u8 optionE9, optionEA, optionEB, optionEC;  // raw bytes, getters answer != 0
  u8 optionED;  // not stored in the system file
  u8 optionEE;  // 0..2, not stored in the system file
  u8 keepAspectOff;
  u8 optionF0;

  // Boot block access for the start-up.
  CSystemInf* Self() { return this; }
  const CSystemInf* Self() const { return this; }
  // Copies fields 1-11 from `source`; refuses a null source or this record.
  bool CopyBootBlock(const CSystemInf* source);
  bool IsPixelShaderEnabled() const { return pixelShader != 0; }
  bool IsVertexShaderEnabled() const { return vertexShader != 0; }

  // Window and screen.
  i32 GetWindowPosX() const { return windowX; }
  i32 GetWindowPosY() const { return windowY; }
  void SetWindowPos(i32 x, i32 y) {
    windowX = x;
    windowY = y;
  }
  u8 GetCursorShape() const { return cursorShape; }
  bool SetCursorShape(u32 shape);
  bool IsWindowed() const { return windowed != 0; }
  void SetWindowed(bool on) { windowed = on; }
  u8 GetFrameRateIndex() const { return frameRateIndex; }
  bool SetFrameRateIndex(u32 index);
  u32 GetFrameInterval() const;
  const char16_t* GetFrameRateName() const;
  u16 GetWindowOpacity() const { return windowOpacity; }
  void SetWindowOpacity(u32 opacity) { windowOpacity = static_cast<u16>(opacity > 255 ? 255 : opacity); }
  u32 GetTransitionFlags(bool force) const { return (transitionFlags & 1) || force ? transitionFlags : 0; }
  void SetTransitionFlags(u32 flags) { transitionFlags = flags; }
  u32 GetScreenEffectFlags(bool force) const { return (screenEffectFlags & 1) || force ? screenEffectFlags : 0; }
  void SetScreenEffectFlags(u32 flags) { screenEffectFlags = flags; }
  bool IsEffectOptionEnabled(u32 bit, bool force) const;
  bool SetEffectOption(u32 bit, bool on);
  bool IsWindowMotionEnabled() const { return (effectOptions & 3) != 0; }
  void SetWindowMotion(bool on) { effectOptions = on ? (effectOptions | 3) : (effectOptions & ~3u); }

  // Confirmations.
  bool IsConfirmEnabled(u32 question) const;
  bool SetConfirmEnabled(u32 question, bool on);
  bool ClearConfirmIfAsked(u32 question, bool ticked);

  // Sound.
  bool IsSoundEnabled(u32 bit) const { return bit < 32 && (soundSwitches >> bit & 1) != 0; }
  void SetSoundEnabled(u32 bit, bool on);
  bool IsBgmEnabled() const { return IsSoundEnabled(0); }
  void SetBgmEnabled(bool on) { SetSoundEnabled(0, on); }
  bool IsSeEnabled() const { return IsSoundEnabled(1); }
  void SetSeEnabled(bool on) { SetSoundEnabled(1, on); }
  bool IsVoiceEnabled() const { return IsSoundEnabled(2); }
  void SetVoiceEnabled(bool on) { SetSoundEnabled(2, on); }
  bool IsSystemSoundEnabled() const { return IsSoundEnabled(3); }
  void SetSystemSoundEnabled(bool on) { SetSoundEnabled(3, on); }
  bool IsBgmDuckingEnabled() const { return IsSoundEnabled(4); }
  void SetBgmDuckingEnabled(bool on) { SetSoundEnabled(4, on); }
  i32 GetVolume(u32 n) const { return volumes[n % kSystemInfVolumeCount]; }
  void SetVolume(u32 n, i32 value);
  bool IsCharacterVoiceOn(u32 character) const { return character < 32 && (characterVoiceBits >> character & 1) != 0; }
  void SetCharacterVoiceOn(u32 character, bool on);
  void SetCharacterVoiceBit(u32 character) { SetCharacterVoiceOn(character, true); }
  void ClearCharacterVoiceBit(u32 character) { SetCharacterVoiceOn(character, false); }
  i32 GetCharacterVolume(u32 character) const {
    return character < kSystemInfCharacterCount ? characterVolumes[character] : 0;
  }
  bool SetCharacterVolume(u32 character, i32 value);
  u32 GetVolumeFadeTime() const { return volumeFadeTime; }
  void SetVolumeFadeTime(u32 ms) { volumeFadeTime = ms < 500 ? 500 : ms > 5000 ? 5000 : ms; }
  bool IsWaitForVolumeFade() const { return waitForVolumeFade != 0; }
  void SetWaitForVolumeFade(bool on) { waitForVolumeFade = on; }
  bool IsOption6D() const { return option6D != 0; }
  void SetOption6D(bool on) { option6D = on; }
  u8 GetVoiceStopMode() const { return voiceStopMode; }
  void SetVoiceStopMode(u8 mode) { voiceStopMode = mode; }

  // Text, skip and auto.
  i32 GetTextSpeed() const { return textSpeed; }
  void SetTextSpeed(i32 v) { textSpeed = v; }
  i32 GetAutoWaitBase() const { return autoWaitBase; }
  void SetAutoWaitBase(i32 ms) { autoWaitBase = ms; }
  i32 GetAutoWaitPerChar() const { return autoWaitPerChar; }
  void SetAutoWaitPerChar(i32 ms) { autoWaitPerChar = ms; }
  void SetOption7C(u8 level) { antialiasLevel = level; }
  u8 GetAntialiasLevel() const { return 6; }
  bool IsTextDecorated() const { return textDecorated != 0; }
  void SetTextDecorated(bool on) { textDecorated = on; }
  bool IsCharacterColorEnabled() const { return characterColorEnabled != 0; }
  void SetCharacterColorEnabled(bool on) { characterColorEnabled = on; }
  bool IsSimpleTextWhileSkipping() const { return simpleTextWhileSkipping != 0; }
  void SetSimpleTextWhileSkipping(bool on) { simpleTextWhileSkipping = on; }
  bool IsSkipStopAtChoice() const { return skipStopAtChoice != 0; }
  void SetSkipStopAtChoice(bool on) { skipStopAtChoice = on; }
  bool IsAutoStopAtChoice() const { return autoStopAtChoice != 0; }
  void SetAutoStopAtChoice(bool on) { autoStopAtChoice = on; }
  bool IsSkipStopOnClick() const { return skipStopOnClick != 0; }
  void SetSkipStopOnClick(bool on) { skipStopOnClick = on; }
  bool IsAutoStopOnClick() const { return autoStopOnClick != 0; }
  void SetAutoStopOnClick(bool on) { autoStopOnClick = on; }
  bool IsSkipUnread() const { return skipUnread != 0; }
  void SetSkipUnread(bool on) { skipUnread = on; }
  // At a choice: switches skip and auto mode off as the two settings say.
  void ApplyChoiceStops() const;
  // 0xFFFFFFFF means "the default colour" (or an unknown character).
  u32 GetCharacterColor(u32 character, bool raw) const;
  bool SetCharacterColorRgb(u32 character, u32 rgb);
  bool SetCharacterColorCustom(u32 character, bool on);
  bool IsCharacterColorCustom(u32 character) const;

  // Spare option bits.
  u8 GetOptionA0() const { return optionA0; }
  void SetOptionA0(u8 value) { optionA0 = value; }
  void SetOptionA0(u8 bits, bool on) { optionA0 = static_cast<u8>(on ? optionA0 | bits : optionA0 & ~bits); }
  u8 GetOptionA1() const { return optionA1; }
  void SetOptionA1(u8 bits, bool on) { optionA1 = static_cast<u8>(on ? optionA1 | bits : optionA1 & ~bits); }

  // Remembered places.
  i32 GetLastSettingsPage() const { return lastSettingsPage; }
  void SetLastSettingsPage(i32 page) { lastSettingsPage = page; }
  i32 GetSaveWindowPage() const { return saveWindowPage; }
  void SetSaveWindowPage(i32 page) { saveWindowPage = page; }
  i32 GetLastSaveSlot() const { return lastSaveSlot; }
  void SetLastSaveSlot(i32 slot) { lastSaveSlot = slot; }
  i32 GetSaveWindowCursorSlot() const { return saveWindowCursorSlot; }
  void SetSaveWindowCursorSlot(i32 slot) { saveWindowCursorSlot = slot; }
  bool IsSaveCommentEnabled() const { return saveComment != 0; }
  void SetSaveCommentEnabled(bool on) { saveComment = on; }
  bool IsCommentPrefill() const { return true; }
  void SetCommentPrefill(bool on) { commentPrefill = on; }
  u8 GetPopupOriginMode() const { return popupOriginMode; }
  void SetPopupOriginMode(u8 mode) { popupOriginMode = mode; }
  u8 GetOptionB7() const { return optionB7; }
  void SetOptionB7(u8 value) { optionB7 = value; }
  u32 GetOptionB8() const { return optionB8; }
  void SetOptionB8(u32 ms) { optionB8 = ms > 10000 ? 10000 : ms; }

  // Mouse.
  u8 GetMouseStep() const { return 1; }
  void SetMouseStep(u32 step) { mouseStep = static_cast<u8>(step < 1 ? 1 : step > 10 ? 10 : step); }
  bool IsWheelOpensBacklog() const { return wheelOpensBacklog != 0; }
  void SetWheelOpensBacklog(bool on) { wheelOpensBacklog = on; }
  bool IsWheelClosesBacklog() const { return wheelClosesBacklog != 0; }
  void SetWheelClosesBacklog(bool on) { wheelClosesBacklog = on; }
  bool IsWheelAdvancesText() const { return wheelAdvancesText != 0; }
  void SetWheelAdvancesText(bool on) { wheelAdvancesText = on; }
  bool IsCursorToChoice() const { return cursorToChoice != 0; }
  void SetCursorToChoice(bool on) { cursorToChoice = on; }
  bool IsCursorMoveCancelable() const { return cursorMoveCancelable != 0; }
  void SetCursorMoveCancelable(bool on) { cursorMoveCancelable = on; }
  u16 GetCursorMoveTime() const { return cursorMoveTime; }
  void SetCursorMoveTime(u32 ms) { cursorMoveTime = static_cast<u16>(ms == 0 ? 1 : ms > 30000 ? 30000 : ms); }
  bool IsAutoHideCursorEnabled() const { return (autoHideCursor & kAutoHideCursorOnBit) != 0; }
  void SetAutoHideCursor(bool on) {
    autoHideCursor = on ? (autoHideCursor | kAutoHideCursorOnBit) : (autoHideCursor & ~kAutoHideCursorOnBit);
  }
  // 0xFFFFFFFF (never) while hiding is off, unless `regardless`.
  u32 GetAutoHideCursorTime(bool regardless) const;
  bool SetAutoHideCursorTime(u32 ms);
  u8 GetOptionC8() const { return optionC8; }
  void SetOptionC8(u32 action);
  u8 GetOptionC9() const { return optionC9; }
  void SetOptionC9(u32 action);
  bool IsPauseWhenInactive() const { return pauseWhenInactive != 0; }
  void SetPauseWhenInactive(bool on) { pauseWhenInactive = on; }
  void SetOptionCB(bool on) { optionCB = on; }
  bool IsAlwaysTrue() const { return true; }
  bool IsOptionCC() const { return optionCC != 0; }
  void SetOptionCC(bool on) { optionCC = on; }
  bool IsOptionCD() const { return optionCD != 0; }
  void SetOptionCD(bool on) { optionCD = on; }
  bool IsSuspendDenied() const { return suspendDenied != 0; }
  void SetSuspendDenied(bool on) { suspendDenied = on; }
  void SetOptionCF(bool on) { optionCF = on; }
  bool IsAlwaysFalse() const { return false; }

  // Pads and vibration.
  u8 GetPadType() const { return padType; }
  void SetPadType(u8 kind) { padType = kind; }
  static const char16_t* GetPadTypeName(u32 kind);
  bool IsVibrateOnFocus() const { return vibrateOnFocus != 0; }
  void SetVibrateOnFocus(bool on) { vibrateOnFocus = on; }
  bool IsOptionD2() const { return optionD2 != 0; }
  void SetOptionD2(bool on) { optionD2 = on; }
  u8 GetDiVibrationEffect() const { return diVibrationEffect; }
  void SetDiVibrationEffect(u32 pad) { diVibrationEffect = static_cast<u8>(pad > 16 ? 16 : pad); }
  u8 GetOptionD4() const { return optionD4; }
  void SetOptionD4(u32 drive) {
    if (drive <= 2) optionD4 = static_cast<u8>(drive);
  }
  u8 GetDiHighFreqStrength() const { return diHighFreqStrength; }
  void SetDiHighFreqStrength(u32 percent) { diHighFreqStrength = static_cast<u8>(percent > 100 ? 100 : percent); }
  u8 GetOptionD6() const { return optionD6; }
  void SetOptionD6(u32 drive) {
    if (drive <= 2) optionD6 = static_cast<u8>(drive);
  }
  u8 GetDiLowFreqStrength() const { return diLowFreqStrength; }
  void SetDiLowFreqStrength(u32 percent) { diLowFreqStrength = static_cast<u8>(percent > 100 ? 100 : percent); }
  bool IsXiVibrationEnabled() const { return xiVibrationEnabled != 0; }
  void SetXiVibrationEnabled(bool on) { xiVibrationEnabled = on; }
  u8 GetXiVibrationStrength() const { return xiVibrationStrength; }
  void SetXiVibrationStrength(u32 percent) { xiVibrationStrength = static_cast<u8>(percent > 100 ? 100 : percent); }
  bool IsVibrationEnabled() const;

  // Others.
  bool IsShowBootDialog() const { return showBootDialog != 0; }
  void SetShowBootDialog(bool on) { showBootDialog = on; }
  bool IsOptionDB() const { return optionDB != 0; }
  void SetOptionDB(bool on) { optionDB = on; }
  bool IsOptionDC() const { return optionDC != 0; }
  void SetOptionDC(bool on) { optionDC = on; }
  u8 GetOptionDE() const { return optionDE; }
  bool SetOptionDE(u32 choice);
  bool IsOptionDF() const { return optionDF != 0; }
  void SetOptionDF(bool on) { optionDF = on; }
  bool IsOptionE0() const { return optionE0 != 0; }
  void SetOptionE0(bool on) { optionE0 = on; }
  bool IsSystemTrayOption() const { return systemTrayOption != 0; }
  void SetSystemTrayOption(bool on) { systemTrayOption = on; }
  bool IsOptionE2() const { return optionE2 != 0; }
  void SetOptionE2(bool on) { optionE2 = on; }
  bool IsOptionE3() const { return optionE3 != 0; }
  void SetOptionE3(bool on) { optionE3 = on; }
  bool IsOptionE4() const { return optionE4 != 0; }
  void SetOptionE4(bool on) { optionE4 = on; }
  bool IsOptionE5() const { return optionE5 != 0; }
  void SetOptionE5(bool on) { optionE5 = on; }
  bool IsOptionE6() const { return optionE6 != 0; }
  void SetOptionE6(bool on) { optionE6 = on; }
  bool IsOptionE7() const { return optionE7 != 0; }
  void SetOptionE7(bool on) { optionE7 = on; }
  bool IsOptionE8() const { return optionE8 != 0; }
  void SetOptionE8(bool on) { optionE8 = on; }
  bool IsOptionE9() const { return optionE9 != 0; }
  void SetOptionE9(u8 value) { optionE9 = value; }
  bool IsOptionEA() const { return optionEA != 0; }
  void SetOptionEA(u8 value) { optionEA = value; }
  bool IsOptionEB() const { return optionEB != 0; }
  void SetOptionEB(u8 value) { optionEB = value; }
  bool IsOptionEC() const { return optionEC != 0; }
  void SetOptionEC(u8 value) { optionEC = value; }
  bool IsOptionED() const { return optionED != 0; }
  void SetOptionED(u8 value) { optionED = value; }
  u8 GetOptionEE() const { return optionEE; }
  void SetOptionEE(u32 choice) { optionEE = static_cast<u8>(choice > 2 ? 0 : choice); }
  bool IsOptionEEMode1() const { return optionEE == 1; }
  bool IsOptionEEMode2() const { return optionEE == 2; }
  bool IsKeepAspectOff() const { return keepAspectOff != 0; }
  void SetKeepAspectOff(u8 value) { keepAspectOff = value; }
  bool IsOptionF0() const { return optionF0 != 0; }
  void SetOptionF0(u8 value) { optionF0 = value; }

  static const char16_t* GetClickActionName(u32 action);
};

// The record is copied as a block and stored field by field; keep it plain.
static_assert(std::is_trivially_copyable_v<CSystemInf>);
static_assert(std::is_standard_layout_v<CSystemInf>);

// The one record of the program. It has no constructor: it starts zeroed and
// is filled by ResetSystemInfDefaults or by loading the system file.
extern CSystemInf g_SystemInf;

// Clears the record and writes the defaults; a null record is traced.
void ResetSystemInfDefaults(CSystemInf* record);

// Process-wide switches kept beside the record (not part of it, not saved).
bool SetMultiUser(bool on);
bool IsMultiUser();
void SetConfigMode();
void ClearConfigMode();
bool IsConfigMode();
void AdjustCursorHoldCount(bool up);
i32 GetCursorHoldCount();
void SetActivatedFlag(u8 value);
u8 GetActivatedFlag();
void SetSystemFlag(u8 value);
// Spare switches beside the record: two bytes (1 at start) and a choice
// 0..2 (2 at start; other values are traced and refused). Nothing reads them.
void SetSpareSwitchA(u8 value);
void SetSpareSwitchB(u8 value);
bool SetSpareChoice(i32 value);

// Constant queries.
inline u32 GetRunMode() { return 0; }
inline bool GetTitleFlag() { return false; }
inline bool IsScenarioChangeNoticeForced() { return false; }
// Spare constant queries.
inline bool SpareQueryTrueA() { return true; }
inline bool SpareQueryTrueB() { return true; }
inline bool SpareQueryTrueC() { return true; }
inline bool SpareQueryFalseA() { return false; }
inline bool SpareQueryFalseB() { return false; }
inline const char16_t* SpareQueryText() { return u""; }
