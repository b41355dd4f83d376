/*
 * Runs the sound page of the settings dialog: five volume sliders, four on/off boxes by sound
 * type, and the options for lowering the BGM under voices. Init fills the controls from the work's
 * sound values; after that, command and scroll messages write changes back there and mark the work
 * as changed. Volumes, and the BGM and sound-effect switches, also go straight into g_SystemInf so
 * that they can be heard while the page is open, whereas the other options stay in the work's
 * values. The sound objects are touched only when SoundPageSoundMayBeTouched allows it.
 */
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

using namespace plat::ui;

namespace {
constexpr u32 kSoundPageTab = ctl::TabStop;
constexpr u32 kVSlider = ctl::TabStop | ctl::Vertical;

// The volume sliders by channel, and the percent text beside each.
struct VolumeControl {
  int slider;
  // Used both as the index into the sound values' volumes and as the channel number given to
  // g_SystemInf.
  u32 channel;
  int percent;
};
// Init and scrolling both go by this table. A slider without an entry is neither set up nor
// stored, because FindVolumeControl answers null for it.
constexpr VolumeControl kVolumeControls[] = {
    {1026, kVolumeBgm, 1164}, {1027, kVolumeSe, 1165}, {1028, kVolumeVoice, 1166},
    {1029, kVolumeSystemSound, 1167}, {1030, kVolumeBgmWhileVoice, 1163},
};

// The four "音量" boxes by sound switch.
constexpr int kSwitchBoxes[kSettingSoundSwitches] = {1059, 1060, 1061, 1063};

const VolumeControl* FindVolumeControl(int slider) {
  for (const VolumeControl& v : kVolumeControls)
    if (v.slider == slider) return &v;
  return nullptr;
}

// The label, slider and percent of the BGM-under-voice volume, the label, slider and text of the
// fade time, and the wait box: they have a meaning only while ducking is on.
void EnableDuckingDependants(Dialog& page, bool on) { EnableItems(page, {1050, 1030, 1163, 1068, 1031, 1170, 1161}, on); }

// Takes the stored volume, not the slider position, so callers convert the position first.
void ShowPercent(Dialog& page, const VolumeControl& v, i32 volume) {
  // The BGM-under-voice volume is a share of the BGM's: one decimal and a percent sign.
  page.Item(v.percent).SetText(v.channel == kVolumeBgmWhileVoice ? VolumePercentDecimalText(volume)
                                                                : VolumePercentText(volume));
}

// Both the flag the dialog was given and the live state must agree before a sound object is used.
bool SoundPageSoundMayBeTouched(const CSettingWork& work) { return !work.soundNotRunning && IsSoundRunning(); }

}  // namespace

// Ids in one row share a text, so a slider and its caption describe themselves alike. The row
// without ids and with a null text closes the table.
const SettingDescriptionRow kSoundPageDescriptions[] = {
    {{1026, 1049}, u"ＢＧＭの音量を設定します。"},
    {{1030, 1050},
     u"音声再生時のＢＧＭフェード機能が有効な場合のＢＧＭフェード後の音量を、フェード前の音量に対する割合で設定します。"},
    {{1027, 1052}, u"効果音の音量を設定します。"},
    {{1028, 1055}, u"音声の音量を設定します。"},
    {{1029, 1062}, u"選択や決定操作の効果音の音量を設定します。"},
    {{1059}, u"ＢＧＭを再生します。"},
    {{1060}, u"効果音を再生します。"},
    {{1061}, u"音声を再生します。"},
    {{1063}, u"システム関係の効果音を再生します。"},
    {{1160}, u"音声再生時にＢＧＭの音量を下げるようにします。"},
    {{1068, 1031}, u"フェードにかける時間を設定します。"},
    {{1161}, u"フェードが終了するまで音声を再生しないようにします。"},
    {{1273}, u"ページ送りと同時に再生中の音声を停止するようにします。"},
    {{}, nullptr},
};

struct SPage01Work : CSettingPageWork {};

