/*
 * Runs the text page of the settings dialog: window opacity, text speed, the two auto-mode waits
 * and a set of check boxes. Init loads the controls from the work's text values and starts a
 * timer; scroll and command messages write back to those values and mark the work as changed. The
 * timer advances a CTextPreview held in the page's own work object, feeding it the current speed
 * and waits on each tick. Changing one of those three timings restarts the preview's row, while
 * opacity and the check boxes leave it alone.
 */
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Common/SystemOption/SettingListPropProc/TextPreview.h"

using namespace plat::ui;

namespace {
constexpr u32 kTextPageTab = ctl::TabStop;
constexpr int kPreviewTimer = 100;
// Where the preview writes its row. The page holds no such control: the
// preview runs on its timer all the same, and nothing shows the row.
constexpr int kPreviewId = 1121;
}  // namespace

// Control ids count within one page only: 1061 is the basic auto wait slider here, but the voice
// switch on the sound page.
const SettingDescriptionRow kTextPageDescriptions[] = {
    {{1032, 1149}, u"メッセージウインドウ内部の不透明度を設定します。"},
    {{1034, 1150}, u"次の文字を表示するまでの時間を設定します。"},
    {{1061, 1152},
     u"オートモードが有効になっている時に、改ページを行うまでの基本待ち時間を設定します。\n※改頁待ち時間 ＝ 基本 ＋ "
     u"文字数 × 文字単位"},
    {{1060, 1151},
     u"オートモードが有効になっている時に、改ページを行うまでの文字単位での待ち時間を設定します。\n※改頁待ち時間 ＝ 基本 "
     u"＋ 文字数 × 文字単位"},
    {{1121}, u"文字送りと改ページの速度のプレビューです。"},
    {{1051},
     u"スキップモードや早送りの際に、アンチエイリアス無し、文字装飾無しでテキストを表示することで早送りを高速化します。"},
    {{1045}, u"文字に影や縁を付けて表示します。"},
    {{1050}, u"キャラクターの台詞の文字をキャラクター毎に設定した色で表示します。"},
    {{1046}, u"選択肢が表示された時に、スキップモードを解除します。"},
    {{1047}, u"選択肢が表示された時に、オートモードを解除します。"},
    {{1048}, u"スキップモードを skip ボタン以外をクリックしても解除できるようにします。"},
    {{1049}, u"オートモードを auto ボタン以外をクリックしても解除できるようにします。"},
    {{1095}, u"未読テキストもスキップするようにします。"},
    {{}, nullptr},
};

// Keeps the preview's progress between timer ticks, for as long as this page's record exists.
struct SPage02Work : CSettingPageWork {
  CTextPreview preview;
};

// Answers null when the page has no work or when the current page's record is of another type. The
// pointer leads into that record, so it must not be kept beyond the record's life.
const CTextPreview* TextPagePreview(const Dialog& page) {
  CSettingWork* work = SettingWorkOf(page);
  auto* p = work ? dynamic_cast<SPage02Work*>(work->CurrentPage()) : nullptr;
  return p ? &p->preview : nullptr;
}

