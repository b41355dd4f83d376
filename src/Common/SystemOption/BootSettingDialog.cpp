/*
 * Runs the start-up dialog in which the player picks monitor, device type, screen mode, colour
 * depth and filter, and hands the result back in the caller's BootSettings. The message procedure
 * fills the lists from the enumerated devices and preselects the saved values, and each later
 * choice refills the lists that depend on it. The chosen values are held in members so that a
 * rebuilt list can look for its old value again. The OK button follows a check of the current
 * combination against the graphics system, and the caller's settings are written when OK passes
 * that check. With the dialog switched off in the system settings, OK is carried out during
 * initialisation and the dialog stays open if that fails.
 */
#include "Common/SystemOption/BootSettingDialog.h"

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/Utilitys/WinUtil.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Host.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Window.h"

using namespace plat::ui;

std::u16string DoNotShowNotice() {
  // The box's label without its key mark: "(&W)" at its end.
  std::u16string box = kDoNotShowLabel;
  // The last mark is searched for, so an earlier bracket in the label stays; a label without a
  // mark is used whole.
  if (const size_t mark = box.rfind(u"(&"); mark != std::u16string::npos) box.resize(mark);
  return plat::FormatString(
      u"「%s」オプションを有効にしました。\n\n再びこのダイアログを表示するようにするには\n「%s」→「%s」→「%s」\nにチェック"
      u"マークを付けてください。",
      box.c_str(), kSettingsDialogCaption, kOthersPageLabel, kShowBootDialogLabel);
}

// Each rectangle holds left, top, right and bottom edges, not a size: {92, 7, 293, 19} is 201
// units wide and 12 high.
DialogTemplate BootSettingDialogTemplate() {
  using namespace bootdlg;
  // The options made with this remain real controls, because the code below still enables, ticks
  // and reads them by id.
  constexpr u32 kOff = ctl::Hidden | ctl::Disabled;
  DialogTemplate d;
  d.resourceId = kBootDialogTemplate;
  d.caption = u"起動設定";
  d.du = {300, 260};
  d.font = {u"MS UI Gothic", 9};
  d.rows = {
      {-1, CtlKind::Static, u"モニター(&D) :", {7, 9, 90, 17}, 0},
      {kMonitor, CtlKind::Combo, u"", {92, 7, 293, 19}, ctl::TabStop | ctl::GroupStart},
      {-1, CtlKind::Static, u"デバイスタイプ(&T) :", {7, 25, 90, 33}, 0},
      {kDeviceType, CtlKind::Combo, u"", {92, 23, 200, 35}, ctl::TabStop | ctl::GroupStart},
      {-1, CtlKind::Static, u"画面モード(&S)", {7, 41, 90, 49}, 0},
      {kScreenMode, CtlKind::Combo, u"", {92, 39, 200, 51}, ctl::TabStop | ctl::GroupStart},
      {-1, CtlKind::Static, u"画像の色数(&C)", {7, 57, 90, 65}, 0},
      {kColourDepth, CtlKind::Combo, u"", {92, 55, 200, 67}, ctl::TabStop | ctl::GroupStart},
      {-1, CtlKind::Static, u"画像のフィルタリング(&X)", {7, 73, 90, 81}, 0},
      {kFilter, CtlKind::Combo, u"", {92, 71, 200, 83}, ctl::TabStop | ctl::GroupStart},
      {kAntialiasLabel, CtlKind::Static, u"アンチエイリアス(&A)", {7, 89, 90, 97}, ctl::Hidden},
      {kAntialias, CtlKind::Combo, u"", {92, 87, 200, 99}, kOff | ctl::TabStop | ctl::GroupStart},
      {kHardwareTnL, CtlKind::Check, u"HardwareT&&L(&L)", {7, 103, 100, 113}, kOff | ctl::TabStop | ctl::GroupStart},
      {kMipmap, CtlKind::Check, u"ミップマップ(&M)", {105, 103, 198, 113}, kOff | ctl::TabStop},
      {kPixelShader, CtlKind::Check, u"ピクセルシェーダ(&P)", {7, 115, 100, 125}, kOff | ctl::TabStop},
      {kVertexShader, CtlKind::Check, u"バーテックスシェーダ(&V)", {105, 115, 198, 125}, kOff | ctl::TabStop},
      {kVSync, CtlKind::Check, u"垂直同期(&Y)", {200, 103, 293, 113}, kOff | ctl::TabStop},
      // Below the lists, over the rows of the hidden options: the switch,
      // then a description box tall enough for the longest text a shown
      // control has (the filtering's, eleven lines).
      {kDoNotShow, CtlKind::Check, kDoNotShowLabel, {7, 91, 198, 101}, ctl::TabStop | ctl::GroupStart},
      {kIgnoreCaps, CtlKind::Check, u"デバイス能力を無視(&N)", {200, 91, 293, 101}, ctl::Hidden | ctl::TabStop},
      {-1, CtlKind::GroupBox, u"説明", {7, 106, 293, 232}, 0},
      {kDescription, CtlKind::Static, u"", {13, 116, 287, 228}, 0},
      {kSettings, CtlKind::Button, u"環境設定(&E)", {7, 239, 77, 253}, ctl::TabStop | ctl::GroupStart},
      {kHelp, CtlKind::Button, u"ヘルプ(&H)", {81, 239, 131, 253}, kOff},
      {answer::Ok, CtlKind::Button, u"ゲームを起動", {153, 239, 223, 253}, ctl::Default | ctl::TabStop},
      {answer::Cancel, CtlKind::Button, u"終了する", {227, 239, 293, 253}, ctl::TabStop},
  };
  return d;
}

