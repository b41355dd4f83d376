#pragma once
// The settings dialog's eight callbacks, which drive the working copy
// (context = the CSettingWork), and the application of new settings to the
// running program. Each callback answers true to let the dialog go on and
// traces "error" on a null context.
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "platform/ui/Dialog.h"

class C360Controller;

bool OnSettingInit(plat::ui::Dialog* dialog, intptr_t value, void* context);
bool OnSettingDestroy(plat::ui::Dialog* dialog, intptr_t value, void* context);  // value: SettingDestroyInfo*
bool OnSettingOk(plat::ui::Dialog* dialog, intptr_t value, void* context);
bool OnSettingCancel(plat::ui::Dialog* dialog, intptr_t value, void* context);
// What Cancel puts back after its question: the sound switches and volumes
// the dialog opened with (the sound page previews them in the record).
void PutBackOpeningSound(CSettingWork* work);
bool OnSettingReset(plat::ui::Dialog* dialog, intptr_t value, void* context);  // -1 all, else the page id
bool OnSettingPageChanged(plat::ui::Dialog* dialog, intptr_t value, void* context);  // SettingPageChangeInfo*
bool OnSettingPageLeave(plat::ui::Dialog* dialog, intptr_t value, void* context);
bool OnSettingHelp(plat::ui::Dialog* dialog, intptr_t value, void* context);

// What of the running program the settings reach that lives above this
// layer; the program binds it at start-up. Unbound parts are skipped.
struct SettingsProgramBinding {
  CDI* directInput = nullptr;          // the program's DirectInput (null: none running)
  CJoyStick* pads = nullptr;           // the program's kSettingPadSlots pad slots
  C360Controller* xinput = nullptr;    // the XInput reader the analog thresholds go to
  u32* wheelUnit = nullptr;            // the wheel delta that counts as one step
  HRESULT (*applyPadSettings)() = nullptr;
  void (*applyCursor)(u32 shape) = nullptr;  // the main window's class cursor
};
void SetSettingsProgramBinding(const SettingsProgramBinding& binding);
const SettingsProgramBinding& GetSettingsProgramBinding();

// Copies the given parts over the program's (record, key map, analog
// settings) and puts them into effect: input, cursor, pads, keep-awake,
// message 10 to every task, the voice ducking, and the system file.
bool ApplySettingsToSystem(const CSystemInf* record, const CKeyAssignInfo* keys, const CAnalogKeySettingPack* analog);
// Copies a record over the program's and re-applies the sound volumes (as
// the close after Cancel does). Nothing in the program calls it.
bool RestoreSettingsRecord(const CSystemInf* record);
// Starts the description-clear timer for a control as a page item does when
// the pointer leaves it. Nothing in the program calls it.
void StartDescriptionClear(CSettingWork* work, int controlId);

// The question boxes of OK, Cancel and the resets.
inline constexpr const char16_t* kAskCommit = u"設定を確定します。\nよろしいですか？";
inline constexpr const char16_t* kAskDiscard = u"設定の変更内容を破棄して設定を終了します。\nよろしいですか？";
inline constexpr const char16_t* kAskResetAll = u"全ての設定を初期状態に戻します。\nよろしいですか？";
inline constexpr const char16_t* kAskResetPage = u"現在のページの設定を初期状態に戻します。\nよろしいですか？";
