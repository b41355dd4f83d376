#include "Common/SystemOption/BootSettingDialog.h"

#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "platform/ui/Dialog.h"

using namespace plat::ui;

DialogTemplate BootSettingDialogTemplate() {
  using namespace bootdlg;
  constexpr u32 kOff = ctl::Hidden | ctl::Disabled;
  DialogTemplate d;
  d.resourceId = kBootDialogTemplate;
  d.caption = u"起動設定";
  d.du = {300, 243};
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
      {kDoNotShow, CtlKind::Check, u"次回から起動設定を表示しない(&W)", {7, 130, 198, 140}, ctl::TabStop | ctl::GroupStart},
      {kIgnoreCaps, CtlKind::Check, u"デバイス能力を無視(&N)", {200, 130, 293, 140}, ctl::Hidden | ctl::TabStop},
      {-1, CtlKind::GroupBox, u"説明", {7, 145, 293, 215}, 0},
      {kDescription, CtlKind::Static, u"", {13, 155, 287, 211}, 0},
      {kSettings, CtlKind::Button, u"環境設定(&E)", {7, 222, 77, 236}, ctl::TabStop | ctl::GroupStart},
      {kHelp, CtlKind::Button, u"ヘルプ(&H)", {81, 222, 131, 236}, kOff},
      {answer::Ok, CtlKind::Button, u"ゲームを起動", {153, 222, 223, 236}, ctl::Default | ctl::TabStop},
      {answer::Cancel, CtlKind::Button, u"終了する", {227, 222, 293, 236}, ctl::TabStop},
  };
  return d;
}