// ---- the dialog ----

namespace {

using namespace bootdlg;

// These are stored as the data of the device type list, saved in the settings and cast to
// plat::gfx::DeviceType for the device check, so they must agree with that enumeration.
constexpr u32 kHal = 1, kRef = 2;
// Stands as the single entry, with data 0, in a list that has nothing to offer.
constexpr const char16_t* kNotSelectable = u"選択不可";

struct Description {
  int id;
  const char16_t* text;
};
// The entry with id -1 ends the search in DescriptionOf and must stay last. Hooked controls
// without an entry here, such as kHelp, show an empty box.
const Description kDescriptions[] = {
    {kMonitor,
     u"使用するモニターと３Ｄデバイスを設定します。\n\nフルスクリーン表示する際は、ここで指定したモニターにフルスクリー"
     u"ン表示されることになります。\n環境によっては指定したモニター以外にウィンドウを移動させると描画が遅くなることがあ"
     u"ります。"},
    {kDeviceType,
     u"デバイスの基本動作タイプを設定します。\n\n『HAL』\nハードウェア（３Ｄデバイス）を使用して描画します。高速に描画"
     u"できます。\n\n『REF』\nソフトウェア（ＣＰＵ）を使用して描画します。非常に低速に動作します。"},
    {kScreenMode, u"ゲーム画面の表示方法を設定します。\n\n\n"},
    {kColourDepth,
     u"画像（テクスチャ）の色数を設定します。\n\nbit 数が多いほど画像が綺麗に表示されますが、その分ビデオメモリを多く消"
     u"費します。"},
    {kFilter,
     u"拡大や縮小した画像（テクスチャ）を滑らかに表示する方法を設定します。\n\n『なし』\n拡大した画像がモザイク状に表示"
     u"されますが、最も高速に描画できます。\n\n『バイリニア』\n標準的な方法です。\n\n『異方性』\nバイリニアよりも詳細な"
     u"処理を行います。倍率が大きいほど精度が高くなりますが、その分処理が重くなります。"},
    {kAntialias,
     u"３Ｄオブジェクトのポリゴンの境界線を滑らかに表示する度合いを設定します。\n\n倍率が上がるほどより滑らかに表示され"
     u"ますが、その分処理が重くなります。\nまた、通常よりビデオメモリを多く消費します。\n\n正常に描画できない場合は「な"
     u"し」に設定してください。"},
    {kHardwareTnL,
     u"３Ｄデバイスを使用して頂点処理と光源処理を行うようにします。\n\nこの機能を使用すると３Ｄオブジェクトの表示が高速化"
     u"します。\n正常に描画されない場合はチェックマークを外してください。\n\n３Ｄデバイスを使用しない場合はＣＰＵを使用"
     u"して処理を行います。"},
    {kPixelShader, u"ピクセルシェーダを使用します。\n\n正常に描画できない場合はこのチェックをはずしてください。"},
    {kVertexShader, u"バーテックスシェーダを使用します。\n\n正常に描画できない場合はこのチェックをはずしてください。"},
    {kMipmap,
     u"ミップマップを使用します。\n\nこの機能を使用すると、縮小した画像（テクスチャ）が滑らかに表示されます。\n\nこの機"
     u"能を使用するとより多くのビデオメモリが必要になります。\n正常に描画できない場合はこのチェックをはずしてください。"},
    {kVSync,
     u"モニターのリフレッシュレートに従って描画します。\n\nちらつきが抑えられますが、フレームレートがモニターのリフレッ"
     u"シュレートに依存することになります。"},
    {kDoNotShow, u"次回の起動時から、起動設定を表示せずに同じ設定でゲームを起動するようにします。"},
    {answer::Ok, u"ゲームを始めます。"},
    {answer::Cancel, u"『ランタンウェイク』を終了します。"},
    {kSettings, u"環境設定を表示します。\n\n環境設定はゲームの動作に関する詳細な設定が行えます。"},
    {-1, u""},
};

// The controls watched for the pointer. The array size also sets the number of CBSItem objects,
// and each position pairs with the item of the same index.
const int kHookedIds[] = {kMonitor,    kDeviceType,   kScreenMode, kColourDepth, kFilter,   kAntialias,
                          kHardwareTnL, kPixelShader, kVertexShader, kMipmap,     kVSync,    kIgnoreCaps,
                          kDoNotShow,   answer::Ok,   answer::Cancel, kSettings,   kHelp};
constexpr size_t kHookedCount = sizeof(kHookedIds) / sizeof(kHookedIds[0]);

// Gives nullptr for an id without an entry, which the caller turns into an empty text.
const char16_t* DescriptionOf(int id) {
  for (const Description* d = kDescriptions; d->id != -1; ++d)
    if (d->id == id) return d->text;
  return nullptr;
}

}  // namespace