namespace {

intptr_t SoundPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage01Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work,
               {1059, 1026, 1164, 1050, 1030, 1163, 1060, 1027, 1165, 1061, 1028, 1166, 1063, 1029, 1167, 1160, 1068,
                1031, 1170, 1161, 1273, 1049, 1052, 1055, 1062});
  const SettingSoundValues& v = work->values.sound;
  SetChecked(page, 1160, v.bgmDucking);
  // The dependants follow the saved flag from the start, just as they follow the box later in
  // SoundPageCommand.
  EnableDuckingDependants(page, v.bgmDucking);
  SetChecked(page, 1161, v.waitForVolumeFade);
  SetTrack(page, 1031, 0, kFadeTimeSliderMax, FadeTimeToSliderPos(v.volumeFadeTime));
  page.Item(1170).SetText(SecondsText(v.volumeFadeTime));
  if (IsSoundRunning() || work->soundNotRunning) {
    for (const VolumeControl& c : kVolumeControls) {
      SetupVolumeTrackbar(&page.Item(c.slider));
      page.Item(c.slider).Track().SetPos(VolumeToSliderPos(static_cast<i32>(v.volumes[c.channel])));
    }
  } else {
    // Sound is off for this run: nothing here could be heard.
    EnableItems(page, {1049, 1026, 1164, 1059, 1052, 1027, 1165, 1060, 1055, 1028, 1166, 1061, 1062, 1029, 1167,
                       1063, 1160},
                false);
    // Must come after the earlier call, which may have enabled these items from the saved ducking
    // flag.
    EnableDuckingDependants(page, false);
  }
  // Done outside the branch, so the stored percentages can be read even when the sliders are
  // greyed and were never positioned.
  for (const VolumeControl& c : kVolumeControls) ShowPercent(page, c, static_cast<i32>(v.volumes[c.channel]));
  for (u32 i = 0; i < kSettingSoundSwitches; ++i) SetChecked(page, kSwitchBoxes[i], v.switches[i]);
  SetChecked(page, 1051, v.optionDB);
  SetChecked(page, 1273, v.stopVoiceOnAdvance);
  return 1;
}

// BGM and sound effects are heard at once: the program's record takes the
// switch, a switch turned on unmutes its type for this run, and the sound
// objects resume.
void PreviewSwitch(CSettingWork* work, u32 bit, bool on) {
  g_SystemInf.SetSoundEnabled(bit, on);
  // The record already holds the switch at this point, so leaving here skips just the audible
  // part.
  if (!SoundPageSoundMayBeTouched(*work)) return;
  if (on) ClearSoundSessionMute(bit);
  g_SndManager.ResumeAll();
}

// Answers 1 after storing a change and marking the work, and 0 for ids or notifications it does
// not handle.
intptr_t SoundPageCommand(Dialog& page, CSettingWork* work, const Msg& m) {
  SettingSoundValues& v = work->values.sound;
  const bool on = IsChecked(page, m.id);
  switch (m.id) {
    case 1059:
    case 1060:
    case 1061:
    case 1063: {
      if (m.code != cmd::Clicked) return 0;
      // The numbers must match the order of kSwitchBoxes, which Init uses to tick the boxes: 1061
      // is entry 2 there and gives 2 here.
      const u32 bit = m.id == 1059 ? 0 : m.id == 1060 ? 1 : m.id == 1061 ? 2 : 3;
      v.switches[bit] = on;
      // BGM (0) and sound effects (1) are previewed; the voice (2) and system (3) switches are
      // just kept in the work's values.
      if (bit < 2) PreviewSwitch(work, bit, on);
      break;
    }
    case 1160:
      if (m.code != cmd::Clicked) return 0;
      v.bgmDucking = on;
      EnableDuckingDependants(page, on);
      break;
    case 1161:
      if (m.code != cmd::Clicked) return 0;
      v.waitForVolumeFade = on;
      break;
    case 1273:
      v.stopVoiceOnAdvance = on;
      break;
    case 1051:
      v.optionDB = on;
      break;
    case 1053:
      v.option6D = on;
      break;
    default:
      return 0;
  }
  work->SetChanged();
  return 1;
}

