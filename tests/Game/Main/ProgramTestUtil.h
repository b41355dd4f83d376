// What the program's whole-run tests share: the exit dialog recorded instead of
// shown, install.ini's hex form of a folder name, an install tree the
// program starts on, the start-up settings dialog's double, and the doubles
// a whole run is set up on and taken off again.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Common/BootSettings.h"
#include "Common/DebugControl/DebugMenu.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/ScreenHooks.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/EuddWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/Host.h"

class CDeviceInfoList;
namespace plat::gfx {
class System;
}

namespace {

std::vector<std::u16string> g_exitTexts;
int RecordExitDialog(const ErrorDialogContent& c) {
  g_exitTexts.push_back(c.text);
  return mb::IdOk;
}

// A value of install.ini's "hex:" kind: the text's UTF-8 bytes.
std::string Hex(const std::u16string& text) {
  const std::string u8 = plat::Utf16ToUtf8(text);
  std::string out;
  char b[4];
  for (size_t i = 0; i < u8.size(); ++i) {
    snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(u8[i]));
    out += (i ? "," : "") + std::string(b);
  }
  return out;
}

// The start-up settings dialog's double: windowed, the hardware device.
inline bool AcceptBoot(void*, void*, plat::gfx::System*, BootSettings* s, CDeviceInfoList*, u32*) {
  s->screenFormat = 0;
  s->deviceType = 1;
  s->textureFormat = 21;
  s->textureFilter = 1;
  return true;
}

// The system sounds' pack: a short tone in each of its eight entries, so
// that a run with sound loads them all and tells of no missing pack.
inline std::vector<u8> SystemSoundPack() {
  lwfix::PcmParams pcm;
  pcm.channels = 1;
  pcm.frames = 441;
  lwfix::SoundEntryParams entry;
  entry.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(pcm), pcm.rate, 1);
  entry.length = pcm.frames;
  lwfix::SoundPackParams pack;
  pack.entries.assign(8, lwfix::BuildSoundEntry(entry));
  return lwfix::BuildSoundPack(pack);
}
// The start-up's keep-alive silence: one sound entry of silence.
inline std::vector<u8> KeepAliveSilence() {
  lwfix::PcmParams quiet;
  quiet.wave = lwfix::TestWave::Silence;
  quiet.frames = 441;
  lwfix::SoundEntryParams entry;
  entry.ogg = lwfix::EncodeVorbis(lwfix::MakeTestPcm(quiet), quiet.rate, 1);
  entry.length = quiet.frames;
  return lwfix::BuildSoundEntry(entry);
}

// install.ini in `dir` names its folder "game" (made here) for the
// installation, the data and the voices, single-user; the game folder holds
// the variable list, the external characters, the skin, the system sounds
// and the start-up's silence.
inline void WriteRunnableInstall(const lwfix::TempDir& dir) {
  const std::u16string game = dir / u"game";
  plat::CreateDirectory(game);
  const std::string text = "[HKEY_CURRENT_USER\\Software\\vendrasol\\lanternwake]\nInstall=hex:" + Hex(game) +
                           "\nData=hex:" + Hex(game) + "\nVoice=hex:" + Hex(game) +
                           "\nPatch=dword:00000001\nMultiUser=dword:00000000\n";
  ASSERT_TRUE(dir.WriteFile(u"install.ini", text));
  ASSERT_TRUE(dir.WriteFile(u"game\\qel\\ランタンウェイク.var", lwfix::WriteVariableList({{"nDebugMode", 0}})));
  ASSERT_TRUE(lwfix::WriteEudd(game + u"/", lwfix::EuddSource{}, false));
  ASSERT_TRUE(lwfix::WriteSkinData(game + u"/", false));
  ASSERT_TRUE(dir.WriteFile(u"game/se0000.bin", SystemSoundPack()));
  ASSERT_TRUE(dir.WriteFile(u"game/silent.bin", KeepAliveSilence()));
}

// The fake clock the frame loop sleeps on: a frame's sleep moves it on.
plat::FakeClock* g_clock = nullptr;
inline void FakeSleep(u32 ms) { g_clock->Advance(ms); }

// Sets up a whole run under `dir`: the fake clock and frame sleeper, the
// runtime folder and install.ini, the game object with its global save, the
// current host, message boxes on the main window, the recorded exit dialog,
// the boot dialog's double and `logo` as the logo part.
inline void InstallWholeRun(const lwfix::TempDir& dir, plat::FakeClock* clock, CThisGame* game,
                            plat::ui::Host* host, TaskProc logo) {
  ResetFatalErrorState();
  g_clock = clock;
  plat::SetClock(clock);
  SetFrameSleeper(&FakeSleep);
  setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(dir / u"run").c_str(), 1);
  plat::CreateDirectory(dir / u"run");
  setenv("LANTERNWAKE_INSTALL", plat::Utf16ToUtf8(dir / u"install.ini").c_str(), 1);
  WriteRunnableInstall(dir);
  SetGameObject(game);
  SetGlobalSaveGameData(&GetGameGlobalSaveData());
  plat::ui::SetCurrentHost(host);
  SetMessageBoxHandler(&ShowMainWindowMessageBox);
  SetErrorDialogHost(&RecordExitDialog);
  SetShowBootSettingDialog(&AcceptBoot);
  SetLogoPartStart(logo);
}

// Takes off what InstallWholeRun put on, in the reverse order, and the
// settings dialogs a test installed (InstallSettingsDialogs): a later test
// runs the program without them.
inline void RemoveWholeRun() {
  SetRunSettingsDialog(nullptr);
  SetRegisterSettingsTemplates(nullptr);
  SetGetSettingsDialogWindow(nullptr);
  SetShowBootSettingDialog(nullptr);
  SetLogoPartStart(nullptr);
  SetErrorDialogHost(nullptr);
  SetMessageBoxHandler(nullptr);
  plat::ui::SetCurrentHost(nullptr);
  SetGlobalSaveGameData(nullptr);
  SetGameObject(nullptr);
  SetFrameSleeper(nullptr);
  plat::SetClock(nullptr);
}

}  // namespace