class CBootSettingDialog;

// A control of the start-up dialog that shows its description while the
// pointer is over it; the control's own behaviour still runs.
class CBSItem : public CSubClassDialogItem {
 public:
  void SetOwner(CBootSettingDialog* owner) { owner_ = owner; }

 protected:
  bool OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t* result) override;

 private:
  // Not owned; while it is null the pointer messages are ignored.
  CBootSettingDialog* owner_ = nullptr;
};

// Holds the state of one run of the dialog. The owner window, graphics system, settings, device
// list and centre output are borrowed from the caller and must outlive it.
class CBootSettingDialog {
 public:
  CBootSettingDialog(plat::Window* owner, plat::gfx::System* d3d, BootSettings* boot, CDeviceInfoList* devices,
                     i32* centreOut)
      : owner_(owner), d3d_(d3d), boot_(boot), devices_(devices), centreOut_(centreOut) {
    for (CBSItem& item : items_) item.SetOwner(this);
  }

  intptr_t Proc(Dialog& dialog, const Msg& msg);
  void OnPointerOver(int id);
  void OnPointerLeft();

  // Called by nothing: the source's spare handlers.
  void OnIdle() {}
  int OnCtlColor() const { return 0; }
  int OnContextMenu() const { return 0; }

 private:
  bool OnInit(Dialog& dialog);
  void OnCommand(Dialog& dialog, int id, int code);
  void OnOk(Dialog& dialog);
  void OnTimer(Dialog& dialog);
  bool FillMonitors(Dialog& dialog);
  bool SelectSaved(Dialog& dialog);
  CDeviceInfo* Current() { return devices_->GetAt(adapter_); }
  intptr_t Choose(Control& c, intptr_t wanted);
  void FillDeviceType(Dialog& dialog);
  void RefreshHiddenOptions(Dialog& dialog);
  void FillScreenMode(Dialog& dialog);
  bool FillColourDepth(Dialog& dialog);
  void FillFilter(Dialog& dialog);
  bool FillAntialias(Dialog& dialog);
  // The lists from the device type (or the screen mode) down, each keeping its value where still offered.
  void RefillBelow(Dialog& dialog, bool fromDeviceType);
  CDeviceModeInfo* CurrentMode();
  void ReadControls(Dialog& dialog, BootSettings* out);
  bool ValidateMode(Dialog& dialog);
  void UpdateOkButton(Dialog& dialog) { dialog.Item(answer::Ok).Enable(ValidateMode(dialog)); }
  // False during initialisation, so the OK carried out there shows no notice.
  bool IsShownNow(const Dialog& dialog) const { return !initialising_ && dialog.Visible(); }
  int Box(Dialog* owner, const char16_t* text, const char16_t* caption, u32 type);

  plat::Window* owner_;
  plat::gfx::System* d3d_;
  BootSettings* boot_;
  CDeviceInfoList* devices_;
  // Either null or room for two values: the x and then the y of the dialog's centre.
  i32* centreOut_;
  // Set in OnInit and cleared on Destroy; the pointer handlers do nothing while it is null.
  Dialog* window_ = nullptr;
  // An index into devices_, not the adapter ordinal that BootSettings stores.
  u32 adapter_ = 0;
  // The values last chosen, kept as list data rather than list positions because the positions
  // change with every refill. A screen format of 0 means window mode.
  u32 deviceType_ = 0, screenFormat_ = 0, textureFormat_ = 0, filter_ = 1, fsaa_ = 0;
  // The id whose description was last asked for, -1 for none.
  int described_ = -1;
  // The id of the running clear timer, 0 when none runs.
  int clearTimer_ = 0;
  // Whether the dialog was switched on in the system settings when it opened; OnOk may change that
  // setting later.
  bool shownOnOpen_ = false;
  bool initialising_ = false;
  // Cleared when a saved value is no longer on offer; it selects the trace text in SelectSaved.
  bool sameSettings_ = true;
  CBSItem items_[kHookedCount];
};

