#include "Game/Main/GameMain.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Common/DebugControl/DebugMenu.h"
#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/KeyAssignApply.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScreenHooks.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/SystemOption/SettingListPropProc/SettingCallbacks.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/EudcDatabase.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/IMEFook.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UIFTaskInput.h"
#include "Common/DirectGraphics/GraphicsTaskDevice.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WinUtil.h"
#include "Game/AdvPart/AdvEffectRecords.h"
#include "Game/Main/StartupTask.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/Dlgframe.h"
#include "Lib/app/File.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/MD5.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"
#include "Lib/dx/JoyStick.h"
#include "Lib/dx/Uxi.h"
#include "Lib/user/PadVibration.h"
#include "Lib/user/wag/Gaf004Utility.h"
#include "platform/base/Format.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/gfx/Image.h"
#include "platform/pads/SdlPads.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/ProcessMemory.h"
#include "platform/posix/SettingsStore.h"
#include "platform/posix/Random.h"
#include "platform/posix/Thread.h"
#include "platform/ui/DefaultHost.h"
#include "platform/ui/Host.h"
#include "platform/ui/OverlayHost.h"
#include "platform/ui/Screen.h"
#include "platform/window/Power.h"
#include "platform/window/Display.h"

#if LW_HAVE_SDL2
#include "platform/sdl/SdlPresenter.h"
#endif

namespace {

StartupState g_startup;
CDI g_directInput;
CJoyStick g_joysticks[kMaxJoysticks];
std::unique_ptr<GsUIF::CControlTaskInput> g_taskInput;
std::unique_ptr<CGraphicsTaskDevice> g_taskDevice;
plat::gfx::Ref<plat::gfx::System> g_d3dObject;
// Dialogs inside the game's window while it exists.
std::unique_ptr<plat::ui::Host> g_windowHost;

// A start-up failure the player is told of once, by the exit dialog that
// ends the run: the text goes under the error's own, with the code that
// stopped it (a box of its own before would be followed by a second, bare one).
void StartupFault(const SourcePos* where, u32 number, HRESULT code, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  char16_t text[kAppMessageBoxChars];
  plat::FormatV(text, kAppMessageBoxChars, format, ap);
  va_end(ap);
  TraceLog(where, kTraceError, u"%s", text);
  if (!SetFatalError(where, number, exitkind::HResult, static_cast<u32>(code))) SetFatalErrorAdvice(text);
}

// Every message box of start-up shows the game's title as caption.
int StartupBox(u32 type, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  char16_t text[kAppMessageBoxChars];
  plat::FormatV(text, kAppMessageBoxChars, format, ap);
  va_end(ap);
  // The box prints itself on the terminal.
  return AppMessageBox(nullptr, type, kMainWindowTitle, u"%s", text);
}

std::u16string WithSeparator(std::u16string folder) {
  for (char16_t& c : folder)
    if (c == u'\\') c = u'/';
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

std::u16string FromEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? plat::Utf8ToUtf16(v) : std::u16string();
}

// The debug overlay draws through the program's graphics object.
class GraphicsOverlay : public IDebugOverlayDevice {
 public:
  HRESULT BeginScene() override { return TheGraphics().BeginScene(); }
  void RestoreDefaultStates() override { TheGraphics().RestoreDefaultStates(); }
  void SetFullViewport() override { TheGraphics().SetFullViewport(); }
  void DrawDebugText(int x, int y, u32 colour, u32 shadow, const char16_t* text) override {
    TheGraphics().DrawDebugText(x, y, colour, shadow, text);
  }
  void EndScene() override { TheGraphics().EndScene(); }
} g_overlay;

void ScenarioFrameInputFromProgram(ScenarioFrameInput* out) {
  out->held = static_cast<u32>(g_InputPlus.HeldActions());
  out->pressed = static_cast<u32>(g_InputPlus.PressedActions());
  out->wheel = GetWheelNotches();
  out->wheelAdvancesText = g_SystemInf.IsWheelAdvancesText();
  out->skipStopOnClick = g_SystemInf.IsSkipStopOnClick();
  out->autoStopOnClick = g_SystemInf.IsAutoStopOnClick();
  out->modalActive = TaskIsModalActive();
}

u64 PlayTimeFromHeader() { return GetLocalSaveHeader().playTime; }

// The main window's background: its class's brush is the stock black one.
constexpr COLORREF kMainWindowBackground = 0x000000;

// The main window when the device's window is it (the device knows it by its
// native handle, or headless by the window object itself).
plat::Window* MainWindowOfDevice(plat::gfx::WindowRef ref) {
  plat::Window* w = g_startup.window.get();
  return w && ref && (ref == w || ref == w->NativeHandle()) ? w : nullptr;
}

// The graphics object places the main window for each screen mode through
// this: the styles it was given become the window's frame and stacking.
void PlaceMainWindow(plat::gfx::WindowRef ref, u32 mode, const WindowStyle& style, i32 x, i32 y, u32 width,
                     u32 height, bool show) {
  plat::Window* w = MainWindowOfDevice(ref);
  if (!w) return;
  plat::WindowPlacement p;
  p.fullScreen = mode == 1;
  p.caption = (style.style & kWsCaption) == kWsCaption;
  p.topmost = (style.exStyle & kWsExTopmost) != 0;
  p.topLeft = {x, y};
  p.client = {static_cast<i32>(width), static_cast<i32>(height)};
  p.show = show;
  w->Place(p);
}

// The colour the device clears to when it is made and around each reset; a
// window that is not the main one has none to give.
bool MainWindowBackground(plat::gfx::WindowRef ref, COLORREF* color) {
  plat::Window* w = MainWindowOfDevice(ref);
  if (!w || !color) return false;
  *color = w->BackgroundColor();
  return true;
}

// The wait cursor over the main window while the screen mode changes.
void MainWindowWaitCursor(bool on) {
  if (g_startup.window) g_startup.window->ShowWaitCursor(on);
}

// The centre of a 1280x720 client in the primary work area.
void CentreStoredWindowPosition() {
  const Rect work = plat::GetDisplay().PrimaryWorkArea();
  const plat::SystemMetrics m = plat::GetDisplay().Metrics();
  const i32 x = (work.right - (1280 + 2 * m.dialogFrameX)) / 2;
  const i32 y = (work.bottom - (720 + 2 * m.dialogFrameY + m.captionHeight)) / 2;
  g_SystemInf.SetWindowPos(x, y);
}

// The adapter's identifier as the device list knows it; without the list
// (no start-up dialog ran) as the graphics object reports it.
void LogAdapterIdentifier(const CDeviceInfo* info, u32 adapter) {
  plat::gfx::AdapterIdentifier id;
  if (info) id = *info->GetAdapterIdentifier();
  else if (!g_startup.d3d || Failed(g_startup.d3d->GetAdapterIdentifier(adapter, 0, &id))) id = {};
  const u8* g = id.deviceIdentifier;
  const u32 data1 = static_cast<u32>(g[0]) | g[1] << 8 | g[2] << 16 | static_cast<u32>(g[3]) << 24;
  TraceLog(LW_HERE, kTraceInfo,
           u"AdapterIdentifier :\n  Driver=\"%s\"\n  Description=\"%s\"\n  DeviceName=\"%s\"\n  "
           u"DriverVersion=%u.%u.%u.%u\n  VendorId=0x%08x\n  DeviceId=0x%08x\n  SubSysId=0x%08x\n  Revision=0x%08x\n  "
           u"DeviceIdentifier={%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n  WHQLLevel=0x%08x\n",
           plat::Utf8ToUtf16(id.driver).c_str(), plat::Utf8ToUtf16(id.description).c_str(),
           plat::Utf8ToUtf16(id.deviceName).c_str(), id.driverVersionHigh >> 16, id.driverVersionHigh & 0xFFFF,
           id.driverVersionLow >> 16, id.driverVersionLow & 0xFFFF, id.vendorId, id.deviceId, id.subSysId, id.revision,
           data1, g[4] | g[5] << 8, g[6] | g[7] << 8, g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15], id.whqlLevel);
}