intptr_t SoundPageScroll(Dialog& page, CSettingWork* work, const Msg& m) {
  SettingSoundValues& v = work->values.sound;
  if (m.id == 1031) {
    // The fade time is kept in the work's values alone; unlike a volume it is not passed to
    // g_SystemInf.
    v.volumeFadeTime = FadeSliderPosToTime(page.Item(1031).Track().Pos());
    page.Item(1170).SetText(SecondsText(v.volumeFadeTime));
  } else if (const VolumeControl* c = FindVolumeControl(m.id)) {
    // The thumb's release repeats the last drag position: nothing more to do.
    if (m.code >= scroll::LineUp && m.code <= scroll::Bottom && m.code != scroll::ThumbPosition) {
      const i32 volume = SliderPosToVolume(page.Item(m.id).Track().Pos());
      v.volumes[c->channel] = static_cast<u32>(volume);
      // The record is updated before ApplyVolumes, and also when sound may not be touched. This
      // holds for every channel in the table, voice and system sounds included.
      g_SystemInf.SetVolume(c->channel, volume);
      if (SoundPageSoundMayBeTouched(*work)) g_SndManager.ApplyVolumes();
      ShowPercent(page, *c, volume);
    }
  }
  work->SetChanged();
  return 1;
}

}  // namespace

intptr_t SoundPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  switch (m.kind) {
    case MsgKind::Init:
      return SoundPageInit(page, work);
    case MsgKind::Command:
      return SoundPageCommand(page, work, m);
    case MsgKind::Scroll:
      return SoundPageScroll(page, work, m);
    case MsgKind::Destroy:
      // The work outlives the page, so it must stop pointing at this page's record.
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}

// The template is built on the first call and the same object is returned afterwards. Frames carry
// the id -1 because no code addresses them; the texts "0" and "5.0 秒" are placeholders that Init
// replaces.
const DialogTemplate& SoundPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kSoundPageTemplateId, u"サウンド",
      {
          {-1, CtlKind::GroupBox, u"ＢＧＭ", {4, 4, 104, 128}, 0},
          {1059, CtlKind::Check, u"音量", {10, 16, 50, 26}, kSoundPageTab | ctl::GroupStart},
          {1026, CtlKind::TrackBar, u"", {16, 30, 36, 110}, kVSlider},
          {1164, CtlKind::Static, u"0", {8, 112, 44, 122}, ctl::RightAlign},
          {1050, CtlKind::Static, u"音声再生時", {54, 16, 102, 26}, 0},
          {1030, CtlKind::TrackBar, u"", {66, 30, 86, 110}, kVSlider},
          {1163, CtlKind::Static, u"0", {52, 112, 100, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"効果音", {108, 4, 165, 128}, 0},
          {1060, CtlKind::Check, u"音量", {114, 16, 160, 26}, kSoundPageTab},
          {1027, CtlKind::TrackBar, u"", {126, 30, 146, 110}, kVSlider},
          {1165, CtlKind::Static, u"0", {112, 112, 150, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"音声", {169, 4, 226, 128}, 0},
          {1061, CtlKind::Check, u"音量", {175, 16, 221, 26}, kSoundPageTab},
          {1028, CtlKind::TrackBar, u"", {187, 30, 207, 110}, kVSlider},
          {1166, CtlKind::Static, u"0", {173, 112, 211, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"システム", {230, 4, 283, 128}, 0},
          {1063, CtlKind::Check, u"音量", {236, 16, 280, 26}, kSoundPageTab},
          {1029, CtlKind::TrackBar, u"", {246, 30, 266, 110}, kVSlider},
          {1167, CtlKind::Static, u"0", {234, 112, 270, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"音声再生オプション", {4, 134, 283, 216}, 0},
          {1160, CtlKind::Check, u"キャラクターの音声再生時に BGM の音量を自動的に下げる", {10, 146, 280, 156}, kSoundPageTab},
          {1068, CtlKind::Static, u"変更時間 :", {20, 162, 64, 172}, ctl::RightAlign},
          {1031, CtlKind::TrackBar, u"", {66, 158, 206, 174}, kSoundPageTab},
          {1170, CtlKind::Static, u"5.0 秒", {208, 162, 248, 172}, 0},
          {1161, CtlKind::Check, u"音量調節が完了するまで音声再生を待機する", {20, 178, 280, 188}, kSoundPageTab},
          {1273, CtlKind::Check, u"テキストを送ると同時に音声を停止する", {10, 196, 280, 206}, kSoundPageTab},
      });
  return t;
}