bool CBSItem::OnMessage(plat::ui::Control& control, const plat::ui::Msg& msg, intptr_t*) {
  if (!owner_) return false;
  if (msg.kind == MsgKind::MouseMove) owner_->OnPointerOver(control.Id());
  // Leaving a control puts the pointer over the dialog itself.
  else if (msg.kind == MsgKind::MouseLeave) owner_->OnPointerLeft();
  return false;
}

// Without a window yet the current host is asked, and without any host the answer comes from
// UnattendedAnswer.
int CBootSettingDialog::Box(Dialog* owner, const char16_t* text, const char16_t* caption, u32 type) {
  Host* host = window_ ? window_->GetHost() : CurrentHost();
  return host ? host->ShowMessageBox(owner, text, caption, type) : UnattendedAnswer(type);
}

void CBootSettingDialog::OnPointerOver(int id) {
  if (!window_) return;
  // A pending clear is cancelled before the id is compared, so returning to the same control keeps
  // its text and moving to a neighbour does not blank the new one.
  if (clearTimer_) {
    window_->KillTimer(clearTimer_);
    clearTimer_ = 0;
  }
  // Move messages keep coming while the pointer stays over one control; the text is set just once
  // for them.
  if (id == described_) return;
  described_ = id;
  const char16_t* text = DescriptionOf(id);
  const bool shown = text && window_->Item(id).Visible();
  window_->Item(kDescription).SetText(shown ? text : u"");
}

// The text is cleared by a timer instead of at once, so it does not flicker while the pointer
// crosses the gap between two controls. A timer already running is not restarted.
void CBootSettingDialog::OnPointerLeft() {
  if (!window_ || described_ == -1 || clearTimer_) return;
  window_->SetTimer(kDescriptionClearTimer, kDescriptionClearMs);
  clearTimer_ = kDescriptionClearTimer;
}

void CBootSettingDialog::OnTimer(Dialog& dialog) {
  // Resetting the id lets the same control show its text again when the pointer comes back.
  described_ = -1;
  dialog.Item(kDescription).SetText(u"");
  dialog.KillTimer(kDescriptionClearTimer);
  clearTimer_ = 0;
}

// Selects the entry whose data equals the wanted value and returns the data really selected, which
// callers store back. If REF (2) is wanted but just HAL (1) is listed, entry 0 is selected and 1
// is returned. An empty list gets no selection and returns 0.
intptr_t CBootSettingDialog::Choose(Control& c, intptr_t wanted) {
  ComboPart& combo = c.Combo();
  int at = -1;
  for (int i = 0; i < combo.Count(); ++i)
    if (combo.Data(i) == wanted) {
      at = i;
      break;
    }
  if (at < 0) {
    at = 0;
    // Falling back to the first entry means the saved settings could not be kept.
    sameSettings_ = false;
  }
  combo.Select(combo.Count() > 0 ? at : -1);
  return combo.Count() > 0 ? combo.Data(at) : 0;
}

// Entries are added in the order of devices_, one for each device, so a list position can be used
// directly as an index into it. A failed identifier query ends the filling and with it the
// initialisation.
bool CBootSettingDialog::FillMonitors(Dialog& dialog) {
  ComboPart& combo = dialog.Item(kMonitor).Combo();
  combo.Clear();
  for (u32 i = 0; i < devices_->GetCount(); ++i) {
    const CDeviceInfo* entry = devices_->GetAt(i);
    plat::gfx::AdapterIdentifier id;
    const HRESULT h = d3d_->GetAdapterIdentifier(entry->GetAdapterOrdinal(), 0, &id);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
    // The description is a fixed-size byte array; the forced terminator keeps the conversion
    // inside it.
    id.description[sizeof id.description - 1] = 0;
    std::u16string text = plat::FormatString(u"[モニター%u] %s", i + 1, SjisToWide(id.description).c_str());
    if (text.size() > 611) text.resize(611);
    combo.Add(text, static_cast<intptr_t>(i));
  }
  // A provisional choice; SelectSaved replaces it with the saved adapter.
  combo.Select(0);
  return true;
}

void CBootSettingDialog::FillDeviceType(Dialog& dialog) {
  Control& c = dialog.Item(kDeviceType);
  c.Combo().Clear();
  if (CDeviceInfo* e = Current()) {
    if (e->IsHalUsable()) c.Combo().Add(u"HAL", kHal);
    if (e->IsRefUsable()) c.Combo().Add(u"REF", kRef);
  }
  // The member must hold the type really selected before the options are refreshed, since their
  // support is asked for that type.
  deviceType_ = static_cast<u32>(Choose(c, deviceType_));
  RefreshHiddenOptions(dialog);
}

