/*
 * Takes the settings dialog from opening to closing through callbacks that share one CSettingWork,
 * passed as their context. OnSettingInit loads the record, keys, analog settings and devices into
 * the work, and the pages edit it there. OnSettingOk stores it, OnSettingCancel puts the opening
 * sound back, and OnSettingReset loads defaults. OnSettingDestroy releases the devices and, if
 * applyOnClose is set, applies or restores the settings. The program's pads, DirectInput and hooks
 * arrive through g_binding, and steps whose pointer is null are skipped.
 */
#include "Common/SystemOption/SettingListPropProc/SettingCallbacks.h"

#include "Common/MainWindow.h"
#include "Common/SaveControl/KeyAssignApply.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"
#include "platform/pads/Joystick.h"
#include "platform/ui/Host.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Power.h"

using namespace plat::ui;

namespace {

SettingsProgramBinding g_binding;
SettingMixerFactory g_mixerFactory = nullptr;

// Takes the caller's source position so that the log names the callback that got a null context.
// The null is passed on, and callers have to test for it.
CSettingWork* WorkOf(void* context, const SourcePos* where) {
  if (!context) TraceLog(where, kTraceError, u"error");
  return static_cast<CSettingWork*>(context);
}

// A Yes/No question over the dialog, No as default: true for Yes.
bool Ask(Dialog* dialog, const char16_t* text) {
  // Without a dialog the current host is asked, and without a host UnattendedAnswer decides from
  // the same type flags. Any answer but Yes counts as No.
  Host* host = dialog ? dialog->GetHost() : CurrentHost();
  const u32 type = box::YesNo | box::IconQuestion | box::DefButton2;
  const int answer = host ? host->ShowMessageBox(dialog, text, kMainWindowTitle, type) : UnattendedAnswer(type);
  return answer == box::IdYes;
}

bool SoundMayBeTouched(const CSettingWork& work) { return !work.soundNotRunning && IsSoundRunning(); }

// Opens the speaker line and every wave-out line and keeps their volumes.
void OpenMixers(CSettingWork& work) {
  if (work.soundNotRunning || !IsSoundRunning()) return;
  if (!g_mixerFactory) {
    TraceLog(LW_HERE, kTraceInfo, u"mixer : none bound");
    return;
  }
  // This first mixer only proves that mixers work and counts the wave-out lines; it is released on
  // return. The speaker line and each wave-out line get a mixer of their own.
  std::unique_ptr<ISettingMixer> mixer = g_mixerFactory();
  if (!mixer || !mixer->Init(0, 0)) {
    TraceLog(LW_HERE, kTraceError, u"ミキサから情報を取得できません\n");
    return;
  }
  work.speakerMixer = g_mixerFactory();
  if (work.speakerMixer && work.speakerMixer->Init(kMixerSpeakers, 0) && work.speakerMixer->HasVolume())
    work.speakerMixer->GetVolume(&work.speakerVolume);
  const u32 lines = mixer->CountLines(kMixerWaveOut);
  work.waveOutCount = static_cast<int>(lines);
  work.waveOutMixers.clear();
  work.waveOutVolumes.assign(lines, 0);
  // A line that cannot be opened is still pushed, with volume 0, so that waveOutMixers[i] and
  // waveOutVolumes[i] stay the same line. Entries may therefore be null or have no volume, which
  // PutBackOpeningSound tests for.
  for (u32 i = 0; i < lines; ++i) {
    std::unique_ptr<ISettingMixer> line = g_mixerFactory();
    if (line && line->Init(kMixerWaveOut, i) && line->HasVolume()) line->GetVolume(&work.waveOutVolumes[i]);
    work.waveOutMixers.push_back(std::move(line));
  }
}

void ReleaseMixers(CSettingWork& work) {
  work.speakerMixer.reset();
  work.waveOutMixers.clear();
  work.waveOutVolumes.clear();
  // -1 stands for released mixers, as 0 is a valid count of lines.
  work.waveOutCount = -1;
}

// The switches that are on may play again, also those muted for this run.
void ResumeSwitchedOnSound(const CSystemInf& record, bool soundMayBeTouched) {
  bool any = false;
  for (u32 bit = 0; bit < kSettingSoundSwitches; ++bit) {
    if (!record.IsSoundEnabled(bit)) continue;
    ClearSoundSessionMute(bit);
    any = true;
  }
  // The mutes are cleared even when sound may not be touched; only the resume depends on that.
  if (any && soundMayBeTouched) g_SndManager.ResumeAll();
}

// Acquires the program's pads again, giving up on one that stays lost.
void ReacquireProgramPads() {
  if (!g_binding.pads) return;
  for (u32 i = 0; i < kSettingPadSlots; ++i) {
    const JoyDevicePtr& device = g_binding.pads[i].Device();
    if (!device) continue;
    HRESULT h = device->Acquire();
    // The count starts at 1 because one Acquire has already run, so kMaxReacquires limits the
    // total. Only InputLost is tried again; another failure is logged at once and the loop moves
    // on to the next slot.
    for (u32 tries = 1; h == plat::pads::joyhr::InputLost && tries < kMaxReacquires; ++tries) h = device->Acquire();
    if (Failed(h)) TraceLog(LW_HERE, kTraceError, u"error : hr=0x%08x", static_cast<u32>(h));
  }
}

}  // namespace

