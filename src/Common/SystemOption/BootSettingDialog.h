#pragma once
// The start-up settings dialog (template 205): before the graphics device
// exists the player picks the monitor, device type, window or full-screen
// mode, texture colour depth and filtering, and may open the settings
// dialog. Opening it enumerates the adapters into the program's device list,
// from which the device is later created. Switched off, it confirms the
// stored choice while it opens and is shown only when that choice can no
// longer be used.
#include "Common/BootSettings.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/ui/Template.h"

class CDeviceInfoList;
namespace plat {
class Window;
}
namespace plat::gfx {
class System;
}
namespace plat::ui {
class Dialog;
}

// Controls of template 205.
namespace bootdlg {
constexpr int kMonitor = 1286, kDeviceType = 1294, kScreenMode = 1287, kFilter = 1295, kColourDepth = 1288;
constexpr int kAntialias = 1293, kAntialiasLabel = 1308;
constexpr int kHardwareTnL = 1188, kMipmap = 1191, kPixelShader = 1189, kVertexShader = 1190, kVSync = 1291;
constexpr int kDoNotShow = 1292, kIgnoreCaps = 1290, kSettings = 1289, kHelp = 3, kDescription = 1307;
constexpr int kCentreMenuItem = 16;  // the title-bar menu's "メインモニターの中央に移動(&W)"
}  // namespace bootdlg

// The switch that turns the dialog off, as its box shows it.
inline constexpr const char16_t* kDoNotShowLabel = u"次回から起動設定を表示しない(&W)";
// What the dialog tells the player when the switch is ticked: the box, the
// settings dialog, its page and the check box that switch it on again, each
// named as it shows itself.
std::u16string DoNotShowNotice();

plat::ui::DialogTemplate BootSettingDialogTemplate();

// The capability check handed to the enumeration: traces every failing test;
// false when any of the first six fails.
bool CheckBootDeviceCaps(const plat::gfx::Caps* caps, u32 context);

// Runs the dialog on the current dialog host. True only when it ended with
// OK (also when it accepted the stored mode without showing itself). A null
// owner or Direct3D object is traced and answers false. With a null device
// list one of its own is used for the call; `centreOut` (optional, two ints)
// receives the dialog's centre on OK.
bool ShowBootSettingDialogOnHost(plat::Window* owner, plat::gfx::System* d3d, BootSettings* settings,
                                 CDeviceInfoList* devices, i32* centreOut);
