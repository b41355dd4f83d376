#pragma once
// Skip and auto modes: the program-wide flags that decide whether text is
// being skipped, and the tests every script command asks of this frame's
// input.
//
// The input of the frame comes from a source that the host installs (the
// global input state, the settings record and the task system's modal
// state); without one every test sees no input.
#include <string>

#include "platform/base/Types.h"

// Input command bits (low 32 bits of the action mask) the tests look at.
namespace skipinput {
constexpr u32 LeftClick = 0x1;
constexpr u32 RightClick = 0x2;
constexpr u32 Decide = 0x80;
constexpr u32 Cancel = 0x100;
constexpr u32 Reserved200 = 0x200;
constexpr u32 FastForward = 0x1000;
constexpr u32 SkipMode = 0x2000;
constexpr u32 AutoMode = 0x4000;
constexpr u32 Backlog = 0x8000;
constexpr u32 ToggleWindows = 0x10000;
constexpr u32 Settings = 0x80000;
constexpr u32 kSkipRequestMask = 0x1E383;
constexpr u32 kAnySkipMask = 0x103FB;
}  // namespace skipinput

// What one frame offers the scenario engine.
struct ScenarioFrameInput {
  u32 held = 0;     // input commands held
  u32 pressed = 0;  // input commands pressed in this frame
  i32 wheel = 0;    // wheel notches of this frame (negative: toward the player)
  bool wheelAdvancesText = false;
  bool skipStopOnClick = false;
  bool autoStopOnClick = false;
  bool modalActive = false;  // a modal task runs
};
using ScenarioFrameInputSource = void (*)(ScenarioFrameInput* out);
void SetScenarioFrameInputSource(ScenarioFrameInputSource source);
ScenarioFrameInput GetScenarioFrameInput();

// The modes, switched by the adventure part's buttons and keys.
void SetScenarioSkipMode(bool on);
bool GetScenarioSkipMode();
void SetScenarioAutoMode(bool on);
bool GetScenarioAutoMode();

bool GetSkipFlag();
void SetSkipFlag(bool on);
void ResetAutoSkipModes();
bool IsScenarioSkipping();
bool IsSkipRequested();
bool RefreshScenarioSkip();
bool UpdateScenarioSkip();
void ApplySkipRequest();
void StopModesOnInput();
bool IsAnySkipInput();
bool IsSkipInEffect(bool* byInput);

void ScenarioEventMark(const char16_t* name);
void ClearScenarioFlag();
bool GetScenarioFlag();
void SetScenarioFlag(bool on);
bool ReturnFalse();

class CAdvTextInfoPack;
class CLocalSceneParam;
// The text-window pack of the current game state (there is one): index 0
// or -1 (all) resets it; any other index is traced as an error. Nothing
// happens while no game state is loaded.
void ResetTextInfoPack(i32 index);
// The pack that a scene record's current text window uses: window 0, the
// only one. Another window, no record or no game state: traced, null.
CAdvTextInfoPack* GetSceneTextInfoPack(const CLocalSceneParam* record);

// Names of a direction setting's values: 0 "前方向", 1 "中央", 2 "後ろ方向",
// 3 "均等", 4 "デフォルト", any other "無効な値です".
const char16_t* ScenarioSettingValueName(i32 index);
// Names of the screen-effect switches: 0 "ScreenEffectEnable", 1 none
// (null), any other "unknown".
const char16_t* ScreenEffectSwitchName(i32 index);
// Tells the player that a script may not be used now; answers the box's answer.
int ShowScriptForbiddenNotice(const char16_t* scriptName);
// Traces "error" and answers E_NOTIMPL.
HRESULT ScenarioFeatureNotImplemented();

// A narrow string of at most 1024 bytes.
class CAnsiString {
 public:
  static constexpr i32 kMax = 1024;
  CAnsiString() = default;
  virtual ~CAnsiString() = default;
  bool Set(const char* bytes, i32 length);
  bool SetText(const char* text);
  bool Assign(const CAnsiString* other);
  void Clear() { text_.clear(); }
  void Swap(CAnsiString* other) { text_.swap(other->text_); }
  const char* Text() const { return text_.c_str(); }
  u32 Length() const { return static_cast<u32>(text_.size()); }

 private:
  std::string text_;
};
