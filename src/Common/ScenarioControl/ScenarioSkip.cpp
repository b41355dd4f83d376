#include "Common/ScenarioControl/ScenarioSkip.h"

#include <cstring>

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

bool IsSkipRequested() {
  const ScenarioFrameInput in = GetScenarioFrameInput();
  return (in.wheelAdvancesText && in.wheel != 0) || (in.held & skipinput::FastForward) ||
         (in.pressed & skipinput::kSkipRequestMask);
}

bool RefreshScenarioSkip() {
  if (IsSkipRequested()) gSkipFlag = true;
  return gSkipFlag;
}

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
  return Set(text, n > static_cast<size_t>(kMax) ? kMax + 1 : static_cast<i32>(n));
}

bool CAnsiString::Assign(const CAnsiString* other) {
  if (!other || other == this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return SetText(other->Text());
}