namespace {

// The check boxes and the value each stands for.
bool* TextSwitch(SettingTextValues& v, int id) {
  switch (id) {
    // This box is created hidden and disabled, yet it is still loaded like the others.
    case 1043: return &v.antialias;
    case 1045: return &v.decorated;
    case 1046: return &v.skipStopAtChoice;
    case 1047: return &v.autoStopAtChoice;
    case 1048: return &v.skipStopOnClick;
    case 1049: return &v.autoStopOnClick;
    case 1050: return &v.characterColour;
    case 1051: return &v.simpleTextWhileSkipping;
    case 1095: return &v.skipUnread;
    default: return nullptr;
  }
}
// Each id listed here needs a case in TextSwitch, since Init dereferences the answer without a
// check. A new box has to be added in both places.
constexpr int kTextSwitchIds[] = {1043, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1095};

intptr_t TextPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage02Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work,
               {1149, 1310, 1032, 1311, 1150, 1312, 1034, 1313, 1152, 1314, 1061, 1315, 1151, 1316, 1060, 1317, 1121,
                1045, 1050, 1046, 1048, 1047, 1049, 1095, 1051});
  page.SetTimer(kPreviewTimer, kTextPreviewStepMs);
  SettingTextValues& v = work->values.text;
  // Opacity is used as the slider position without conversion, so the stored value shares the
  // slider's range from 0 to kOpacitySliderMax. The three timings go through conversions instead.
  SetTrack(page, 1032, 0, kOpacitySliderMax, static_cast<int>(v.windowOpacity));
  SetTrack(page, 1034, 0, kTextSliderMax, TextSpeedToSliderPos(static_cast<i32>(v.textSpeed)));
  SetTrack(page, 1061, 0, kTextSliderMax, AutoWaitBaseToSliderPos(static_cast<i32>(v.autoWaitBase)));
  SetTrack(page, 1060, 0, kTextSliderMax, AutoWaitPerCharToSliderPos(static_cast<i32>(v.autoWaitPerChar)));
  for (int id : kTextSwitchIds) SetChecked(page, id, *TextSwitch(v, id));
  p->preview.Reset();
  page.Item(kPreviewId).SetText(u"");
  return 1;
}

// A new speed or wait restarts the preview's row, emptied at once rather than
// when its first character comes; the same value leaves it running.
void StoreTiming(Dialog& page, SPage02Work* p, u32* field, i32 value) {
  const u32 v = static_cast<u32>(value);
  if (*field == v) return;
  *field = v;
  // The value is stored by now; without a page record there is simply no preview to restart.
  if (!p) return;
  p->preview.Restart();
  page.Item(kPreviewId).SetText(p->preview.Text());
}

intptr_t TextPageScroll(Dialog& page, CSettingWork* work, const Msg& m) {
  SettingTextValues& v = work->values.text;
  // May be null if the current record is not this page's. StoreTiming copes with that, and the
  // opacity case does not need it.
  auto* p = dynamic_cast<SPage02Work*>(work->CurrentPage());
  const int pos = page.Item(m.id).Track().Pos();
  switch (m.id) {
    // No restart here: the preview shows timing, and opacity plays no part in it.
    case 1032: v.windowOpacity = static_cast<u32>(pos); break;
    case 1034: StoreTiming(page, p, &v.textSpeed, TextSpeedFromSliderPos(pos)); break;
    case 1061: StoreTiming(page, p, &v.autoWaitBase, AutoWaitBaseFromSliderPos(pos)); break;
    case 1060: StoreTiming(page, p, &v.autoWaitPerChar, AutoWaitPerCharFromSliderPos(pos)); break;
    default: break;
  }
  work->SetChanged();
  return 1;
}

// Answers 0 for a foreign timer or when this page's record is gone, so a late tick does no harm to
// the preview.
intptr_t TextPageTimer(Dialog& page, CSettingWork* work, const Msg& m) {
  if (m.id != kPreviewTimer) return 0;
  auto* p = dynamic_cast<SPage02Work*>(work->CurrentPage());
  if (!p) return 0;
  const SettingTextValues& v = work->values.text;
  // The values are passed anew on every tick, so the preview holds no settings that could go
  // stale. The text is written only when the number of characters changed, which spares a write on
  // ticks spent waiting.
  if (p->preview.Step(v.textSpeed, v.autoWaitBase, v.autoWaitPerChar)) page.Item(kPreviewId).SetText(p->preview.Text());
  return 1;
}

}  // namespace

