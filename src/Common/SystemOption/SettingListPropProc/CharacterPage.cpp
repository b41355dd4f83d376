#include "Common/SystemOption/SettingListPropProc/CharacterPage.h"

#include "Common/GameRes/GameRes.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

namespace {
// Characters 3 to 5 first: they are the ones whose names the story reveals.
constexpr u32 kListOrder[] = {3, 4, 5, 0, 1, 2};
constexpr u32 kFirstHiddenName = 3;
}  // namespace

std::vector<CharacterListRow> BuildCharacterRows() {
  std::vector<CharacterListRow> rows;
  for (u32 c : kListOrder) {
    if (!GetCharacterFlag4(c)) continue;
    const bool known = c < kFirstHiddenName || IsGlobalOtherFlagSet(c);
    rows.push_back({c, known ? GetCharacterName(c) : u"？？？"});
  }
  return rows;
}

std::u16string CharacterColourCell(bool colourOn) { return colourOn ? u"" : u"×"; }

std::u16string CharacterVoiceCell(u32 character, bool voiceOn, i32 volume) {
  return GetCharacterFlag6(character) && voiceOn ? VolumePercentDecimalText(volume) : u"×";
}

const DialogTemplate& CharacterPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kCharacterPageTemplateId, u"キャラクター",
      {
          {1309, CtlKind::Static, u"キャラクター", {4, 4, 130, 14}, 0},
          {1266, CtlKind::ListView, u"", {4, 16, 130, 216}, ctl::TabStop},
          {1268, CtlKind::Check, u"セリフの色を変える", {138, 16, 283, 26}, ctl::TabStop},
          {1267, CtlKind::OwnerDraw, u"color(&F)", {150, 30, 206, 44}, ctl::TabStop},
          {1269, CtlKind::Check, u"音声を再生する(&P)", {138, 54, 283, 64}, ctl::TabStop},
          {1271, CtlKind::Static, u"音量(&V)", {150, 68, 206, 78}, 0},
          {1272, CtlKind::Static, u"最小", {150, 84, 168, 94}, 0},
          {1028, CtlKind::TrackBar, u"", {170, 80, 258, 96}, ctl::TabStop},
          {1273, CtlKind::Static, u"最大", {260, 84, 283, 94}, 0},
      });
  return t;
}

const DialogTemplate& PopupVolumeSliderTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.resourceId = kPopupVolumeSliderTemplateId;
    d.du = {91, 17};
    d.font = {u"MS UI Gothic", 9};
    d.rows = {{1324, CtlKind::TrackBar, u"", {2, 2, 89, 15}, ctl::TabStop}};
    return d;
  }();
  return t;
}