// Enables the options the current device supports for the chosen type. The others are also
// unticked, so that ReadControls reports them as off; an option that becomes available again is
// enabled but not ticked again.
void CBootSettingDialog::RefreshHiddenOptions(Dialog& dialog) {
  CDeviceInfo* e = Current();
  auto set = [&dialog](int id, bool qualifies) {
    Control& c = dialog.Item(id);
    c.Enable(qualifies);
    if (!qualifies) c.SetChecked(false);
  };
  set(kHardwareTnL, e && deviceType_ == kHal && e->HasHardwareTnL());
  set(kPixelShader, e && e->IsPixelShaderOk(deviceType_));
  set(kVertexShader, e && e->IsVertexShaderOk(deviceType_));
  set(kMipmap, e && e->IsMipmapOk(deviceType_));
}

// The data of an entry is the display format for full screen and 0 for the window, which is left
// out when the settings demand full screen. Modes that are not full-screen ones are skipped.
void CBootSettingDialog::FillScreenMode(Dialog& dialog) {
  Control& c = dialog.Item(kScreenMode);
  c.Combo().Clear();
  if (!boot_->fullScreenOnly) c.Combo().Add(u"ウィンドウ", 0);
  if (CDeviceInfo* e = Current()) {
    for (u32 i = 0; i < e->GetModeCount(deviceType_); ++i) {
      const CDeviceModeInfo* m = e->GetModeAt(deviceType_, i);
      if (m && m->IsFullScreen())
        c.Combo().Add(plat::FormatString(u"フルスクリーン %s", FormatBitDepthName(m->GetFormat())), m->GetFormat());
    }
  }
  screenFormat_ = static_cast<u32>(Choose(c, screenFormat_));
}

// Finds the mode record behind the current device type and screen format. Window mode has no
// format of its own, so the desktop's format is looked up instead. Gives nullptr without a device
// or a matching mode.
CDeviceModeInfo* CBootSettingDialog::CurrentMode() {
  CDeviceInfo* e = Current();
  if (!e) return nullptr;
  const bool fullScreen = screenFormat_ != 0;
  const i32 at = e->FindMode(deviceType_, fullScreen ? screenFormat_ : e->GetDesktopFormat(), fullScreen);
  return at < 0 ? nullptr : e->GetModeAt(deviceType_, static_cast<u32>(at));
}

bool CBootSettingDialog::FillColourDepth(Dialog& dialog) {
  Control& c = dialog.Item(kColourDepth);
  c.Combo().Clear();
  CDeviceModeInfo* mode = CurrentMode();
  // The list stays empty here, so ReadControls reads texture format 0 and the OK button is
  // disabled.
  if (!mode) {
    TraceLog(LW_HERE, kTraceError, u"error");
    c.Enable(false);
    return false;
  }
  for (u32 i = 0; i < mode->GetTextureFormatCount(); ++i)
    c.Combo().Add(FormatBitDepthName(mode->GetTextureFormatAt(i)), mode->GetTextureFormatAt(i));
  // Has to be decided before the placeholder is added, because after that the list is not empty
  // any more.
  c.Enable(c.Combo().Count() > 0);
  if (c.Combo().Count() == 0) c.Combo().Add(kNotSelectable, 0);
  textureFormat_ = static_cast<u32>(Choose(c, textureFormat_));
  return true;
}

void CBootSettingDialog::FillFilter(Dialog& dialog) {
  Control& c = dialog.Item(kFilter);
  c.Combo().Clear();
  // Filter numbers 0 to 6 are offered as far as the device supports them for the chosen type; HAL
  // and REF have separate tests.
  if (CDeviceInfo* e = Current())
    for (u32 i = 0; i <= 6; ++i)
      if (deviceType_ == kHal ? e->CanUseHalTextureFilter(i) : e->CanUseRefTextureFilter(i))
        c.Combo().Add(TextureFilterNameJ(i), i);
  c.Enable(c.Combo().Count() > 0);
  if (c.Combo().Count() == 0) c.Combo().Add(kNotSelectable, 0);
  filter_ = static_cast<u32>(Choose(c, filter_));
}

bool CBootSettingDialog::FillAntialias(Dialog& dialog) {
  Control& c = dialog.Item(kAntialias);
  c.Combo().Clear();
  CDeviceModeInfo* mode = CurrentMode();
  if (!mode) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (u32 i = 0; i < mode->GetMultisampleTypeCount(); ++i)
    c.Combo().Add(AntiAliasName(mode->GetMultisampleTypeAt(i)), mode->GetMultisampleTypeAt(i));
  // The placeholder's data of 0 becomes the antialias value.
  if (c.Combo().Count() == 0) {
    c.Enable(false);
    c.Combo().Add(kNotSelectable, 0);
  }
  fsaa_ = static_cast<u32>(Choose(c, fsaa_));
  return true;
}