void DerivePadFlags() {
  g_startup.padDirectInput = g_SystemInf.GetPadType() == 1;
  g_startup.padXInput = g_SystemInf.GetPadType() == 2;
}

// Failure of a registry value: traced, named for the log, fatal error 2.
// The install file holds the key but not the value: it is cut or was
// edited, so the file is named as broken (a value that cannot be read for
// any other reason keeps its own code).
bool RegistryValueMissing(const SourcePos* where, u32 error, const char16_t* trace, const char16_t* box) {
  TraceLog(where, kTraceError, u"%s", trace);
  LogMessageBox(where, nullptr, mb::IconError, kMainWindowTitle, u"%s", box);
  Result failure = hr::FromWin32(error);
  if (error == win32err::FileNotFound) {
    const std::u16string file = plat::SettingsStorePath();
    failure = DataFailure(file, DataFaultKind::Broken, kHrBrokenData);
    SetFatalErrorAdvice(plat::FormatString(kBrokenInstallFileAdvice, file.c_str()));
  }
  SetFatalError(where, exiterr::NotInstalled, failure);
  return false;
}

}  // namespace

StartupState& Startup() { return g_startup; }

std::vector<plat::ui::MonitorInfo> MonitorsOfDisplay() {
  std::vector<plat::ui::MonitorInfo> out;
  plat::Display& d = plat::GetDisplay();
  for (u32 i = 0; i < d.MonitorCount(); ++i) {
    plat::MonitorInfo m;
    if (d.GetMonitor(i, &m)) out.push_back({m.bounds, m.work, m.primary});
  }
  return out;
}

bool IsMainThread() { return plat::CurrentThreadId() == g_startup.mainThread; }

StartOption ParseStartOption(const std::vector<std::u16string>& args) {
  if (args.empty()) return StartOption::None;
  if (args[0] == u"setting") return StartOption::Setting;
  if (args[0] == u"boot") return StartOption::Boot;
  return StartOption::None;
}

std::u16string DefaultDocumentsFolder() {
  std::u16string base = FromEnv("XDG_DATA_HOME");
  if (base.empty()) {
    const std::u16string home = FromEnv("HOME");
    if (home.empty()) return {};
    base = WithSeparator(home) + u".local/share";
  }
  return WithSeparator(base);
}

std::u16string DefaultLogPath(const std::u16string& exePath) {
  const size_t slash = exePath.find_last_of(u'/');
  const std::u16string folder = slash == std::u16string::npos ? u"./" : exePath.substr(0, slash + 1);
  if (access(plat::Utf16ToUtf8(folder).c_str(), W_OK) == 0) return folder + u"lanternwake.log";
  // A shared program folder: the user's own state folder keeps the log.
  std::u16string state = FromEnv("XDG_STATE_HOME");
  if (state.empty()) state = WithSeparator(FromEnv("HOME")) + u".local/state";
  const std::u16string dir = WithSeparator(state) + u"vendrasol/lanternwake/";
  plat::CreateDirectoryTree(dir);
  return dir + u"lanternwake.log";
}

u32 CursorTableIndex(u32 shape) { return shape > 4 ? 4 : shape; }

// ---- stage 1 ----

bool InitGame(const ProgramOptions& options, bool restarting) {
  if (!restarting && !AcquireSingleInstance(kInstanceName, kInstanceName, kMainWindowTitle)) {
    // The running copy's window cannot be brought forward from here: the
    // player is told instead, before any log or file is touched.
    g_startup.refusedSecondStart = true;
    AppMessageBox(nullptr, mb::IconInformation, kMainWindowTitle, u"%s", kAlreadyRunningText);
    return false;
  }
  TraceLogInit();
  g_startup.mainThread = plat::CurrentThreadId();
  plat::SetMainThreadId(g_startup.mainThread);
  LogProcessMemory(LW_HERE);
  bool boot = false;
  auto failureEnd = [&]() {
    ShowExitErrorDialog(GetMainWindow());
    if (GetMainWindow()) {
      OnMainWindowDestroy();
    } else {
      ReleaseScenarioVariableList();
      TermGaf004Utility();
    }
    return false;
  };
  if (!InitPathsAndLog(options)) {
    SetFatalError(LW_HERE, exiterr::General, exitkind::Plain, 0);
    return failureEnd();
  }
  LogProcessMemory(LW_HERE);
  switch (ParseStartOption(options.args)) {
    case StartOption::Setting:
      TraceLog(LW_HERE, kTraceInfo, u"command line option : setting");
      RunSettingsOnly();
      return failureEnd();
    case StartOption::Boot:
      TraceLog(LW_HERE, kTraceInfo, u"command line option : boot");
      boot = true;
      break;
    case StartOption::None:
      break;
  }
  LogProcessMemory(LW_HERE);
  Result h = InitApplication(restarting);
  LogProcessMemory(LW_HERE);
  if (h == hr::Cancelled) {
    TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    return failureEnd();
  }
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return failureEnd();
  }
  BootSettings settings;
  settings.fullScreenOnly = g_startup.fullScreenOnly;
  FillBootSettings(&g_SystemInf, &settings);
  const u32 adapterBefore = settings.adapter;
  if (!restarting) {
    if (boot) g_SystemInf.SetShowBootDialog(true);
    u32 out = 0;
    if (!ShowBootSettingDialog(nullptr, GetMainWindow(), g_startup.d3d, &settings, &TheDeviceInfoList(), &out))
      return failureEnd();
  }
  settings.width = 1280;
  settings.height = 720;
  TraceLog(LW_HERE, kTraceInfo,
           u"BootSetting :\n  Width=%u(%u)\n  Height=%u(%u)\n  PixelShaderLimit=%x\n  VertexShaderLimit=%x\n  "
           u"AdapterID=%x\n  DeviceType=%u - %s\n  ScreenFormat=%u - %s\n  TextureFormat=%u - %s\n  TextureFilter=%u - "
           u"%s\n  HardwareTnL=%s\n  VSync=%s\n  PixelShader=%s\n  VertexShader=%s\n  MipMap=%s\n",
           settings.width, settings.extraWidth, settings.height, settings.extraHeight, settings.pixelShaderLimit,
           settings.vertexShaderLimit, settings.adapter, settings.deviceType, DeviceTypeName(settings.deviceType),
           settings.screenFormat, FormatBitDepthName(settings.screenFormat), settings.textureFormat,
           FormatBitDepthName(settings.textureFormat), settings.textureFilter, TextureFilterName(settings.textureFilter),
           EnableDisableText(settings.hardwareTnL), EnableDisableText(settings.vsync),
           EnableDisableText(settings.pixelShader), EnableDisableText(settings.vertexShader),
           EnableDisableText(settings.mipmap));
  LogProcessMemory(LW_HERE);
  h = InitGraphicsAndTasks(&settings, settings.adapter != adapterBefore);
  LogProcessMemory(LW_HERE);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return failureEnd();
  }
  return true;
}

