/*
 * Implements the accessors of the settings record that need a check, a clamp or bit work, and
 * writes the record's defaults. A setter tests or limits its argument before it stores into the
 * record it was called on, so the global record and a dialog's working copy behave alike. Refused
 * arguments leave the field as it was, and some of them are also traced. ApplyChoiceStops is the
 * one member here that reaches outside the record, into the scenario's skip and auto modes. The
 * switches in the unnamed namespaces belong to the process, so copying or resetting a record does
 * not touch them.
 */
#include "Common/SaveControl/SystemInf.h"

#include <climits>
#include <cstring>

#include "Common/GameRes/GameRes.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Lib/app/Trace.h"

// The initial zeroes already read as settings: frame rate index 0, for instance, means 15 fps.
// Fill the record before anything relies on it.
CSystemInf g_SystemInf;

namespace {

bool g_multiUser = false;
bool g_configMode = false;
i32 g_cursorHoldCount = 0;
u8 g_activatedFlag = 1;
u8 g_systemFlag = 0;

}  // namespace

// Offsets of the record as the settings dialogs' copy and the option names rely on.
static_assert(offsetof(CSystemInf, option6D) == 0x6D);
static_assert(offsetof(CSystemInf, antialiasLevel) == 0x7C);
static_assert(offsetof(CSystemInf, optionA0) == 0xA0);
static_assert(offsetof(CSystemInf, optionB7) == 0xB7);
static_assert(offsetof(CSystemInf, optionC8) == 0xC8);
static_assert(offsetof(CSystemInf, optionD2) == 0xD2);
static_assert(offsetof(CSystemInf, optionE2) == 0xE2);
static_assert(offsetof(CSystemInf, optionF0) == 0xF0);
// The last field sits at 0xF0 (240) and takes one byte; the u32 members align the record to 4,
// which rounds 241 up to 244.
static_assert(sizeof(CSystemInf) == 244);
static_assert(kSystemInfCharacterCount == kCharacterCount, "one colour and volume per character of the table");

