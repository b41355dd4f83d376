#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

namespace {
constexpr u32 kTab = ctl::TabStop;
constexpr u32 kVSlider = ctl::TabStop | ctl::Vertical;
}  // namespace

const DialogTemplate& SoundPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kSoundPageTemplateId, u"サウンド",
      {
          {-1, CtlKind::GroupBox, u"ＢＧＭ", {4, 4, 104, 128}, 0},
          {1059, CtlKind::Check, u"音量", {10, 16, 50, 26}, kTab | ctl::GroupStart},
          {1026, CtlKind::TrackBar, u"", {16, 30, 36, 110}, kVSlider},
          {1164, CtlKind::Static, u"0", {8, 112, 44, 122}, ctl::RightAlign},
          {1050, CtlKind::Static, u"音声再生時", {54, 16, 102, 26}, 0},
          {1030, CtlKind::TrackBar, u"", {66, 30, 86, 110}, kVSlider},
          {1163, CtlKind::Static, u"0", {52, 112, 100, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"効果音", {108, 4, 165, 128}, 0},
          {1060, CtlKind::Check, u"音量", {114, 16, 160, 26}, kTab},
          {1027, CtlKind::TrackBar, u"", {126, 30, 146, 110}, kVSlider},
          {1165, CtlKind::Static, u"0", {112, 112, 150, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"音声", {169, 4, 226, 128}, 0},
          {1061, CtlKind::Check, u"音量", {175, 16, 221, 26}, kTab},
          {1028, CtlKind::TrackBar, u"", {187, 30, 207, 110}, kVSlider},
          {1166, CtlKind::Static, u"0", {173, 112, 211, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"システム", {230, 4, 283, 128}, 0},
          {1063, CtlKind::Check, u"音量", {236, 16, 280, 26}, kTab},
          {1029, CtlKind::TrackBar, u"", {246, 30, 266, 110}, kVSlider},
          {1167, CtlKind::Static, u"0", {234, 112, 270, 122}, ctl::RightAlign},
          {-1, CtlKind::GroupBox, u"音声再生オプション", {4, 134, 283, 216}, 0},
          {1160, CtlKind::Check, u"キャラクターの音声再生時に BGM の音量を自動的に下げる", {10, 146, 280, 156}, kTab},
          {1068, CtlKind::Static, u"変更時間 :", {20, 162, 64, 172}, ctl::RightAlign},
          {1031, CtlKind::TrackBar, u"", {66, 158, 206, 174}, kTab},
          {1170, CtlKind::Static, u"5.0 秒", {208, 162, 248, 172}, 0},
          {1161, CtlKind::Check, u"音量調節が完了するまで音声再生を待機する", {20, 178, 280, 188}, kTab},
          {1273, CtlKind::Check, u"テキストを送ると同時に音声を停止する", {10, 196, 280, 206}, kTab},
      });
  return t;
}
