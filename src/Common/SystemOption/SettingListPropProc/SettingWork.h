#pragma once
// The working copy of every setting the settings dialog edits. It is loaded
// from a settings record when the dialog opens, edited by the pages (a page
// writes one value and calls SetChanged), written back into the record on
// OK, partly restored on Cancel and reset to defaults by groups; the dialog's
// close applies it to the running program and saves the system file.
//
// Settings are grouped by page id: the group of page p is the bit 1 << p.
// Groups whose page has no row in the page list (9, 12-18, 20, 21) are only
// reached by "reset all" and by the commit, which writes every value.
//
//   CSettingWork work;                                   // on the dialog's stack
//   LoadSettingGroups(&work.values, &record, kSettingGroupAll, true);
//   work.values.text.textSpeed = 50; work.SetChanged();  // a page's edit
//   StoreSettingGroups(&work.values, &record);           // OK
#include <memory>
#include <string>
#include <vector>

#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/dx/JoyStick.h"
#include "platform/base/Types.h"

class CSettingListProp;
class CSettingPageWork;
struct SettingPageRow;

// A mixer line whose volume the dialog reads at opening and gives back on
// Cancel. The program binds no mixer (SetSettingMixerFactory); tests bind a fake.
class ISettingMixer {
 public:
  virtual ~ISettingMixer() = default;
  // Opens the line of a component type (4 the speakers, 0x1008 a wave-out
  // source; the n-th of that type).
  virtual bool Init(u32 componentType, u32 index) = 0;
  virtual bool HasVolume() const = 0;
  virtual bool GetVolume(u32* value) = 0;
  virtual bool SetVolume(u32 value) = 0;
  // The number of lines of a component type.
  virtual u32 CountLines(u32 componentType) = 0;
};
using SettingMixerFactory = std::unique_ptr<ISettingMixer> (*)();
void SetSettingMixerFactory(SettingMixerFactory factory);
constexpr u32 kMixerSpeakers = 4;
constexpr u32 kMixerWaveOut = 0x1008;

// Page ids; they name the groups of the working copy too.
enum SettingPageId : int {
  kSettingPageSound = 1,
  kSettingPageText = 2,
  kSettingPageOthers = 3,
  kSettingPageKeyboard = 5,
  kSettingPageConfirm = 6,
  kSettingPageMouse = 7,
  kSettingPageOptionA = 9,  // no row: option bits A0 and A1
  kSettingPageCharacter = 10,
  kSettingPageScreen = 11,
  kSettingPageOptionE = 12,  // no row: options E3..E9
  kSettingPageOptionEA = 13,  // no row: options EA..EE
  kSettingPageVibration = 14,  // no row: pad type and vibration
  kSettingPageDirectInput = 15,  // no row: pad type and the DirectInput values
  kSettingPageXInput = 16,  // no row: pad type and the XInput values
  kSettingPageAnalog = 17,  // no row: the 16 DirectInput analog thresholds
  kSettingPageXiAnalog = 18,  // no row: the XInput analog thresholds
  kSettingPageKeyConfig = 19,  // the parent row "キーコンフィグ"; holds no settings
  kSettingPagePadKeys = 20,  // no row: key maps 1..16
  kSettingPageXiKeys = 21,  // no row: key map 17
};

constexpr u32 SettingGroupBit(int pageId) { return 1u << pageId; }
constexpr u32 kSettingGroupAll = 0xFFFFFFFFu;

constexpr u32 kSettingSoundSwitches = 4;  // BGM, sound effects, voice, system sound
constexpr u32 kSettingKeyMaps = 18;       // 0 keyboard, 1..16 the DirectInput pads, 17 the XInput pads
constexpr u32 kSettingPadSlots = kMaxJoysticks;

// The confirmations the working copy carries (bit n of `bits` is confirmation n).
inline constexpr u32 kSettingConfirmNumbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 15, 10, 11, 8, 9, 20, 16, 17, 19, 18};

// ---- the values, by group ----