bool CheckExePath(const std::u16string& exePath) {
  const size_t slash = exePath.find_last_of(u'/');
  const size_t folderChars = slash == std::u16string::npos ? 0 : slash + 1;
  if (folderChars <= kMaxFolderChars) return true;
  StartupBox(mb::IconError, u"実行ファイルのパスが長すぎます。");
  return false;
}

void LogStartupInfo(const std::u16string& exePath) {
  TraceLog(LW_HERE, kTraceInfo, u"exe : \"%s\"", exePath.c_str());
  TraceLog(LW_HERE, kTraceInfo, u"\"%s\" boot.", kProductWord);
  TraceLog(LW_HERE, kTraceInfo, u"%s : release build", kProductWord);
  TraceLog(LW_HERE, kTraceInfo, u"ExeEdition:Package:NCD");
  const u32 v = g_startup.exeVersion;
  TraceLog(LW_HERE, kTraceInfo, u"exe ver. %u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  TraceLog(LW_HERE, kTraceInfo, u"Main Thread ID : 0x%x", g_startup.mainThread);
  std::u16string video;
  GetVideoSpecText(&video);
  TraceLog(LW_HERE, kTraceInfo, u"video spec.\n%s", video.c_str());
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  TraceLog(LW_HERE, kTraceInfo,
           u"pc spec.\n  active processor mask = 0x%08x \n  number of processer = %u \n  processer architecture = %u "
           u"\n  processer type = %u \n  processer level = 0x%08x \n  processer revision = 0x%08x \n",
           cpus >= 32 ? 0xFFFFFFFFu : (1u << cpus) - 1, static_cast<u32>(cpus), 9u, 8664u, 6u, 0u);
}

bool InitPathsAndLog(const ProgramOptions& options) {
  const std::u16string exePath = options.exePath.empty() ? plat::ExecutablePath() : options.exePath;
  const std::u16string logPath = options.logPath.empty() ? DefaultLogPath(exePath) : options.logPath;
  // Without the claim another copy may be writing the same log.
  if (SingleInstanceClaimed()) TraceLogCreate(logPath.c_str());
  if (!CheckExePath(exePath)) return false;
  g_startup.exeVersion = ReadFileVersion(exePath.c_str());
  if (g_startup.exeVersion == 0xFFFFFFFFu) {
    // The program's own file is gone from its path (deleted, or replaced
    // since this copy started): the player is told which file, not only
    // that something failed.
    TraceLog(LW_HERE, kTraceError, u"exe version not read : \"%s\"", exePath.c_str());
    const Result failure =
        plat::FileExists(exePath) ? Result(hr::Fail) : DataFailure(exePath, DataFaultKind::Missing, hr::FileNotFound);
    SetFatalError(LW_HERE, exiterr::General, failure);
    return false;
  }
  SetPackedProgramVersion(g_startup.exeVersion);
  LogStartupInfo(exePath);
  DetectCpuFeatures();
  if (!ReadRegistrySettings()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TraceLog(LW_HERE, kTraceError, u"read registry failed.");
    return false;
  }
  SetMultiUser(IsMultiUser());
  SetDataRoot(g_startup.dataFolder.c_str());
  SetVoiceFolder(g_startup.voiceFolder.c_str());
  const std::u16string documents =
      options.documentsFolder.empty() ? DefaultDocumentsFolder() : WithSeparator(options.documentsFolder);
  if (!BuildSaveFolderPath(documents)) return false;
  SetSystemFileFolder(g_startup.saveFolder);
  if (!CheckInstallAndSaveFolders()) return false;
  LogInstallInfo();
  return true;
}

bool ReadRegistrySettings() {
  RegKey key;
  const u32 opened = key.Open(kCurrentUserRoot, kInstallKey);
  if (opened != 0) {
    TraceLog(LW_HERE, kTraceError, u"Reg key read failed.");
    LogMessageBox(LW_HERE, nullptr, mb::IconError, kMainWindowTitle, u"レジストリをオープン出来ません。");
    // The install file is named with what ails it: missing, not a file (a
    // folder or a pipe at its place), or there without the game's key. A
    // file that is there and does not hold the key (empty, zeroed, not
    // settings at all, its key line edited, another program's key) is a
    // broken install file: it is the file the game was pointed at.
    const std::u16string file = plat::SettingsStorePath();
    HRESULT code = hr::FromWin32(opened);
    const DataFaultKind kind = ClassifyDataFile(file);
    const bool broken =
        opened == win32err::FileNotFound && (kind == DataFaultKind::Empty || kind == DataFaultKind::Broken);
    if (broken) code = kHrBrokenData;
    const Result failure =
        broken || kind != DataFaultKind::Broken ? DataFailure(file, kind, DataFaultCode(kind, code)) : Result(code);
    SetFatalError(LW_HERE, exiterr::NotInstalled, failure);
    SetFatalErrorAdvice(plat::FormatString(broken ? kBrokenInstallFileAdvice : kInstallFileAdvice, file.c_str()));
    return false;
  }
  struct Folder {
    const char16_t* name;
    std::u16string* into;
    const char16_t* trace;
    const char16_t* box;
  } folders[] = {
      {u"Install", &g_startup.installFolder, u"Reg \"Install\" read failed.", u"レジストリキー Install が見つかりません。"},
      {u"Data", &g_startup.dataFolder, u"Reg \"Data\" read failed.", u"レジストリキー Data が見つかりません。"},
      {u"Voice", &g_startup.voiceFolder, u"Reg \"Voice\" read failed.", u"レジストリキー Voice が見つかりません。"},
  };
  for (const Folder& f : folders) {
    char16_t text[260] = {};
    const u32 e = key.ReadString(f.name, text, sizeof text);
    if (e != 0) return RegistryValueMissing(LW_HERE, e, f.trace, f.box);
    *f.into = text;
  }
  if (u32 e = key.ReadDword(u"Patch", &g_startup.patch); e != 0)
    return RegistryValueMissing(LW_HERE, e, u"Reg \"Patch\" read failed.", u"レジストリキー Patch が壊見つかりません。");
  u32 soundOff = 0, multiUser = 1;
  if (u32 e = key.ReadDword(u"SoundOff", &soundOff); e != 0) {
    TraceLog(LW_HERE, kTraceWarning, u"キー %s 取得失敗 : hr=0x%08x", u"SoundOff", hr::FromWin32(e));
    TraceLog(LW_HERE, kTraceInfo, u"デフォルト値としてサウンドを使用するモードに設定します。");
    soundOff = 0;
  }
  if (u32 e = key.ReadDword(u"MultiUser", &multiUser); e != 0) {
    TraceLog(LW_HERE, kTraceWarning, u"キー %s 取得失敗 : hr=0x%08x", u"MultiUser", hr::FromWin32(e));
    TraceLog(LW_HERE, kTraceInfo, u"デフォルト値としてマルチユーザーモードに設定します。");
    multiUser = 1;
  }
  // Lengths are checked as given, before the separator is added.
  const struct {
    const std::u16string* folder;
    const char16_t* which;
  } lengths[] = {{&g_startup.installFolder, u"Install"}, {&g_startup.voiceFolder, u"Voice"}, {&g_startup.dataFolder, u"Data"}};
  for (const auto& l : lengths) {
    if (l.folder->size() > kMaxFolderChars) {
      StartupBox(mb::IconError, u"インストール先のパスが長すぎます。(%s)", l.which);
      SetFatalError(LW_HERE, exiterr::General, exitkind::Plain, 0);
      return false;
    }
  }
  g_startup.installFolder = WithSeparator(g_startup.installFolder);
  g_startup.dataFolder = WithSeparator(g_startup.dataFolder);
  g_startup.voiceFolder = WithSeparator(g_startup.voiceFolder);
  SetMultiUser(multiUser != 0);
  g_startup.soundEnabled = soundOff == 0;
  return true;
}

bool BuildSaveFolderPath(const std::u16string& documentsFolder) {
  std::u16string folder;
  if (IsMultiUser()) {
    if (documentsFolder.empty()) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    TraceLog(LW_HERE, kTraceInfo, u"マルチユーザー用セーブデータフォルダ基準：\"%s\"", documentsFolder.c_str());
    folder = WithSeparator(documentsFolder) + u"Vendrasol/ランタンウェイク/";
  } else {
    folder = g_startup.installFolder + u"SaveData/";
  }
  TraceLog(LW_HERE, kTraceInfo, u"セーブデータフォルダ：\"%s\"", folder.c_str());
  if (folder.size() > kMaxFolderChars) {
    StartupBox(mb::IconError, u"セーブフォルダのパスが長すぎます。");
    return false;
  }
  g_startup.saveFolder = folder;
  return true;
}

// A failure leaves its Win32 error as the last error, for the caller's message.
// With `told`, what went wrong is put there for the caller to tell, not shown.
bool CreateFolderTree(const std::u16string& path, std::u16string* told) {
  auto tell = [told](const char16_t* format, auto... args) {
    if (told) *told = plat::FormatString(format, args...);
    else AppMessageBox(nullptr, mb::IconError, kMainWindowTitle, format, args...);
  };
  std::u16string p = path.substr(0, 260);
  while (!p.empty() && p.back() == u'/') p.pop_back();
  std::vector<std::u16string> missing;
  for (;;) {
    const plat::FileAttributes a = plat::GetFileAttributes(p);
    if (a.exists) {
      if (!a.isDirectory) {
        tell(u"フォルダの作成に失敗しました。\nフォルダと同名のファイルが既に存在しています。\nファイルの名前を変更"
             u"するか、他のフォルダへ移動、または削除してください。\n\npath=\"%s\"",
             p.c_str());
        // The file stands where a folder must: the same fault as a file in
        // the save folder's own place, not a path that is not there.
        plat::SetLastError(win32err::AlreadyExists);
        return false;
      }
      break;
    }
    const size_t slash = p.find_last_of(u'/');
    if (slash == std::u16string::npos || slash == 0) {
      plat::SetLastError(win32err::PathNotFound);
      return false;
    }
    missing.push_back(p.substr(slash));
    p.resize(slash);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    p += *it;
    if (!plat::CreateDirectory(p) && plat::GetLastError() != win32err::AlreadyExists) {
      // The box's own calls may change the last error: it is kept for the caller.
      const u32 error = plat::GetLastError();
      tell(u"フォルダの作成に失敗しました。\n\ncode=%u\npath=\"%s\"", error, p.c_str());
      plat::SetLastError(error);
      return false;
    }
  }
  return true;
}

bool CheckInstallAndSaveFolders() {
  if (!plat::DirectoryExists(g_startup.installFolder)) {
    StartupFault(LW_HERE, exiterr::NotInstalled, hr::PathNotFound,
                 u"インストール先のフォルダ \"%s\" が存在していません。\n正しくインストールされていないか、構成が破壊されている"
                 u"可能性があります。\n",
                 g_startup.installFolder.c_str());
    return false;
  }
  const std::u16string save = g_startup.saveFolder.substr(0, g_startup.saveFolder.size() - 1);
  const plat::FileAttributes a = plat::GetFileAttributes(save);
  if (a.exists && a.isDirectory) {
    TraceLog(LW_HERE, kTraceInfo, u"セーブフォルダは存在。\n");
    return true;
  }
  if (a.exists) {
    StartupFault(LW_HERE, exiterr::General, hr::FromWin32(win32err::AlreadyExists),
                 u"セーブフォルダの作成に失敗しました。\nセーブフォルダと同名のファイルが既に存在しています。\nファイルの名前を"
                 u"変更するか、他のフォルダへ移動、または削除してください。\n\npath=\"%s\"",
                 save.c_str());
    return false;
  }
  TraceLog(LW_HERE, kTraceInfo, u"セーブフォルダを作成。\n");
  std::u16string told;
  if (CreateFolderTree(save, &told)) {
    TraceLog(LW_HERE, kTraceInfo, u"セーブフォルダ作成完了。\n");
    return true;
  }
  const HRESULT h = plat::HResultFromLastError();
  LogHResultError(LW_HERE, h);
  if (!told.empty()) told = u"\n\n" + told;
  StartupFault(LW_HERE, HResultToExitError(h, true), h, u"セーブフォルダの作成に失敗しました。\n\npath=\"%s\"\ncode=0x%08x%s",
               save.c_str(), h, told.c_str());
  return false;
}

void LogInstallInfo() {
  TraceLog(LW_HERE, kTraceInfo,
           u"マルチユーザー環境 : %s\r\nインストール先 : %s\r\nData データフォルダ : %s\r\nVoice データフォルダ: "
           u"%s\r\nセーブデータフォルダ: %s\r\n",
           IsMultiUser() ? u"有効" : u"無効", g_startup.installFolder.c_str(), g_startup.dataFolder.c_str(),
           g_startup.voiceFolder.c_str(), g_startup.saveFolder.c_str());
}

bool RunSettingsOnly() {
  if (Failed(LoadSystemSettings())) {
    AppMessageBox(nullptr, mb::IconInformation, kMainWindowTitle, u"システム設定が見つかりませんでした。\n新規に作成します。");
    TraceLog(LW_HERE, kTraceInfo, u"system setting is newly created.\n");
    ResetAllSystemSettings();
    CentreStoredWindowPosition();
  }
  RunSettingsDialog(nullptr, nullptr, nullptr, nullptr, true, true);
  const HRESULT h = SaveSystemSettings();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return true;
}

// ---- stage 2 ----

bool CheckDesktop() {
  // The window system's own desktop, read before the game's window exists
  // (the program's body may have opened it already, for the boxes before).
  g_startup.openedDisplay = &plat::GetDisplay() == &plat::DefaultDisplay();
  if (g_startup.openedDisplay && Failed(plat::OpenBackendDisplay(g_startup.backend))) {
    StartupBox(mb::IconError, u"モニタの情報を取得できませんでした。\n終了します");
    TraceLog(LW_HERE, kTraceInfo, u"CreateCompatibleDC failed.");
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // From here on the dialogs place themselves on the desktop's real monitors:
  // the start-up dialog, centred on the still hidden window and kept on the
  // virtual screen, would otherwise be kept inside a built-in 1280x720 one.
  // Headless runs keep that built-in screen until the game's window exists.
  if (g_startup.backend == plat::WindowBackend::Sdl) plat::ui::SetMonitorSource(&MonitorsOfDisplay);
  plat::Display& display = plat::GetDisplay();
  const u32 depth = display.Metrics().colorDepth;
  const Rect screen = display.VirtualScreen();
  TraceLog(LW_HERE, kTraceInfo, u"desktop resolution : %ux%u pixel %u bit colors", screen.Width(), screen.Height(), depth);
  g_startup.colorDepth = depth < 16 ? 16 : depth;
  bool ok = true;
  if (depth < 16) {
    g_startup.fullScreenOnly = true;
    g_SystemInf.SetWindowed(false);
    ok = StartupBox(mb::YesNo | mb::IconQuestion,
                    u"現在のカラーモードがハイカラー（16 bit）以上ではない為、ウィンドウモードが使用できません。\nフルスクリ"
                    u"ーンのみでゲームを実行しますか？") == mb::IdYes;
  } else if (screen.Width() < 1280 || screen.Height() < 720) {
    const char16_t* text =
        u"現在の画面解像度がウインドウモードで起動できるサイズを満たしていないため、\nウィンドウモードが使用できません。"
        u"\nフルスクリーンのみでゲームを実行しますか？";
    TraceLog(LW_HERE, kTraceInfo, u"%s", text);
    if (g_SystemInf.IsWindowed()) ok = StartupBox(mb::YesNo | mb::IconQuestion, u"%s", text) == mb::IdYes;
    if (ok) {
      g_startup.fullScreenOnly = true;
      g_SystemInf.SetWindowed(false);
    }
  }
  if (!ok) TraceLog(LW_HERE, kTraceInfo, u"ユーザーはフルスクリーン起動をキャンセルしました。");
  return ok;
}

int LoadCursors() {
  // The program's cursor is built in: the table always holds it.
  return 0;
}

namespace {

enum class GlobalSaveAtStart : u8 {
  Read,      // the global save read
  Restored,  // its backup was taken in its place
  MadeAnew,  // started anew
  Ended,     // the player ends the game, both files as they stand
};

// A global save that does not read is replaced by nothing before the player
// has answered: when the copy its last write kept reads, that copy is
// offered (what was read and unlocked after it is lost, and the box says
// so); else a new global save. "No" ends the game and changes no file. A
// file that reads but holds no global save is broken; anything else at its
// place (a folder, a pipe, a link to nothing or out of the save folder, a
// file the system may not read) is named with what stands there.
GlobalSaveAtStart AskOfBrokenGlobalSave(const std::u16string& file) {
  const bool backup = plat::FileExists(GlobalBackupPath()) && Succeeded(LoadGlobalBackup());
  const char16_t* question =
      backup ? u"ひとつ前に保存されたコピーを読み込みますか？\n"
               u"（それより後の既読や解放の記録は失われます。）\n\n「いいえ」を選択するとゲームを終了します。"
             : u"初期化しますか？\n\n「いいえ」を選択するとゲームを終了します。";
  const DataFaultKind kind = ClassifySaveFolderFile(file);
  const std::u16string what =
      kind == DataFaultKind::Broken || kind == DataFaultKind::Empty
          ? std::u16string(u"グローバルセーブが壊れています。\n")
          : plat::FormatString(u"グローバルセーブを読み込めませんでした。\n\n%s\n%s\n\n", file.c_str(),
                               SaveFolderFaultText(kind));
  if (StartupBox(mb::YesNo | mb::IconInformation, u"%s%s", what.c_str(), question) != mb::IdYes) {
    TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    return GlobalSaveAtStart::Ended;
  }
  if (!backup) return GlobalSaveAtStart::MadeAnew;
  TraceLog(LW_HERE, kTraceWarning, u"global save restored from its backup");
  return GlobalSaveAtStart::Restored;
}

}  // namespace

Result InitApplication(bool restarting) {
  TraceLog(LW_HERE, kTraceInfo, u"アプリケーション初期化開始...");
  TraceLog(LW_HERE, kTraceInfo, u"ＣＤ不要");
  if (!g_startup.voiceFolder.empty() && g_startup.voiceFolder[0] == u'?') {
    char16_t drive[4] = {};
    if (FindDriveByVolumeLabel(drive, u"LANTERNWAKE")) {
      g_startup.voiceFolder[0] = drive[0];
      SetVoiceFolder(g_startup.voiceFolder.c_str());
    } else if (StartupBox(mb::YesNo | mb::IconWarning,
                          u"音声の再生に製品ディスクが必要です。\n製品ディスクを使用せずに続行しますか？") != mb::IdYes) {
      StartupBox(mb::IconWarning, u"製品ディスクを挿入後、もう一度実行して下さい。\nゲームを終了します。");
      return hr::Cancelled;
    }
  }
  plat::SeedRandom(static_cast<u32>(std::time(nullptr)));
  if (!InitGaf004Utility()) return hr::Fail;
  SetScenarioEntryOpener(&OpenArchiveEntry);
  if (Result r = LoadScenarioVariableList(); Failed(r)) return r;
  HRESULT h;
  if (CGame* game = GetGameObject(); game && Failed(h = game->Initialize())) return h;
  InstallAdvEffectRecordCodecs();

  // The system file.
  const std::u16string systemFile = g_startup.saveFolder + u"lanternwakeSys.bin";
  bool fresh = !plat::FileExists(systemFile);
  if (!fresh && Failed(h = LoadSystemSettings())) {
    LogHResultError(LW_HERE, h);
    if (StartupBox(mb::YesNo | mb::IconInformation,
                   u"システム設定が壊れています。\n初期化しますか？\n\n「いいえ」を選択するとゲームを終了します。") != mb::IdYes) {
      TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
      return hr::Cancelled;
    }
    fresh = true;
  }
  if (fresh) {
    TraceLog(LW_HERE, kTraceInfo, u"システム設定を新規作成");
    ResetAllSystemSettings();
    if (Failed(h = SaveSystemSettings())) LogHResultError(LW_HERE, h);
  }
  g_startup.settingsCreatedNew = fresh;

  // The global save: made anew only when nothing stands at its place (a
  // first start); whatever stands there is read, and asked about when it
  // does not read.
  const std::u16string globalFile = g_startup.saveFolder + u"lanternwake000.bin";
  GlobalSaveAtStart global = ClassifySaveFolderFile(globalFile) == DataFaultKind::Missing ? GlobalSaveAtStart::MadeAnew
                                                                                           : GlobalSaveAtStart::Read;
  if (global == GlobalSaveAtStart::Read && Failed(h = LoadGlobalData())) {
    LogHResultError(LW_HERE, h);
    if ((global = AskOfBrokenGlobalSave(globalFile)) == GlobalSaveAtStart::Ended) return hr::Cancelled;
  }
  if (global == GlobalSaveAtStart::MadeAnew) {
    TraceLog(LW_HERE, kTraceInfo, u"グローバルセーブを新規作成");
    ResetGlobalData();
  }
  // Made anew or taken from the backup: written at once, in place of the
  // broken file the player answered for.
  if (global != GlobalSaveAtStart::Read && Failed(h = SaveGlobalData())) LogHResultError(LW_HERE, h);

  if (!CheckDesktop()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Cancelled;
  }
  RunConditions() |= runbit::kColourDepth;
  if (g_startup.fullScreenOnly) g_SystemInf.SetWindowed(false);
  DerivePadFlags();
  if (fresh) CentreStoredWindowPosition();
  g_InputPlus.SetClientSize(1280, 720);
  g_startup.wheelUnitsPerNotch = 120;
  g_startup.wheelRemainderMs = 1000;
  g_SystemInf.SetCursorShape(CursorTableIndex(g_SystemInf.GetCursorShape()));
  if (LoadCursors() == 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    StartupBox(mb::IconWarning, u"カーソルを読み込めませんでした。\n一部のカーソルは代替カーソルが使用されます。");
  }

  if (!restarting || !g_startup.window) {
    plat::WindowDesc desc;
    desc.title = kMainWindowTitle;
    desc.position = {g_SystemInf.GetWindowPosX(), g_SystemInf.GetWindowPosY()};
    desc.visible = false;
    desc.backgroundColor = kMainWindowBackground;
    if (Failed(plat::CreateMainWindow(g_startup.backend, desc, &g_startup.window))) return hr::Fail;
    OnMainWindowCreated();
  }
  SetMainWindow(g_startup.window.get());
  ApplyMainWindowCursor(g_SystemInf.GetCursorShape());
  DisableWindowIme(g_startup.window.get());
  RunConditions() |= runbit::kNotMinimised;
  InstallImeHook();
  plat::power::KeepDisplayAwake(g_SystemInf.IsOptionCD());
  TraceLog(LW_HERE, kTraceInfo, u"window was created.\n");

  if (Result r = LoadEudcDatabase(g_startup.dataFolder.c_str()); Failed(r)) return r;
  if (Result r = RegisterFontTable(g_startup.dataFolder.c_str()); Failed(r)) {
    LogResultError(LW_HERE, r);
    if (r.Code() != kHrWrongThread) return r;
    AppMessageBox(GetMainWindow(), mb::IconWarning, kMainWindowTitle,
                  u"フォントテーブルの構築に失敗しました。\n一部の文字は正常に表示できません。");
  }
  plat::gfx::SoftOptions soft;
  const Rect primary = plat::GetDisplay().PrimaryBounds();
  soft.desktopWidth = static_cast<u32>(primary.Width());
  soft.desktopHeight = static_cast<u32>(primary.Height());
#if LW_HAVE_SDL2
  if (g_startup.window->Backend() == plat::WindowBackend::Sdl)
    soft.presenter = [](plat::gfx::WindowRef w) { return plat::gfx::CreateSdlPresenter(w); };
#endif
  g_d3dObject = plat::gfx::CreateSoftSystem(soft);
  g_startup.d3d = g_d3dObject.Get();
  if (!g_startup.d3d) {
    SetFatalError(LW_HERE, exiterr::NoDirect3D, exitkind::Plain, 0);
    return hr::Fail;
  }
  if (Failed(h = LoadUxi(g_startup.installFolder.c_str()))) return h;
  return hr::Ok;
}

// ---- stage 3 ----

Result InitGraphicsAndTasks(const BootSettings* s, bool adapterChanged) {
  CGraphics& g = TheGraphics();
  plat::Window* window = g_startup.window.get();
  plat::gfx::WindowRef deviceWindow = window->NativeHandle() ? window->NativeHandle() : window;
  SetGraphicsWindowHooks(
      {.applyWindowMode = &PlaceMainWindow, .backgroundColor = &MainWindowBackground, .waitCursor = &MainWindowWaitCursor});
  g.SetWindowStyle(0, {s->windowedOnly ? 0x02CA0000u : 0x02CB0000u, 0});
  g.SetWindowStyle(1, {0x82000000u, kWsExTopmost});
  // Without a device the position is only stored: the windowed placement
  // puts the window there, still hidden.
  g.SetWindowPosition(g_SystemInf.GetWindowPosX(), g_SystemInf.GetWindowPosY());
  g.ApplyWindowMode(deviceWindow, 0, 1280, 720, false);
  if (adapterChanged) {
    plat::MonitorInfo m;
    if (plat::GetDisplay().GetMonitor(s->adapter, &m)) {
      const Rect r = window->WindowRect();
      const Point p{m.work.left + (m.work.Width() - r.Width()) / 2, m.work.top + (m.work.Height() - r.Height()) / 2};
      window->MoveTo(p);
      g_SystemInf.SetWindowPos(p.x, p.y);
    } else {
      LogHResultError(LW_HERE, hr::Fail);
    }
  }
  window->Show(true);
  // Shown and focused: the window is active from the first frame on.
  MainWindowActive() = window->IsActive();
  if (window->Backend() == plat::WindowBackend::Sdl) {
    g_windowHost = plat::ui::CreateDialogHost(window->NativeHandle());
    // Boxes in play stand over the game's last frame, not a blank window.
    if (auto* overlay = dynamic_cast<plat::ui::OverlayHost*>(g_windowHost.get()))
      overlay->SetBackgroundSource([] { return plat::gfx::ReadBackBuffer(TheGraphics().GetDevice()); });
    plat::ui::SetCurrentHost(g_windowHost.get());
  }
  plat::ui::SetMonitorSource(&MonitorsOfDisplay);

  DerivePadFlags();
  // The real pads come with a real window; headless runs have none unless a test installs fakes.
  if (window->Backend() == plat::WindowBackend::Sdl && !plat::pads::InstallSdlPads())
    TraceLog(LW_HERE, kTraceInfo, u"game pads : none available");
  HRESULT h = InitInputDevices();
  if (Failed(h)) return h;
  if (Failed(h = g_360Controller.StartPolling())) LogHResultError(LW_HERE, h);

  CDeviceInfo* info = TheDeviceInfoList().FindByAdapter(s->adapter);
  D3DFORMAT backFormat = s->screenFormat;
  const bool windowed = s->screenFormat == 0;
  if (windowed) {
    if (!info) {
      // The start-up dialog fills the list; without it the adapter's own answer stands.
      backFormat = plat::gfx::fmt::X8R8G8B8;
    } else if ((backFormat = info->GetDisplayFormat(s->deviceType)) == 0) {
      return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    }
  }
  // The dialog's screen format decides the mode; a desktop too small for
  // the window keeps the game in full screen whatever the format says.
  g_SystemInf.SetWindowed(windowed && !g_startup.fullScreenOnly);
  TraceLog(LW_HERE, kTraceInfo, u"BootMode : adapter=%u, type=%u, screen=%u, fsaa=%u, texture=%u, windowed-only=%s",
           s->adapter, s->deviceType, s->screenFormat, s->antialias, s->textureFormat, s->windowedOnly ? u"yes" : u"no");
  LogAdapterIdentifier(info, s->adapter);
  plat::gfx::PresentParams pp;
  pp.backBufferWidth = 1280;
  pp.backBufferHeight = 720;
  pp.backBufferFormat = s->screenFormat;
  pp.backBufferCount = 1;
  pp.windowed = g_SystemInf.IsWindowed();
  pp.enableAutoDepthStencil = true;
  pp.autoDepthStencilFormat = plat::gfx::fmt::D16;
  pp.flags = plat::gfx::present::FlagLockableBackBuffer;
  pp.presentationInterval = s->vsync ? plat::gfx::present::IntervalOne : plat::gfx::present::IntervalImmediate;
  // Mixed or software vertex processing, multithreaded.
  const u32 behaviour = s->hardwareTnL ? 0x80u | 0x4u : 0x20u | 0x4u;
  // Before the device exists these only record the screen mode and the
  // position the window may have been centred to; the device is made in
  // that mode and places the window for it.
  g.ChangeScreenMode(g_SystemInf.IsWindowed() ? 0 : 1, false);
  g.SetWindowPosition(g_SystemInf.GetWindowPosX(), g_SystemInf.GetWindowPosY());
  g.SetDeviceCallbacks(&OnDeviceLostAllTasks, &OnDeviceResetAllTasks, 0);
  // The full-screen size the dialog may give; none means the picture's own.
  const u32 fullWidth = s->extraWidth ? s->extraWidth : 1280, fullHeight = s->extraHeight ? s->extraHeight : 720;
  const auto type = s->deviceType == 2 ? plat::gfx::DeviceType::Ref : plat::gfx::DeviceType::Hal;
  h = g.CreateDevice(g_startup.d3d, s->adapter, type, deviceWindow, behaviour,
                     &pp, backFormat, backFormat, fullWidth, fullHeight, s->textureFormat, s->textureFilter,
                     s->mipmap != 0, s->antialias, s->windowedOnly != 0);
  if (Failed(h)) {
    SetFatalError(LW_HERE, h == static_cast<HRESULT>(0x8876086Au) ? exiterr::ModeNotSupported : exiterr::DeviceCreateFailed,
                  exitkind::HResult, static_cast<u32>(h));
    return h;
  }
  char16_t textureMemory[32];
  const u32 available = g.GetDevice()->GetAvailableTextureMem();
  FormatByteSize(textureMemory, available);
  TraceLog(LW_HERE, kTraceInfo, u"AvailableTextureMem : %sB ( %u byte )", textureMemory, available);
  TraceLog(LW_HERE, kTraceInfo, u"SetDialogBoxMode : hr=0x%08x\n", g.GetDevice()->SetDialogBoxMode(true));
  StoreBootSettings(&g_SystemInf, *s);
  if (!GsUIF::g_UIFControl.Initialize()) return hr::Fail;
  if (Result r; g_ThreadWorker.Start(nullptr, plat::appmsg::kJobDone, &r) != twr::kOk) return r;
  auto* controller = new (std::nothrow) CTaskController();
  if (!controller) return hr::OutOfMemory;
  SetTaskController(controller);
  g_taskInput = std::make_unique<GsUIF::CControlTaskInput>(&GsUIF::g_UIFControl, &g_InputPlus, &IsCursorMoving);
  g_taskDevice = std::make_unique<CGraphicsTaskDevice>(&g);
  if (!controller->Initialize(g_taskInput.get(), g_taskDevice.get())) return hr::Fail;
  SetScenarioFrameInputSource(&ScenarioFrameInputFromProgram);
  SetPlayTimeSource(&PlayTimeFromHeader);
  if (Failed(h = InitLocalSaveUtility())) return h;
  if (Failed(h = InitSaveRings())) return h;
  if (g_startup.soundEnabled && !SoundStartup(GetMainWindow())) return hr::Fail;
  if (!LoadStaticSe()) return hr::Fail;
  if (Failed(h = VoicePlaybackFadeInit())) return h;
  if (Failed(h = LoadMovieLibrary(g_startup.installFolder.c_str()))) return h;
  SetDebugOverlayDevice(&g_overlay);
  window->SetTimer(1, 100);
  return hr::Ok;
}

HRESULT InitInputDevices() {
  g_PadVibManager.RemoveAll();
  g_InputPlus.ClearMap();
  g_InputPlus.ClearAllPadDevices();
  for (CJoyStick& j : g_joysticks) j.Close();
  g_directInput.Term();
  HRESULT h = g_directInput.Init(true);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  for (u32 i = 0; i < g_directInput.GetDeviceCount() && i < kMaxJoysticks; ++i) {
    if (g_joysticks[i].Attach(g_directInput.GetDevice(i), false, false)) g_InputPlus.SetPadDevice(i, &g_joysticks[i]);
  }
  if (!ApplyKeyAssign(&g_InputPlus, &g_360KeyMap, &g_KeyAssignInfo)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  g_InputPlus.SetKeyRepeat(400, 33);
  g_360Controller.SetRepeatTimes(400, 33);
  g_360Controller.SetThresholdsDefault();
  g_PadVibManager.Add(&g_PadVibration);
  return ApplyPadSettings();
}

// The main window's cursor from the settings' shape, through the cursor table.
void ApplyMainWindowCursor(u32 shape) {
  if (g_startup.window) g_startup.window->SetCursorShape(plat::CursorShapeOfTable(CursorTableIndex(shape)));
}

void BindProgramToSettings() {
  SettingsProgramBinding b;
  b.applyCursor = &ApplyMainWindowCursor;
  b.directInput = &g_directInput;
  b.pads = g_joysticks;
  b.xinput = &g_360Controller;
  b.wheelUnit = &g_startup.wheelUnitsPerNotch;
  b.applyPadSettings = &ApplyPadSettings;
  SetSettingsProgramBinding(b);
}

HRESULT ApplyPadSettings() {
  DerivePadFlags();
  g_PadVibManager.Enable(g_SystemInf.IsXiVibrationEnabled() || g_SystemInf.GetDiVibrationEffect() != 0);
  if (g_startup.padXInput) g_PadVibManager.BindXInput(&g_360Controller);
  const u32 n = g_SystemInf.GetDiVibrationEffect();
  if (g_startup.padDirectInput && n != 0 && n <= kMaxJoysticks) g_PadVibManager.BindJoystick(&g_joysticks[n - 1]);
  for (CJoyStick& j : g_joysticks)
    if (j.IsOpen()) j.SetVibrationMode(g_SystemInf.GetOptionD4(), g_SystemInf.GetOptionD6());
  return hr::Ok;
}

void ReleaseInputDevices() {
  g_PadVibManager.RemoveAll();
  g_InputPlus.ClearMap();
  g_InputPlus.ClearAllPadDevices();
  for (CJoyStick& j : g_joysticks) j.Close();
  g_directInput.Term();
}

void ReleaseStartupDevices() {
  g_taskInput.reset();
  g_taskDevice.reset();
  g_d3dObject = nullptr;
  g_startup.d3d = nullptr;
}

HRESULT ComputeFileMd5(const char16_t* path, u8 digest[16]) {
  if (!path || !digest) return hr::InvalidArg;
  CRWFile file;
  if (Failed(file.Open(path, true, false, false))) return hr::Fail;
  CMD5 md5;
  md5.Init();
  u64 left = 0;
  if (Failed(file.GetSize64(&left))) return hr::Fail;
  u8 piece[1024];
  while (left > 0) {
    const u32 n = left < sizeof piece ? static_cast<u32>(left) : static_cast<u32>(sizeof piece);
    if (Failed(file.Read(piece, n)) || !md5.Update(piece, n)) return hr::Fail;
    left -= n;
  }
  return md5.Final(digest) ? hr::Ok : hr::Fail;
}

HRESULT CheckArgumentPresent(u32 flag) {
  if (flag != 0) return hr::Ok;
  TraceLog(LW_HERE, kTraceError, u"error");
  return hr::InvalidArg;
}

bool ShowExitErrorAndContinue() {
  ShowExitErrorDialog(GetMainWindow());
  return true;
}

void EmptyProcedure() {}

bool OnDeviceLostAllTasks(CGraphics*, u32) {
  CTaskController* c = GetTaskController();
  if (c && c->OnDeviceLost()) return true;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

bool OnDeviceResetAllTasks(CGraphics*, u32) {
  CTaskController* c = GetTaskController();
  if (c && c->OnDeviceReset()) return true;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

// ---- the body ----

void ReleaseMainWindowAndHost() {
  SetGraphicsWindowHooks({});
  if (g_startup.openedDisplay) plat::CloseBackendDisplay(g_startup.backend);
  g_startup.openedDisplay = false;
  if (plat::ui::CurrentHost() == g_windowHost.get()) plat::ui::SetCurrentHost(nullptr);
  g_windowHost.reset();
  g_startup.window.reset();
}

int GameMain(const ProgramOptions& options) {
  if (!GetGameObject()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  g_startup.restart = false;
  g_startup.refusedSecondStart = false;
  // A signal taken in an earlier run in this process asks nothing of this one.
  plat::ui::ForgetModalEndRequest();
  // Dialogs shown before the game's window exists, and after it went.
  plat::ui::Host* ownHost = plat::ui::CurrentHost();
  int code = 0;
  do {
    // Each run names its own faults, and tells of each once.
    ForgetDataFaults();
    RunConditions() = 0;
    g_startup.backend = options.backend;
    if (InitGame(options, g_startup.restart)) {
      if (CTaskController* c = GetTaskController()) c->DefaultRoot()->SetMainProc(&InitialTaskStart, nullptr);
      RunConditions() |= runbit::kStarted | runbit::kNotSwitching;
      g_startup.restart = false;
      if (!options.runLoop) return 0;
      TraceLog(LW_HERE, kTraceInfo, u"main massage loop - enter");
      code = RunMessageLoop();
      TraceLog(LW_HERE, kTraceInfo, u"Recept Quit message");
      TraceLog(LW_HERE, kTraceInfo, u"main massage loop - leave");
    }
    plat::ui::SetCurrentHost(ownHost);
    ReleaseMainWindowAndHost();
    ShowExitErrorDialog(GetMainWindow());
  } while (g_startup.restart);
  TraceLog(LW_HERE, kTraceInfo, u"GameMain leave");
  TraceLogTerm();
  if (g_startup.refusedSecondStart) code = kExitAlreadyRunning;
  return code;
}