intptr_t TextPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  switch (m.kind) {
    case MsgKind::Init:
      return TextPageInit(page, work);
    case MsgKind::Command: {
      bool* field = TextSwitch(work->values.text, m.id);
      if (!field) return 0;
      // Other notifications from a known box leave the field as it is.
      if (m.code == cmd::Clicked) *field = IsChecked(page, m.id);
      work->SetChanged();
      return 1;
    }
    case MsgKind::Scroll:
      return TextPageScroll(page, work, m);
    case MsgKind::Timer:
      return TextPageTimer(page, work, m);
    case MsgKind::Destroy:
      // The timer is stopped before the record is detached, so that no further ticks are asked for
      // on a page without one.
      page.KillTimer(kPreviewTimer);
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}

// Built on the first call and shared afterwards. The speed slider runs from fast on the left to
// slow on the right, in keeping with a value that is a time per character: a larger one means
// slower text.
const DialogTemplate& TextPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kTextPageTemplateId, u"テキスト",
      {
          {-1, CtlKind::GroupBox, u"メッセージウィンドウ", {4, 4, 283, 36}, 0},
          {1149, CtlKind::Static, u"ウインドウの不透明度", {10, 18, 92, 28}, 0},
          {1310, CtlKind::Static, u"透明", {94, 18, 114, 28}, ctl::RightAlign},
          {1032, CtlKind::TrackBar, u"", {116, 14, 248, 30}, kTextPageTab | ctl::GroupStart},
          {1311, CtlKind::Static, u"不透明", {250, 18, 280, 28}, 0},
          {-1, CtlKind::GroupBox, u"文字", {4, 40, 283, 216}, 0},
          {1150, CtlKind::Static, u"速度", {10, 54, 92, 64}, 0},
          {1312, CtlKind::Static, u"速い", {94, 54, 114, 64}, ctl::RightAlign},
          {1034, CtlKind::TrackBar, u"", {116, 50, 248, 66}, kTextPageTab},
          {1313, CtlKind::Static, u"遅い", {250, 54, 280, 64}, 0},
          {1152, CtlKind::Static, u"オート待ち", {10, 72, 92, 82}, 0},
          {1314, CtlKind::Static, u"短い", {94, 72, 114, 82}, ctl::RightAlign},
          {1061, CtlKind::TrackBar, u"", {116, 68, 248, 84}, kTextPageTab},
          {1315, CtlKind::Static, u"長い", {250, 72, 280, 82}, 0},
          {1151, CtlKind::Static, u"文字数単位", {10, 90, 92, 100}, 0},
          {1316, CtlKind::Static, u"短い", {94, 90, 114, 100}, ctl::RightAlign},
          {1060, CtlKind::TrackBar, u"", {116, 86, 248, 102}, kTextPageTab},
          {1317, CtlKind::Static, u"長い", {250, 90, 280, 100}, 0},
          {1045, CtlKind::Check, u"文字に装飾をつける", {10, 120, 280, 130}, kTextPageTab},
          {1050, CtlKind::Check, u"キャラクター毎に文字の色を変える", {10, 131, 280, 141}, kTextPageTab},
          {1046, CtlKind::Check, u"選択肢でスキップモードを自動で解除する", {10, 142, 280, 152}, kTextPageTab},
          {1048, CtlKind::Check, u"クリックでスキップモードを解除する", {10, 153, 280, 163}, kTextPageTab},
          {1047, CtlKind::Check, u"選択肢でオートモードを自動で解除する", {10, 164, 280, 174}, kTextPageTab},
          {1049, CtlKind::Check, u"クリックでオートモードを解除する", {10, 175, 280, 185}, kTextPageTab},
          {1095, CtlKind::Check, u"未読テキストもスキップ", {10, 186, 280, 196}, kTextPageTab},
          {1051, CtlKind::Check, u"スキップ時は文字を簡略表示にする", {10, 197, 280, 207}, kTextPageTab},
          {1043, CtlKind::Check, u"アンチエイリアス(&A)", {150, 197, 280, 207}, ctl::Hidden | ctl::Disabled},
      });
  return t;
}