// The order matters: the screen modes depend on the device type, and the colour and antialias
// lists on both through CurrentMode. Failures are not passed on, since the callers update the OK
// button afterwards and a missing colour format disables it.
void CBootSettingDialog::RefillBelow(Dialog& dialog, bool fromDeviceType) {
  if (fromDeviceType) FillDeviceType(dialog);
  FillScreenMode(dialog);
  FillColourDepth(dialog);
  FillFilter(dialog);
  FillAntialias(dialog);
}

bool CBootSettingDialog::SelectSaved(Dialog& dialog) {
  sameSettings_ = true;
  adapter_ = 0;
  bool found = false;
  // The settings store the adapter's ordinal, which is matched against the devices to get an
  // index. If the adapter is gone, the first device is used.
  for (u32 i = 0; i < devices_->GetCount(); ++i)
    if (devices_->GetAt(i)->GetAdapterOrdinal() == boot_->adapter) {
      adapter_ = i;
      found = true;
      break;
    }
  if (!found) sameSettings_ = false;
  dialog.Item(kMonitor).Combo().Select(static_cast<int>(adapter_));
  FillDeviceType(dialog);
  FillScreenMode(dialog);
  bool ok = FillColourDepth(dialog);
  FillFilter(dialog);
  // The call stands before the && so that the antialias list is filled even when the colour list
  // failed.
  ok = FillAntialias(dialog) && ok;
  // The ticks come after the device type was filled, because that step enables or disables these
  // options. A saved option the device no longer supports stays unticked.
  SetDlgCheck(&dialog, kHardwareTnL, boot_->hardwareTnL && dialog.Item(kHardwareTnL).Enabled());
  // Restored as saved, since RefreshHiddenOptions does not judge this option.
  SetDlgCheck(&dialog, kVSync, boot_->vsync);
  SetDlgCheck(&dialog, kPixelShader, boot_->pixelShader && dialog.Item(kPixelShader).Enabled());
  SetDlgCheck(&dialog, kVertexShader, boot_->vertexShader && dialog.Item(kVertexShader).Enabled());
  SetDlgCheck(&dialog, kMipmap, boot_->mipmap && dialog.Item(kMipmap).Enabled());
  TraceLog(LW_HERE, kTraceInfo, sameSettings_ ? u"前回と同じ設定を選択しました。\n" : u"新しい設定を選択しました。\n");
  return ok;
}

// Collects the state of the controls into out, which starts as a copy of the caller's settings so
// that fields without a control keep their values. An empty list or one without a selection counts
// as 0.
void CBootSettingDialog::ReadControls(Dialog& dialog, BootSettings* out) {
  auto data = [&dialog](int id) {
    const ComboPart& c = dialog.Item(id).Combo();
    return c.Selection() < 0 ? 0u : static_cast<u32>(c.Data(c.Selection()));
  };
  *out = *boot_;
  const int monitor = dialog.Item(kMonitor).Combo().Selection();
  CDeviceInfo* e = monitor < 0 ? nullptr : devices_->GetAt(static_cast<u32>(monitor));
  out->adapter = e ? e->GetAdapterOrdinal() : 0;
  out->deviceType = data(kDeviceType);
  out->screenFormat = data(kScreenMode);
  out->textureFormat = data(kColourDepth);
  out->textureFilter = data(kFilter);
  out->antialias = data(kAntialias);
  out->hardwareTnL = GetDlgCheck(&dialog, kHardwareTnL);
  out->vsync = GetDlgCheck(&dialog, kVSync);
  out->pixelShader = GetDlgCheck(&dialog, kPixelShader);
  out->vertexShader = GetDlgCheck(&dialog, kVertexShader);
  out->mipmap = GetDlgCheck(&dialog, kMipmap);
  out->extraWidth = e ? e->GetBestWidth() : 0;
  out->extraHeight = e ? e->GetBestHeight() : 0;
  // Uses the device type stored above, so it must come after it. Having no device also counts as
  // windowed only.
  out->windowedOnly = !e || !e->HasFullScreenMode(out->deviceType);
}

// Works on a local copy, so checking a combination leaves the caller's settings unchanged.
bool CBootSettingDialog::ValidateMode(Dialog& dialog) {
  BootSettings s;
  ReadControls(dialog, &s);
  // 0 comes from an empty list or from the placeholder entry, so there is no usable colour format.
  if (s.textureFormat == 0) return false;
  plat::gfx::Format display = s.screenFormat;
  // In window mode the check needs the format the monitor uses at present, which is asked from the
  // graphics system.
  if (display == 0) {
    plat::gfx::DisplayMode mode;
    const HRESULT h = d3d_->GetAdapterDisplayMode(s.adapter, &mode);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
    display = mode.format;
  }
  // A screen format of 0 makes the last argument true, which asks for a windowed device; otherwise
  // display and back buffer share the chosen format.
  return Succeeded(d3d_->CheckDeviceType(s.adapter, static_cast<plat::gfx::DeviceType>(s.deviceType), display,
                                         s.screenFormat, s.screenFormat == 0));
}