// Copies member by member, so every field after mipmap, the window mode included, keeps this
// record's own value.
bool CSystemInf::CopyBootBlock(const CSystemInf* source) {
  if (!source || source == this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  adapter = source->adapter;
  deviceType = source->deviceType;
  screenFormat = source->screenFormat;
  textureFormat = source->textureFormat;
  textureFilter = source->textureFilter;
  antialias = source->antialias;
  hardwareTnL = source->hardwareTnL;
  vsync = source->vsync;
  pixelShader = source->pixelShader;
  vertexShader = source->vertexShader;
  mipmap = source->mipmap;
  return true;
}

bool CSystemInf::SetCursorShape(u32 shape) {
  if (shape > 5) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  cursorShape = static_cast<u8>(shape);
  return true;
}

bool CSystemInf::SetFrameRateIndex(u32 index) {
  if (index > 4) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  frameRateIndex = static_cast<u8>(index);
  return true;
}

u32 CSystemInf::GetFrameInterval() const {
  switch (frameRateIndex) {
    case 0: return 66;
    case 1: return 33;
    case 2: return 16;
    default: return 1;
  }
}

const char16_t* CSystemInf::GetFrameRateName() const {
  switch (frameRateIndex) {
    case 0: return u"15";
    case 1: return u"30";
    case 2: return u"60";
    case 3: return u"unlimited";
    default: return u"unknown";
  }
}

bool CSystemInf::IsEffectOptionEnabled(u32 bit, bool force) const {
  if (bit > 3) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The transition switch gates every effect option. It is read from the
  // record asked, so a working copy answers for its own edited state.
  if (!(transitionFlags & 1) && !force) return false;
  return (effectOptions >> bit & 1) != 0;
}

// Stores the bit whether or not the transition switch is on, so the choices survive while that
// switch masks them in IsEffectOptionEnabled.
bool CSystemInf::SetEffectOption(u32 bit, bool on) {
  if (bit > 3) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  effectOptions = on ? (effectOptions | 1u << bit) : (effectOptions & ~(1u << bit));
  return true;
}

// The two special numbers, 22 and 23, lie above the bit range and must be answered before the
// range check, which would trace them as errors. Number 21 has neither a bit nor a special meaning
// and is refused.
bool CSystemInf::IsConfirmEnabled(u32 question) const {
  if (question == kConfirmNeverAsked) return false;
  if (question == kConfirmAlwaysAsked) return true;
  if (question >= kConfirmBitCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return (confirmBits >> question & 1) != 0;
}

bool CSystemInf::SetConfirmEnabled(u32 question, bool on) {
  if (question >= kConfirmBitCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  confirmBits = on ? (confirmBits | 1u << question) : (confirmBits & ~(1u << question));
  return true;
}

// The special questions count as success with nothing to store. For the others the bit is only
// ever cleared here; SetConfirmEnabled or a reset to defaults sets it again.
bool CSystemInf::ClearConfirmIfAsked(u32 question, bool ticked) {
  if (question == kConfirmNeverAsked || question == kConfirmAlwaysAsked) return true;
  if (question >= kConfirmBitCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (IsConfirmEnabled(question) && ticked) confirmBits &= ~(1u << question);
  return true;
}

void CSystemInf::SetSoundEnabled(u32 bit, bool on) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so such a bit number is dropped,
  // without a trace.
  if (bit >= 32) return;
  soundSwitches = on ? (soundSwitches | 1u << bit) : (soundSwitches & ~(1u << bit));
}

// The volume number wraps around as in GetVolume: 7 % 5 writes volume 2. The value is clamped to
// 0..255.
void CSystemInf::SetVolume(u32 n, i32 value) {
  volumes[n % kSystemInfVolumeCount] = value < 0 ? 0 : value > 255 ? 255 : value;
}

void CSystemInf::SetCharacterVoiceOn(u32 character, bool on) {
  if (character >= 32) return;
  characterVoiceBits = on ? (characterVoiceBits | 1u << character) : (characterVoiceBits & ~(1u << character));
}

// Unlike SetVolume, a value above 255 is refused and the old volume stays. An unknown character is
// refused too, but without a trace.
bool CSystemInf::SetCharacterVolume(u32 character, i32 value) {
  if (character >= kSystemInfCharacterCount) return false;
  if (value > 255) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  characterVolumes[character] = static_cast<i16>(value);
  return true;
}

// Each setting can only switch its mode off; neither call ever starts skip or auto mode.
void CSystemInf::ApplyChoiceStops() const {
  if (IsSkipStopAtChoice()) SetScenarioSkipMode(false);
  if (IsAutoStopAtChoice()) SetScenarioAutoMode(false);
}

// With 0xFF112233 stored, the raw answer is 0x00112233 and the normal one 0xFFFFFFFF, because the
// set top byte selects the default colour. With 0x00112233 stored, both answers are 0x00112233.
u32 CSystemInf::GetCharacterColor(u32 character, bool raw) const {
  if (character >= kSystemInfCharacterCount) return 0xFFFFFFFF;
  const u32 c = characterColors[character];
  if (raw) return c & 0x00FFFFFF;
  return (c & 0xFF000000) ? 0xFFFFFFFF : c;
}

bool CSystemInf::SetCharacterColorRgb(u32 character, u32 rgb) {
  if (character >= kSystemInfCharacterCount) return false;
  characterColors[character] = (characterColors[character] & 0xFF000000) | (rgb & 0x00FFFFFF);
  return true;
}

// The flag is inverted: a zero top byte means custom. The low 24 bits stay, so switching custom
// off and on again brings back the same colour.
bool CSystemInf::SetCharacterColorCustom(u32 character, bool on) {
  if (character >= kSystemInfCharacterCount) return false;
  characterColors[character] = (characterColors[character] & 0x00FFFFFF) | (on ? 0 : 0xFF000000);
  return true;
}

bool CSystemInf::IsCharacterColorCustom(u32 character) const {
  if (character >= kSystemInfCharacterCount) return false;
  return (characterColors[character] & 0xFF000000) == 0;
}

u32 CSystemInf::GetAutoHideCursorTime(bool regardless) const {
  if (!IsAutoHideCursorEnabled() && !regardless) return 0xFFFFFFFF;
  return autoHideCursor & ~kAutoHideCursorOnBit;
}

// The upper limit of 10000 lies far below bit 24, so the new time cannot disturb the on switch,
// which is carried over from the old word.
bool CSystemInf::SetAutoHideCursorTime(u32 ms) {
  ms = ms < 1000 ? 1000 : ms > 10000 ? 10000 : ms;
  autoHideCursor = (autoHideCursor & kAutoHideCursorOnBit) | ms;
  return true;
}

void CSystemInf::SetOptionC8(u32 action) {
  if (action > 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  optionC8 = static_cast<u8>(action);
}

void CSystemInf::SetOptionC9(u32 action) {
  if (action > 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  optionC9 = static_cast<u8>(action);
}

const char16_t* CSystemInf::GetPadTypeName(u32 kind) {
  switch (kind) {
    case 0: return u"None";
    case 1: return u"DirectInput";
    case 2: return u"XInput";
    default: return u"Unknown";
  }
}

// The pad type decides which field counts: DirectInput needs a non-zero pad number, XInput its own
// switch. The setting of the other kind is ignored.
bool CSystemInf::IsVibrationEnabled() const {
  switch (padType) {
    case 1: return diVibrationEffect != 0;
    case 2: return xiVibrationEnabled != 0;
    default: return false;
  }
}

bool CSystemInf::SetOptionDE(u32 choice) {
  if (choice > 3) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  optionDE = static_cast<u8>(choice);
  return true;
}

const char16_t* CSystemInf::GetClickActionName(u32 action) {
  switch (action) {
    case 0: return u"Menu";
    case 1: return u"ShowWindow";
    default: return u"Unknown";
  }
}

void ResetSystemInfDefaults(CSystemInf* r) {
  if (!r) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // Every field not assigned below gets its default of 0 from here, so a new field needs a line
  // only if its default differs. The clear has to come first, or it would wipe the values that
  // follow.
  std::memset(static_cast<void*>(r), 0, sizeof(*r));
  r->deviceType = 1;
  r->textureFormat = 21;
  r->textureFilter = 1;
  r->hardwareTnL = 1;
  r->pixelShader = 1;
  r->vertexShader = 1;
  r->windowed = 1;
  r->frameRateIndex = 2;
  r->windowOpacity = 128;
  // Bit 0 must be on for the effect options below to count, since IsEffectOptionEnabled answers
  // false without it unless forced.
  r->transitionFlags = 1;
  r->screenEffectFlags = 1;
  r->effectOptions = 0xFFFFFFFF;
  r->confirmBits = 0xFFFFFFFF;
  // 0x1F sets bits 0 to 4, which turns on all five sound switches.
  r->soundSwitches = 0x1F;
  // On the 0..255 scale: 127 is about half, 153 is 60 percent and 76 about 30 percent.
  const i32 volumes[kSystemInfVolumeCount] = {127, 153, 153, 76, 153};
  for (u32 i = 0; i < kSystemInfVolumeCount; ++i) r->volumes[i] = volumes[i];
  r->characterVoiceBits = 0xFFFFFFFF;
  for (i16& v : r->characterVolumes) v = 255;
  r->volumeFadeTime = 1000;
  r->option6D = 1;
  r->textSpeed = 20;
  r->autoWaitBase = 2000;
  r->autoWaitPerChar = 80;
  r->antialiasLevel = 6;
  r->textDecorated = 1;
  r->characterColorEnabled = 1;
  r->skipStopAtChoice = 1;
  r->autoStopAtChoice = 1;
  r->skipStopOnClick = 1;
  r->autoStopOnClick = 1;
  // Characters 0-2 follow the default colour; 3-5 start with their own one.
  for (u32 i = 0; i < kSystemInfCharacterCount; ++i)
    r->characterColors[i] = (GetCharacterDefaultColor(i) & 0x00FFFFFF) | (i < 3 ? 0xFF000000 : 0);
  r->optionA0 = 7;
  r->optionA1 = 1;
  r->lastSettingsPage = -1;
  r->saveWindowCursorSlot = -1;
  r->saveComment = 1;
  r->commentPrefill = 1;
  r->optionB8 = 500;
  r->mouseStep = 1;
  r->wheelOpensBacklog = 1;
  r->wheelClosesBacklog = 1;
  r->wheelAdvancesText = 1;
  r->cursorMoveTime = 300;
  // Only the idle time is set. The on bit stays clear, so hiding starts off and
  // GetAutoHideCursorTime(false) answers 0xFFFFFFFF.
  r->autoHideCursor = 5000;
  // The middle click starts as ShowWindow, while optionC8 keeps the cleared 0, Menu.
  r->optionC9 = 1;
  r->pauseWhenInactive = 1;
  r->vibrateOnFocus = 1;
  r->optionD4 = 1;
  r->diHighFreqStrength = 100;
  r->optionD6 = 2;
  r->diLowFreqStrength = 100;
  r->xiVibrationStrength = 100;
  r->showBootDialog = 1;
  r->optionDB = 1;
  r->optionDF = 1;
  r->systemTrayOption = 1;
  r->optionE3 = 1;
  r->optionE6 = 1;
  r->optionE7 = 1;
  r->optionE8 = 1;
  r->optionEA = 1;
  r->optionEB = 1;
  r->optionEC = 1;
}

bool SetMultiUser(bool on) {
  g_multiUser = on;
  return true;
}
bool IsMultiUser() { return g_multiUser; }
void SetConfigMode() { g_configMode = true; }
void ClearConfigMode() { g_configMode = false; }
bool IsConfigMode() { return g_configMode; }

// The count stays within 0..INT_MAX: a surplus release is ignored instead of going negative, where
// it would cancel out a later hold.
void AdjustCursorHoldCount(bool up) {
  if (up) {
    if (g_cursorHoldCount < INT_MAX) ++g_cursorHoldCount;
  } else if (g_cursorHoldCount > 0) {
    --g_cursorHoldCount;
  }
}
i32 GetCursorHoldCount() { return g_cursorHoldCount; }
void SetActivatedFlag(u8 value) { g_activatedFlag = value; }
u8 GetActivatedFlag() { return g_activatedFlag; }
void SetSystemFlag(u8 value) { g_systemFlag = value; }

namespace {
u8 g_spareSwitchA = 1;
u8 g_spareSwitchB = 1;
i32 g_spareChoice = 2;
}  // namespace

void SetSpareSwitchA(u8 value) { g_spareSwitchA = value; }
void SetSpareSwitchB(u8 value) { g_spareSwitchB = value; }
bool SetSpareChoice(i32 value) {
  if (value < 0 || value > 2) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  g_spareChoice = value;
  return true;
}
