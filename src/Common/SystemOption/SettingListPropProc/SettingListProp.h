#pragma once
// The settings dialog (template 170): the page tree on the left, one page
// at a time on the right, the description box, OK, Cancel and the two
// resets. It runs modally (RunSettingsDialog: from the start-up dialog and
// the "setting" command line) or modeless over the game window
// (OpenSettingsDialogModeless: configuration mode, one program-wide
// instance). The dialog drives the working copy through eight callbacks.
#include <memory>

#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Lib/app/ListPropSheet.h"
#include "platform/ui/Dialog.h"

class CSystemInf;
class CKeyAssignInfo;
class CAnalogKeySettingPack;

// A callback: (dialog, value, context) -> true to go on.
using SettingCallback = bool (*)(plat::ui::Dialog* dialog, intptr_t value, void* context);

// The value of the destroy callback.
struct SettingDestroyInfo {
  int lastPage = -1;
  int result = 0;
};
// The value of the page-changed callback.
struct SettingPageChangeInfo {
  int pageId = -1;
  plat::ui::Dialog* page = nullptr;
  const ListPropSheetRecord* info = nullptr;
  const SettingPageRow* row = nullptr;
};

constexpr u32 kSettingOptionCloseOnly = 1;  // OK hidden, Cancel reads "閉じる" and commits
constexpr u32 kSettingPageRowWords = 11;

struct SettingListOptions {
  u32 flags = 0;
  int initialPage = -1;  // -1: the first row
  const SettingPageRow* table = nullptr;
  u32 rowSize = 0;  // bytes of one row; below 7 words is refused
  SettingCallback onInit = nullptr;
  SettingCallback onDestroy = nullptr;
  SettingCallback onOk = nullptr;
  SettingCallback onCancel = nullptr;
  SettingCallback onReset = nullptr;
  SettingCallback onPageChanged = nullptr;
  SettingCallback onPageLeave = nullptr;
  SettingCallback onHelp = nullptr;
  void* context = nullptr;
};

class CSettingListProp {
 public:
  CSettingListProp();
  virtual ~CSettingListProp();
  CSettingListProp(const CSettingListProp&) = delete;
  CSettingListProp& operator=(const CSettingListProp&) = delete;

  // Back to its state before a run: no window, empty sheet, callbacks that
  // answer true (help: false), no context.
  void Init();
  // Copies the options: a null table or a row below 7 words is refused.
  bool SetOptions(const SettingListOptions& options);
  const SettingListOptions& Options() const { return options_; }

  // The dialog procedure of template 170.
  intptr_t DialogProc(plat::ui::Dialog& dialog, const plat::ui::Msg& msg);

  plat::ui::Dialog* Window() const { return window_; }
  CListPropSheet& Sheet() { return sheet_; }
  bool IsActive() const { return active_; }
  bool IsModal() const { return modal_; }
  void SetModal(bool modal) { modal_ = modal; }
  // The window the dialog is centred on (null: the work area).
  void SetOwner(plat::ui::Window* owner) { owner_ = owner; }
  int Result() const { return result_; }
  void EnableWindow(bool enabled);
  // Ends the dialog as Cancel would, without asking (result 0).
  void Close();

  // The description box of the dialog.
  void ShowDescription(int controlId, const char16_t* text);  // marks the control, kills a pending clear
  void ClearDescription();                                    // the timer fired
  void StartClearTimer();                                     // when none is pending
  void KillClearTimer();
  bool IsClearPending() const { return clearTimer_ != 0; }
  int DescribedControl() const { return described_; }
  // The dialog's own description table (buttons and tree).
  static const SettingDescriptionRow* OwnDescriptions();

 private:
  void OnInitDialog(plat::ui::Dialog& dialog);
  intptr_t OnCommand(plat::ui::Dialog& dialog, int id);
  intptr_t OnSheetNotice(plat::ui::Dialog& dialog, const ListPropSheetNotice& notice);
  void OnDestroyDialog(plat::ui::Dialog& dialog);
  void EndDialog(plat::ui::Dialog& dialog, int result);
  void Reset(plat::ui::Dialog& dialog, int value);
  const SettingPageRow* FindRow(int pageId) const;
  void SetTitle(plat::ui::Dialog& dialog, const SettingPageRow* row);

  plat::ui::Dialog* window_ = nullptr;
  plat::ui::Window* owner_ = nullptr;
  CListPropSheet sheet_;
  SettingListOptions options_;
  bool active_ = false;
  bool modal_ = false;
  int result_ = 0;
  CSettingDialogLPItem items_[4];
  int described_ = -1;
  int clearTimer_ = 0;
};

// Builds the options of a run: the page list, the eight working-copy
// callbacks, the working copy as context.
SettingListOptions MakeSettingListOptions(CSettingWork* work, const std::vector<SettingPageRow>* table);

// The modal run: true when the dialog ended with OK. The record and the key
// map come together or not at all (null: the program's own).
bool RunSettingsDialogModal(plat::ui::Dialog* owner, CSystemInf* record, CKeyAssignInfo* keys,
                            CAnalogKeySettingPack* analog, bool soundNotRunning, bool applyOnClose);
// The modeless run on the program-wide instance; false when it cannot open.
bool OpenSettingsDialogModeless(plat::ui::Dialog* owner, CSystemInf* record, CKeyAssignInfo* keys,
                                bool soundNotRunning, bool applyOnClose);
bool IsSettingsDialogOpen();
plat::ui::Dialog* GetSettingsDialog();
// The program ends under the open modeless dialog (the player confirmed
// quitting): it closes at once as Cancel does, without Cancel's question,
// while the sound and the record it puts back still stand.
void DismissSettingsDialog();
// Nothing in the program calls these.
void CloseSettingsDialog();
bool GetSettingsDialogResult();
void EnableSettingsDialog(bool enabled);
bool IsSettingsDialogModal();

// The program-wide instance of the modeless run.
class CSettingLPDialog {
 public:
  CSettingLPDialog();
  virtual ~CSettingLPDialog();
  CSettingListProp prop;
  std::unique_ptr<CSettingWork> work;
  std::vector<SettingPageRow> table;
};
CSettingLPDialog& TheSettingLPDialog();