// Also runs from OnInit when the dialog is switched off. On failure it returns without ending the
// dialog, so the player can choose something else.
void CBootSettingDialog::OnOk(Dialog& dialog) {
  if (!ValidateMode(dialog)) {
    Box(&dialog, u"指定されたモードで起動することはできません。", u"", box::IconWarning);
    // A start that failed switches the dialog back on, so it appears next time too.
    g_SystemInf.SetShowBootDialog(true);
    return;
  }
  const int monitor = dialog.Item(kMonitor).Combo().Selection();
  if (monitor < 0 || !devices_->GetAt(static_cast<u32>(monitor))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // The point where the caller's settings are overwritten; cancelling before it leaves them as
  // they came.
  ReadControls(dialog, boot_);
  // Left 100 and width 301 give 100 + 302 / 2 = 251. The rectangle is read before End, while the
  // window still exists.
  if (centreOut_) {
    const Rect r = dialog.WindowRect();
    centreOut_[0] = r.left + (r.Width() + 1) / 2;  // the width rounded up to even, halved
    centreOut_[1] = r.top + (r.Height() + 1) / 2;
  }
  // Also once the switched-off dialog had to show itself: the player's tick then counts.
  if (shownOnOpen_ || IsShownNow(dialog)) {
    const bool ticked = GetDlgCheck(&dialog, kDoNotShow);
    // An automatic OK during initialisation does not show the notice.
    if (ticked && IsShownNow(dialog))
      Box(&dialog,
          DoNotShowNotice().c_str(),
          kMainWindowTitle, box::IconInformation);
    // The box says not to show the dialog, while the setting says to show it, hence the negation.
    g_SystemInf.SetShowBootDialog(!ticked);
  }
  dialog.End(answer::Ok);
}

bool CBootSettingDialog::OnInit(Dialog& dialog) {
  dialog.SetUserData(reinterpret_cast<intptr_t>(this));
  // Set before the items are attached, because their pointer handlers and Box go through it.
  window_ = &dialog;
  if (owner_) {
    const Rect r = owner_->WindowRect();
    CenterWindowInRect(&dialog, &r, false);
  }
  dialog.AppendSystemMenu(0, u"");
  dialog.AppendSystemMenu(kCentreMenuItem, u"メインモニターの中央に移動(&W)");
  // From here on the controls report the pointer to this object, so it must live as long as the
  // dialog.
  for (size_t i = 0; i < kHookedCount; ++i) items_[i].Attach(&dialog, kHookedIds[i]);
  // Passes the size and shader limits of the settings and the capability check below to the
  // enumeration.
  HRESULT h = devices_->Enumerate(d3d_, boot_->width, boot_->height, boot_->pixelShaderLimit,
                                  boot_->vertexShaderLimit, &CheckBootDeviceCaps, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  // A successful enumeration can still leave the list empty; the player is told why before the
  // dialog closes.
  if (devices_->GetCount() == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    Box(nullptr, u"利用可能な３Ｄデバイスが無いためゲームを起動することができません。\nアプリケーションを終了します。",
        kMainWindowTitle, box::SetForeground | box::IconWarning);
    return false;
  }
  // The saved values must be in the members before the lists are filled, because Choose searches
  // each list for them.
  deviceType_ = boot_->deviceType;
  screenFormat_ = boot_->screenFormat;
  textureFormat_ = boot_->textureFormat;
  fsaa_ = boot_->antialias;
  filter_ = boot_->textureFilter;
  if (!FillMonitors(dialog) || !SelectSaved(dialog)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  int major = 0, minor = 0, build = 0, revision = 0;
  GetProgramVersion(&major, &minor, &build, &revision);
  dialog.SetCaption(plat::FormatString(u"%s ver. %u.%u.%u.%u - 起動設定", kMainWindowTitle, major, minor, build,
                                       revision));
  dialog.Item(kDescription).SetText(u"");
  UpdateOkButton(dialog);
  // Read before OnOk, which may switch the setting on when the saved mode fails.
  shownOnOpen_ = g_SystemInf.IsShowBootDialog();
  // On success this ends the dialog without any input. On failure true is still returned below, so
  // the dialog remains for the player.
  if (!shownOnOpen_) OnOk(dialog);
  return true;
}

void CBootSettingDialog::OnCommand(Dialog& dialog, int id, int code) {
  if (code == cmd::SelChange) {
    const ComboPart& combo = dialog.Item(id).Combo();
    // No selection counts as value 0.
    const u32 value = combo.Selection() < 0 ? 0u : static_cast<u32>(combo.Data(combo.Selection()));
    switch (id) {
      case kMonitor:
        // The monitor is taken by position, since that equals the device index. Everything below
        // it depends on the device, so the refill starts at the device type.
        adapter_ = static_cast<u32>(combo.Selection() < 0 ? 0 : combo.Selection());
        RefillBelow(dialog, true);
        break;
      case kDeviceType:
        deviceType_ = value;
        RefillBelow(dialog, true);
        break;
      case kScreenMode:
        screenFormat_ = value;
        // The device type does not depend on the screen mode, so it is not refilled.
        RefillBelow(dialog, false);
        break;
      case kColourDepth:
        textureFormat_ = value;
        FillColourDepth(dialog);
        FillFilter(dialog);
        break;
      case kFilter:
        filter_ = value;
        FillFilter(dialog);
        break;
      default:
        // Other lists do not lead to a new check of the OK button.
        return;
    }
    UpdateOkButton(dialog);
    return;
  }
  if (code != cmd::Clicked) return;
  switch (id) {
    case answer::Ok:
      OnOk(dialog);
      break;
    case answer::Cancel:
      dialog.End(answer::Cancel);
      break;
    case kSettings:
      // Opens on top of this dialog, which stays open with its choices.
      RunSettingsDialogModal(&dialog, nullptr, nullptr, nullptr, true, true);
      break;
    default:
      break;
  }
}

intptr_t CBootSettingDialog::Proc(Dialog& dialog, const Msg& msg) {
  switch (msg.kind) {
    case MsgKind::Init:
      // The flag spans the whole of OnInit, including an automatic OK, so that IsShownNow answers
      // false there. A failed OnInit ends the dialog with the cancel answer.
      initialising_ = true;
      if (!OnInit(dialog)) dialog.End(answer::Cancel);
      initialising_ = false;
      return 1;
    case MsgKind::Command:
      OnCommand(dialog, msg.id, msg.code);
      return 1;
    case MsgKind::SysCommand:
      if (msg.id == kCentreMenuItem) {
        CenterWindowInWorkArea(&dialog, true);
        return 1;
      }
      // The context help command is reported as handled, so nothing further is done for it; other
      // system commands go on to their normal handling.
      return msg.id == syscmd::ContextHelp ? 1 : 0;
    case MsgKind::Timer:
      if (msg.id == kDescriptionClearTimer) OnTimer(dialog);
      return 1;
    case MsgKind::Destroy:
      // Pointer messages arriving after this find no window and are ignored.
      window_ = nullptr;
      return 0;
    default:
      return 0;
  }
}

// Tests the capabilities the game needs from a device. All tests run even after one has failed, so
// the trace lists everything that is missing.
bool CheckBootDeviceCaps(const plat::gfx::Caps* caps, u32) {
  if (!caps) return false;
  namespace gc = plat::gfx::caps;
  bool ok = true;
  // With decides false a gap is merely logged: one texture blend stage is reported but the device
  // still passes, while a stream stride of 64 rejects it.
  auto check = [&ok](bool pass, const char16_t* text, bool decides) {
    if (pass) return;
    TraceLog(LW_HERE, kTraceError, u"no support : %s", text);
    if (decides) ok = false;
  };
  check((caps->primitiveMiscCaps & gc::PrimitiveMiscBlendOp) != 0, u"D3DPMISCCAPS_BLENDOP", true);
  check(caps->maxTextureWidth >= 1024, u"MaxTextureWidth 1024", true);
  check(caps->maxTextureHeight >= 1024, u"MaxTextureHeight 1024", true);
  check(caps->maxStreams >= 1, u"MaxStreams 1", true);
  check(caps->maxStreamStride >= 128, u"MaxStreamStride 128", true);
  check(caps->numSimultaneousRTs >= 1, u"NumSimultaneousRTs 1", true);
  check(caps->maxTextureBlendStages >= 2, u"MaxTextureBlendStages 2", false);
  check((caps->devCaps2 & gc::Dev2CanStretchRectFromTextures) != 0, u"D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES",
        false);
  return ok;
}

// Needs an owner, a graphics system, settings and a current host; the device list and the centre
// output may be null.
bool ShowBootSettingDialogOnHost(plat::Window* owner, plat::gfx::System* d3d, BootSettings* settings,
                                 CDeviceInfoList* devices, i32* centreOut) {
  Host* host = CurrentHost();
  if (!owner || !d3d || !settings || !host) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Stands in when the caller passes no device list. It is declared before state, which keeps a
  // pointer to it, and so is destroyed after it.
  CDeviceInfoList own;
  CBootSettingDialog state(owner, d3d, settings, devices ? devices : &own, centreOut);
  // The handler refers to state on this stack frame, which is valid because the modal run returns
  // before the function does.
  const intptr_t result = host->RunModal(BootSettingDialogTemplate(),
                                         [&state](Dialog& d, const Msg& m) { return state.Proc(d, m); });
  // True for the OK answer alone; cancelling and a failed initialisation both give false.
  return result == answer::Ok;
}