struct SettingSoundValues {  // group 0x2
  bool switches[kSettingSoundSwitches] = {};         // SetSoundEnabled numbering
  bool openingSwitches[kSettingSoundSwitches] = {};  // first load only; Cancel restores them
  bool bgmDucking = false;
  bool waitForVolumeFade = false;
  u32 volumeFadeTime = 0;  // ms
  bool option6D = false;
  u32 volumes[kSystemInfVolumeCount] = {};  // by channel: 0 BGM, 1 effects, 2 voice, 3 system, 4 BGM under voice
  u32 openingVolumes[kSystemInfVolumeCount] = {};  // first load only; Cancel restores them
  bool optionDB = false;
  bool stopVoiceOnAdvance = false;
};

struct SettingTextValues {  // group 0x4
  u32 windowOpacity = 0;
  u32 textSpeed = 0;
  u32 autoWaitBase = 0;
  u32 autoWaitPerChar = 0;
  bool antialias = false;
  bool decorated = false;
  bool characterColour = false;
  bool simpleTextWhileSkipping = false;
  bool skipStopAtChoice = false;
  bool autoStopAtChoice = false;
  bool skipStopOnClick = false;
  bool autoStopOnClick = false;
  bool skipUnread = false;
};

struct SettingOthersValues {  // group 0x8
  u32 popupOriginMode = 0;
  bool showBootDialog = false;
  bool optionDC = false;
  u8 optionDE = 0;  // 0..3: kept whole, a bool would turn 2 and 3 into 1
  bool optionDF = false;
  bool optionE0 = false;
  bool optionF0 = false;
  bool saveComment = false;
  bool defaultSelection = false;
  bool optionCF = false;
  bool pauseWhenInactive = false;
};

struct SettingConfirmValues {  // group 0x40
  u32 bits = 0;  // bit n: confirmation n is on
  bool optionE2 = false;
  bool Is(u32 n) const { return n < 32 && (bits >> n & 1) != 0; }
  void Set(u32 n, bool on) {
    if (n < 32) bits = on ? (bits | 1u << n) : (bits & ~(1u << n));
  }
};

struct SettingMouseValues {  // group 0x80
  bool wheelOpensBacklog = false;
  bool wheelClosesBacklog = false;
  bool wheelAdvancesText = false;
  bool cursorToChoice = false;
  bool cursorMoveCancelable = false;
  u32 cursorMoveTime = 0;  // ms
  bool hideCursor = false;
  u32 hideTime = 0;  // ms
  u8 cursorShape = 0;
  u32 optionC8 = 0;
  u32 optionC9 = 0;
};

struct SettingOptionAValues {  // group 0x200
  bool a0[3] = {};  // bits 0..2 of option A0
  bool a1 = false;  // bit 0 of option A1
};

struct SettingCharacterValues {  // group 0x400, one per character
  bool voiceOn = false;
  i16 volume = 0;
  bool colourOn = false;  // the character's own colour is used
  u32 colour = 0;         // low 24 bits
};

struct SettingScreenValues {  // group 0x800
  bool transitions = false;
  bool screenEffects = false;
  bool effectOption2 = false;
  u8 frameRateIndex = 0;
  bool windowMotion = false;
  bool keepAspectOff = false;
};

struct SettingOptionEValues {  // group 0x1000
  bool e[7] = {};  // options E3..E9
};

struct SettingOptionEAValues {  // group 0x2000
  bool ea = false, eb = false, ec = false, ed = false;
  u8 ee = 0;  // 0..2: kept whole
};

struct SettingPadValues {  // groups 0x4000 (all), 0x8000 (type + DirectInput), 0x10000 (type + XInput)
  u32 padType = 0;
  bool vibrateOnFocus = false;
  bool optionD2 = false;
  u32 diVibrationEffect = 0;
  u32 optionD4 = 0;
  u32 optionD6 = 0;
  u32 diHighStrength = 0;
  u32 diLowStrength = 0;
  bool xiVibration = false;
  u32 xiStrength = 0;
};