void SetSettingMixerFactory(SettingMixerFactory factory) { g_mixerFactory = factory; }
void SetSettingsProgramBinding(const SettingsProgramBinding& binding) { g_binding = binding; }
const SettingsProgramBinding& GetSettingsProgramBinding() { return g_binding; }

// Fills the work in a fixed order: the program's pads are let go before the dialog opens its own,
// and DirectInput must be ready before the slots are used for them. OnSettingDestroy takes the
// program's pads back.
bool OnSettingInit(Dialog*, intptr_t, void* context) {
  CSettingWork* work = WorkOf(context, LW_HERE);
  if (!work) return false;
  // The dialog reads the pads itself.
  if (g_binding.pads)
    for (u32 i = 0; i < kSettingPadSlots; ++i)
      if (const JoyDevicePtr& d = g_binding.pads[i].Device()) d->Unacquire();
  // The caller may preset a record, keys and analog settings to edit; whatever is left null falls
  // back to the program's own.
  if (!work->record) work->record = &g_SystemInf;
  LoadSettingGroups(&work->values, work->record, kSettingGroupAll, true);
  if (!SplitKeyAssign(work->keyMaps, work->sourceKeys ? work->sourceKeys : &g_KeyAssignInfo)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const HRESULT h = work->analog.CopyFrom(work->sourceAnalog ? work->sourceAnalog : &g_AnalogKeySettingPack);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  OpenMixers(*work);
  // The program's DirectInput is shared if it is running. Otherwise the work starts its own and
  // attaches its devices to the program's slots, and ownDirectInputUsed tells OnSettingDestroy to
  // undo both.
  if (g_binding.directInput && g_binding.directInput->IsInitialised()) {
    work->directInput = g_binding.directInput;
  } else {
    const HRESULT d = work->ownDirectInput.Init(true);
    if (Failed(d)) {
      LogHResultError(LW_HERE, d);
      return false;
    }
    work->directInput = &work->ownDirectInput;
    work->ownDirectInputUsed = true;
    if (g_binding.pads)
      for (u32 i = 0; i < work->ownDirectInput.GetDeviceCount() && i < kSettingPadSlots; ++i)
        g_binding.pads[i].Attach(work->ownDirectInput.GetDevice(i), false, true);
  }
  if (g_binding.pads) {
    // The dialog's own pads are opened exclusively on the slots' devices, so
    // that the vibration tests have the force effect.
    for (u32 i = 0; i < kSettingPadSlots; ++i)
      if (g_binding.pads[i].Device() && !work->pads[i].Create(plat::pads::GetJoyProvider(), i))
        TraceLog(LW_HERE, kTraceError, u"error");
  }
  return true;
}

bool OnSettingOk(Dialog* dialog, intptr_t, void* context) {
  CSettingWork* work = WorkOf(context, LW_HERE);
  if (!work || !work->record) return false;
  // The question is asked only if something changed, confirmation 10 is on and the program is not
  // in configuration mode. A No returns false before anything is stored.
  if (work->changed && work->values.confirm.Is(10) && !IsConfigMode() && !Ask(dialog, kAskCommit)) return false;
  StoreSettingGroups(&work->values, work->record);
  // The two questions of the dialogs themselves take effect in the program at once.
  g_SystemInf.SetConfirmEnabled(10, work->values.confirm.Is(10));
  g_SystemInf.SetConfirmEnabled(11, work->values.confirm.Is(11));
  if (g_binding.wheelUnit) {
    // The step is held to 1..10, so the wheel unit runs from 120 to 1200; a stored 0 counts as 1.
    const u32 step = work->record->GetMouseStep();
    *g_binding.wheelUnit = 120 * (step < 1 ? 1 : step > 10 ? 10 : step);
  }
  // The split maps are joined straight into the program's key table here. OnSettingDestroy joins
  // them again into a copy when it applies the settings.
  if (!JoinKeyAssign(&g_KeyAssignInfo, work->keyMaps)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool OnSettingCancel(Dialog* dialog, intptr_t, void* context) {
  CSettingWork* work = WorkOf(context, LW_HERE);
  if (!work || !work->record) return false;
  if (work->changed && work->values.confirm.Is(11) && !Ask(dialog, kAskDiscard)) return false;
  PutBackOpeningSound(work);
  return true;
}

// Undoes the sound changes that were made in the record while the dialog was open, using the
// switches and volumes kept from its opening. It needs the mixers still open, so it has to run
// before OnSettingDestroy releases them. ApplyVolumes is not called here but later, in
// OnSettingDestroy.
void PutBackOpeningSound(CSettingWork* work) {
  if (!work || !work->record) return;
  const SettingSoundValues& s = work->values.sound;
  for (u32 bit = 0; bit < kSettingSoundSwitches; ++bit) work->record->SetSoundEnabled(bit, s.openingSwitches[bit]);
  for (u32 ch = 0; ch < kSystemInfVolumeCount; ++ch)
    work->record->SetVolume(ch, static_cast<i32>(s.openingVolumes[ch]));
  for (size_t i = 0; i < work->waveOutMixers.size(); ++i) {
    ISettingMixer* m = work->waveOutMixers[i].get();
    if (m && m->HasVolume()) m->SetVolume(work->waveOutVolumes[i]);
  }
}

bool OnSettingReset(Dialog* dialog, intptr_t value, void* context) {
  CSettingWork* work = WorkOf(context, LW_HERE);
  if (!work) return false;
  if (!Ask(dialog, value == -1 ? kAskResetAll : kAskResetPage)) return false;
  // -1 selects every group and 0 to 31 the group of that page. Any other value gives an empty
  // mask, so none of the mask tests below holds.
  const u32 mask = value == -1 ? kSettingGroupAll : value >= 0 && value < 32 ? SettingGroupBit(static_cast<int>(value)) : 0;
  // The defaults are built in temporaries and only the selected groups are copied into the work.
  // Apart from the sound group, the program's settings stay as they are until the dialog is
  // accepted.
  CSystemInf defaults;
  ResetSystemInfDefaults(&defaults);
  LoadSettingGroups(&work->values, &defaults, mask, false);
  CKeyAssignInfo defaultKeys;
  ResetKeyAssignDefaults(&defaultKeys);
  if (mask & SettingGroupBit(kSettingPageKeyboard))
    CopyKeyAssignByDevice(&work->keyMaps[0], &defaultKeys, kKeyDeviceKeyboard, kKeyDeviceKeyboard + 1);
  // Map 0 holds the keyboard, maps 1 to 16 one pad device each, and map 17 the whole XInput range.
  // The last argument is one past the last device copied.
  if (mask & SettingGroupBit(kSettingPagePadKeys))
    for (u32 i = 1; i <= 16; ++i) CopyKeyAssignByDevice(&work->keyMaps[i], &defaultKeys, i, i + 1);
  if (mask & SettingGroupBit(kSettingPageXiKeys))
    CopyKeyAssignByDevice(&work->keyMaps[17], &defaultKeys, kKeyDeviceFirstXInput, kKeyDeviceLastXInput + 1);
  if (mask & SettingGroupBit(kSettingPageSound)) {
    // The sound page previews in the program's record at once.
    const SettingSoundValues& s = work->values.sound;
    for (u32 bit = 0; bit < kSettingSoundSwitches; ++bit) g_SystemInf.SetSoundEnabled(bit, s.switches[bit]);
    for (u32 ch = 0; ch < 4; ++ch) g_SystemInf.SetVolume(ch, static_cast<i32>(s.volumes[ch]));
    // The old mixers are released first because OpenMixers can return early, without sound or a
    // factory, and would leave them in place.
    ReleaseMixers(*work);
    OpenMixers(*work);
    if (SoundMayBeTouched(*work)) g_SndManager.ApplyVolumes();
    ResumeSwitchedOnSound(g_SystemInf, SoundMayBeTouched(*work));
  }
  if (mask & SettingGroupBit(kSettingPageAnalog))
    for (u32 i = 0; i < kAnalogDirectInputPads; ++i) work->analog.At(i).Reset();
  // The XInput settings sit in the entry right after the DirectInput pads, hence the index
  // kAnalogDirectInputPads.
  if (mask & SettingGroupBit(kSettingPageXiAnalog)) work->analog.At(kAnalogDirectInputPads).Reset();
  work->SetChanged();
  return true;
}

// The value carries a pointer to a SettingPageChangeInfo. Its row is kept by pointer in
// currentRow, so the row must outlive that use. A null or empty help file or topic falls back to
// the general one.
bool OnSettingPageChanged(Dialog*, intptr_t value, void* context) {
  CSettingWork* work = WorkOf(context, LW_HERE);
  const auto* info = reinterpret_cast<const SettingPageChangeInfo*>(value);
  if (!work || !info || !info->row) return false;
  work->currentRow = info->row;
  work->helpFile = info->row->helpFile && *info->row->helpFile ? info->row->helpFile : u"help.chm";
  work->helpTopic = info->row->helpTopic && *info->row->helpTopic ? info->row->helpTopic
                                                                  : u"/res/Settings/EnvSetting.html";
  return true;
}

bool OnSettingPageLeave(Dialog*, intptr_t, void* context) { return WorkOf(context, LW_HERE) != nullptr; }
bool OnSettingHelp(Dialog*, intptr_t, void* context) { return WorkOf(context, LW_HERE) != nullptr; }

bool OnSettingDestroy(Dialog*, intptr_t value, void* context) {
  CSettingWork* work = WorkOf(context, LW_HERE);
  const auto* info = reinterpret_cast<const SettingDestroyInfo*>(value);
  if (!work || !info) return false;
  ReleaseMixers(*work);
  if (SoundMayBeTouched(*work)) g_SndManager.ApplyVolumes();
  for (CJoyStick& pad : work->pads) pad.Close();
  // The slots hold devices of the work's own DirectInput, so they are closed before Term ends it.
  // The dialog's own pads were closed just above, which leaves the devices free for
  // ReacquireProgramPads.
  if (work->ownDirectInputUsed) {
    if (g_binding.pads)
      for (u32 i = 0; i < kSettingPadSlots; ++i) g_binding.pads[i].Close();
    work->ownDirectInput.Term();
    work->ownDirectInputUsed = false;
  }
  work->directInput = nullptr;
  ReacquireProgramPads();
  CSystemInf* record = work->record ? work->record : &g_SystemInf;
  // The last page is noted whether the dialog was accepted or cancelled, and before the apply
  // step, so that a save there can include it.
  record->SetLastSettingsPage(info->lastPage);
  work->result = info->result;
  // Without applyOnClose the work ends here with only its result set; nothing is applied or
  // restored.
  if (!work->applyOnClose) return true;
  if (info->result) {
    // Keys and analog settings are gathered in local copies, and the chain stops at the first step
    // that fails. A failure is logged, but the callback still returns true.
    CKeyAssignInfo keys;
    CAnalogKeySettingPack analog;
    if (!JoinKeyAssign(&keys, work->keyMaps) || Failed(analog.CopyFrom(&work->analog)) ||
        !ApplySettingsToSystem(record, &keys, &analog))
      TraceLog(LW_HERE, kTraceError, u"error");
  } else if (!RestoreSettingsRecord(record)) {
    TraceLog(LW_HERE, kTraceError, u"error");
  }
  return true;
}

// Makes the given record the program's own, skipping the copy when it already is, and lets the
// sound manager take up its volumes. It neither saves nor applies keys or pads.
bool RestoreSettingsRecord(const CSystemInf* record) {
  if (!record) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (record != &g_SystemInf) g_SystemInf = *record;
  if (IsSoundRunning()) g_SndManager.ApplyVolumes();
  return true;
}

void StartDescriptionClear(CSettingWork* work, int controlId) {
  if (work) work->LeaveControl(controlId);
}

// Copies the given settings over the program's, pushes them to input, pads, cursor, display, sound
// and tasks, and then saves. An argument that is null or already the program's own object skips
// only its copy; the current values are still applied. The first failing step returns false,
// leaving earlier steps in force and the settings unsaved.
bool ApplySettingsToSystem(const CSystemInf* record, const CKeyAssignInfo* keys, const CAnalogKeySettingPack* analog) {
  if (record && record != &g_SystemInf) g_SystemInf = *record;
  if (keys && keys != &g_KeyAssignInfo && !g_KeyAssignInfo.CopyFrom(keys)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (analog && analog != &g_AnalogKeySettingPack) {
    const HRESULT h = g_AnalogKeySettingPack.CopyFrom(analog);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
  }
  if (!ApplyKeyAssign(&g_InputPlus, &g_360KeyMap, &g_KeyAssignInfo)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (g_binding.pads && g_binding.xinput) {
    const HRESULT h = ApplyAnalogSettings(g_binding.pads, g_binding.xinput, &g_AnalogKeySettingPack);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
  }
  // A cursor can only be applied once the main window exists.
  if (g_binding.applyCursor && GetMainWindow()) g_binding.applyCursor(g_SystemInf.GetCursorShape());
  if (g_binding.applyPadSettings) {
    const HRESULT h = g_binding.applyPadSettings();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
  }
  plat::power::KeepDisplayAwake(g_SystemInf.IsOptionCD());
  ResumeSwitchedOnSound(g_SystemInf, IsSoundRunning());
  if (CTaskController* controller = GetTaskController()) {
    const HRESULT h = controller->BroadcastMessage(TASK_MSG_SETTINGS, 0);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
  }
  VoicePlaybackFadeReloadSettings();
  // The save refuses to write in configuration mode; let it through.
  const bool configMode = IsConfigMode();
  if (configMode) ClearConfigMode();
  const HRESULT h = SaveSystemSettings();
  // Configuration mode is set again before the result is tested, so a failed save does not leave
  // it cleared.
  if (configMode) SetConfigMode();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  return true;
}
