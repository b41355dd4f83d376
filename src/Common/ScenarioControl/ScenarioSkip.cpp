/*
 * Keeps the skip and auto state that scenario commands consult, and judges the frame's input for
 * them. The tests pull the input from the installed source through GetScenarioFrameInput. The two
 * modes last until they are switched off or stopped by input, while gSkipFlag is a latch that a
 * skip request sets and that stays set until SetSkipFlag clears it. The rest are small helpers:
 * text-window access, setting names, notices and the bounded byte string CAnsiString.
 */
#include "Common/ScenarioControl/ScenarioSkip.h"

#include <cstring>

#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Lib/app/Trace.h"

namespace {

bool gSkipMode = false;
bool gAutoMode = false;
bool gSkipFlag = false;
bool gScenarioFlag = false;
ScenarioFrameInputSource gSource = nullptr;

}  // namespace

void SetScenarioFrameInputSource(ScenarioFrameInputSource source) { gSource = source; }

ScenarioFrameInput GetScenarioFrameInput() {
  ScenarioFrameInput in;
  if (gSource) gSource(&in);
  return in;
}

void SetScenarioSkipMode(bool on) { gSkipMode = on; }
bool GetScenarioSkipMode() { return gSkipMode; }
void SetScenarioAutoMode(bool on) { gAutoMode = on; }
bool GetScenarioAutoMode() { return gAutoMode; }

bool GetSkipFlag() { return gSkipFlag; }
void SetSkipFlag(bool on) { gSkipFlag = on; }

void ResetAutoSkipModes() {
  gSkipMode = false;
  gAutoMode = false;
}

bool IsScenarioSkipping() { return gSkipFlag || gSkipMode; }

// Fast forward counts as long as it is held, and its bit is not in kSkipRequestMask; the mask's
// commands count only in the frame they are pressed. The wheel counts in either direction.
bool IsSkipRequested() {
  const ScenarioFrameInput in = GetScenarioFrameInput();
  return (in.wheelAdvancesText && in.wheel != 0) || (in.held & skipinput::FastForward) ||
         (in.pressed & skipinput::kSkipRequestMask);
}

bool RefreshScenarioSkip() {
  if (IsSkipRequested()) gSkipFlag = true;
  return gSkipFlag;
}

// Unlike RefreshScenarioSkip, a request here also stops the running modes; ApplySkipRequest does
// only the stopping. The latch is set whether or not a mode was stopped.
bool UpdateScenarioSkip() {
  if (IsSkipRequested()) {
    StopModesOnInput();
    gSkipFlag = true;
  }
  return gSkipFlag;
}

void ApplySkipRequest() {
  if (IsSkipRequested()) StopModesOnInput();
}

// Does not check for a request itself, so callers must have found one first. A mode is stopped
// only if its own setting allows it.
void StopModesOnInput() {
  const ScenarioFrameInput in = GetScenarioFrameInput();
  if (gAutoMode && in.autoStopOnClick) gAutoMode = false;
  if (gSkipMode && in.skipStopOnClick) gSkipMode = false;
}

bool IsAnySkipInput() {
  const ScenarioFrameInput in = GetScenarioFrameInput();
  return (in.wheelAdvancesText && in.wheel != 0) || (in.pressed & skipinput::kAnySkipMask) ||
         (in.held & skipinput::FastForward) ||
         (in.pressed & (skipinput::Settings | skipinput::AutoMode | skipinput::SkipMode));
}

// Here hurried means this frame's click, decide or wheel toward the player; lasting means held
// fast forward, skip mode or the latch. byInput reports hurried even when both hold, and is left
// unwritten when the answer is false.
bool IsSkipInEffect(bool* byInput) {
  const ScenarioFrameInput in = GetScenarioFrameInput();
  if (in.modalActive) return false;
  const bool hurried = (in.wheelAdvancesText && in.wheel < 0) ||
                       (in.pressed & (skipinput::LeftClick | skipinput::Decide));
  const bool lasting = (in.held & skipinput::FastForward) || gSkipMode || gSkipFlag;
  if (!lasting && !hurried) return false;
  if (byInput) *byInput = hurried;
  return true;
}

void ScenarioEventMark(const char16_t*) {}
void ClearScenarioFlag() { gScenarioFlag = false; }
bool GetScenarioFlag() { return gScenarioFlag; }
void SetScenarioFlag(bool on) { gScenarioFlag = on; }
bool ReturnFalse() { return false; }

void ResetTextInfoPack(i32 index) {
  if (index != 0 && index != -1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  if (CAdvTextInfoPack* pack = GetCurrentTextInfoPack()) pack->Reset();
}

CAdvTextInfoPack* GetSceneTextInfoPack(const CLocalSceneParam* record) {
  CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
  if (!record || !pack || record->GetCurrentWindow() != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return pack;
}

const char16_t* ScenarioSettingValueName(i32 index) {
  static const char16_t* const kNames[] = {u"前方向", u"中央", u"後ろ方向", u"均等", u"デフォルト"};
  return index >= 0 && index < 5 ? kNames[index] : u"無効な値です";
}

const char16_t* ScreenEffectSwitchName(i32 index) {
  if (index == 0) return u"ScreenEffectEnable";
  return index == 1 ? nullptr : u"unknown";
}

int ShowScriptForbiddenNotice(const char16_t* scriptName) {
  return MessageBoxOnMainWindow(LW_HERE, nullptr, mb::Ok, nullptr,
                                u"指定されたスクリプト \"%s\" は現在使用が禁止されています。",
                                scriptName ? scriptName : u"");
}

HRESULT ScenarioFeatureNotImplemented() {
  TraceLog(LW_HERE, kTraceError, u"error");
  return hr::NotImpl;
}

bool CAnsiString::Set(const char* bytes, i32 length) {
  if (!bytes || length < 0 || length > kMax) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  text_.assign(bytes, static_cast<size_t>(length));
  return true;
}

bool CAnsiString::SetText(const char* text) {
  if (!text) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const size_t n = std::strlen(text);
  // An overlong text is passed as 1025 bytes, which Set refuses; this also keeps a huge size_t
  // from being cast to i32.
  return Set(text, n > static_cast<size_t>(kMax) ? kMax + 1 : static_cast<i32>(n));
}

bool CAnsiString::Assign(const CAnsiString* other) {
  if (!other || other == this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Copies through the C string, so bytes after an embedded zero, which Set accepts, do not come
  // along.
  return SetText(other->Text());
}