struct SettingValues {
  SettingSoundValues sound;
  SettingTextValues text;
  SettingOthersValues others;
  SettingConfirmValues confirm;
  SettingMouseValues mouse;
  SettingOptionAValues optionA;
  SettingCharacterValues characters[kSystemInfCharacterCount];
  SettingScreenValues screen;
  SettingOptionEValues optionE;
  SettingOptionEAValues optionEA;
  SettingPadValues pad;
};

// Reads every group of `mask` (kSettingGroupAll: all) from the record; with
// `firstLoad` also keeps the sound switches and volumes as those at opening.
// Null arguments are traced and answer false.
bool LoadSettingGroups(SettingValues* values, const CSystemInf* record, u32 mask, bool firstLoad);
// Writes every value of every group into the record (the commit of OK).
bool StoreSettingGroups(const SettingValues* values, CSystemInf* record);

// Clears `dest` and copies the entries of `source` whose device lies in
// [firstDevice, endDevice); a command of the source with no entry in range
// gets one entry without a key, so every command stays listed.
bool CopyKeyAssignByDevice(CKeyAssignInfo* dest, const CKeyAssignInfo* source, u32 firstDevice, u32 endDevice);
// The per-device maps: 0 the keyboard, i = 1..16 the pad i, 17 the XInput pads.
bool SplitKeyAssign(CKeyAssignInfo* maps /* kSettingKeyMaps */, const CKeyAssignInfo* source);
// One complete map: map 0, then maps 1..16 and 17 merged into it.
bool JoinKeyAssign(CKeyAssignInfo* dest, const CKeyAssignInfo* maps /* kSettingKeyMaps */);

// ---- the working copy ----

class CSettingWork {
 public:
  CSettingWork();
  virtual ~CSettingWork();
  CSettingWork(const CSettingWork&) = delete;
  CSettingWork& operator=(const CSettingWork&) = delete;

  // A control of the current page came under the pointer: when the page's
  // description table lists it, it becomes the described control and the
  // dialog's box shows its text (a pending clear is cancelled).
  void DescribeControl(int controlId);
  // The pointer left a control of the current page: the clear timer starts
  // when it is the described one (or the id is negative) and none is pending.
  void LeaveControl(int controlId);
  void SetChanged() { changed = true; }
  bool IsChanged() const { return changed; }
  // The current page's object; replacing it deletes the old one. Pages set
  // it at their Init and clear it (null) at their Destroy.
  void SetCurrentPage(CSettingPageWork* page);
  CSettingPageWork* CurrentPage() const { return currentPage; }

  CSettingListProp* dialog = nullptr;
  CSettingPageWork* currentPage = nullptr;
  const SettingPageRow* currentRow = nullptr;
  std::u16string helpFile, helpTopic;

  // DirectInput and the dialog's own pads (the key and controller pages read them).
  CDI* directInput = nullptr;  // the program's, or &ownDirectInput
  CDI ownDirectInput;
  bool ownDirectInputUsed = false;
  CJoyStick pads[kSettingPadSlots];

  // Mixer lines and their volumes at opening (Cancel gives them back).
  std::unique_ptr<ISettingMixer> speakerMixer;
  u32 speakerVolume = 0;
  int waveOutCount = -1;
  std::vector<std::unique_ptr<ISettingMixer>> waveOutMixers;
  std::vector<u32> waveOutVolumes;

  CKeyAssignInfo keyMaps[kSettingKeyMaps];
  CAnalogKeySettingPack analog;
  SettingValues values;

  CSystemInf* record = nullptr;  // the record being edited
  // The key map and analog settings the opening reads (null: the program's own).
  const CKeyAssignInfo* sourceKeys = nullptr;
  const CAnalogKeySettingPack* sourceAnalog = nullptr;
  bool soundNotRunning = false;  // neither the sound system nor the mixer may be touched
  bool applyOnClose = false;     // apply to the program and save when the dialog closes
  int result = 0;                // the dialog's result, as the destroy callback got it
  bool changed = false;
};
