/*
 * Shows and edits the mouse settings held in the shared CSettingWork. MousePageProc fetches that
 * work from the dialog for each message and hands the message on: Init copies the values into the
 * controls, while clicks and slider moves write them back at once and mark the work as changed.
 * Check boxes reach their fields through one id-to-field mapping used in both directions. The
 * cursor previews are owner-drawn and need no stored value, only the id of the control being
 * drawn.
 */
#include "Common/SystemOption/SettingListPropProc/MousePage.h"

#include <algorithm>
#include <cstring>

#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "platform/ui/Painter.h"
#include "platform/window/Cursor.h"

using namespace plat::ui;

namespace {
constexpr u32 kMousePageTab = ctl::TabStop;
constexpr int kMoveTime = 1327, kMoveTimeText = 1328;
constexpr int kHideTime = 1093, kHideTimeText = 1159, kHideLabel = 1092, kHide = 1058;
constexpr i32 kPreviewSquare = 32;

// The cursor previews by shape (1281 and 1282 are also the button radios' ids).
constexpr int kPreviewIds[] = {1279, 1280, 1281, 1282, 1284};
}  // namespace

void DrawCursorPreview(Canvas& canvas, u32 shape) {
  // The program's own cursor is the arrow in reverse: black, outlined in white.
  const bool mono = plat::CursorShapeOfTable(shape) == plat::CursorShape::Program;
  const u32 outline = mono ? 0xFFFFFFFFu : 0xFF000000u;
  const u32 fill = mono ? 0xFF000000u : 0xFFFFFFFFu;
  // The arrow stands in the middle of its 32-pixel square, clear of the
  // square's outline (its tip at the corner would lie on the outline).
  i32 width = 0, height = 0;
  // A first pass measures the bitmap, as the longest row and the number of rows, because centring
  // needs its size before a pixel is drawn.
  for (const char* row : plat::ProgramCursorRows()) {
    width = std::max(width, static_cast<i32>(std::strlen(row)));
    ++height;
  }
  // Centred, but at least 2 pixels from the left and top edges. A cursor 12 wide and 20 high would
  // start at (10, 6); one 30 wide would get 1 from the division and is moved to 2.
  const i32 left = std::max(2, (kPreviewSquare - width) / 2), top = std::max(2, (kPreviewSquare - height) / 2);
  i32 y = top;
  for (const char* row : plat::ProgramCursorRows()) {
    // Characters other than 'X' and '.' draw nothing, so the background shows through there.
    for (i32 x = 0; row[x]; ++x) {
      if (row[x] == 'X') canvas.Pixel(left + x, y, outline);
      else if (row[x] == '.') canvas.Pixel(left + x, y, fill);
    }
    ++y;
  }
}

const DialogTemplate& MousePageTemplate() {
  // Built on the first call and kept, so the returned reference stays valid and later calls give
  // the same object.
  static const DialogTemplate t = MakePageTemplate(
      kMousePageTemplateId, u"マウス",
      {
          {1099, CtlKind::Check, u"マウスホイールによりテキストを進める", {10, 8, 280, 18}, kMousePageTab},
          {1056, CtlKind::Check, u"履歴をマウスホイールで開く", {10, 22, 280, 32}, kMousePageTab},
          {1053, CtlKind::Check, u"履歴をマウスホイールで閉じる", {10, 36, 280, 46}, kMousePageTab},
          {-1, CtlKind::GroupBox, u"マウスカーソル形状", {4, 52, 283, 86}, 0},
          {1279, CtlKind::OwnerDraw, u"", {14, 60, 38, 83}, 0},
          {1276, CtlKind::Radio, u"(&1)", {40, 66, 70, 76}, kMousePageTab | ctl::GroupStart},
          {1280, CtlKind::OwnerDraw, u"", {84, 60, 108, 83}, 0},
          {1277, CtlKind::Radio, u"(&2)", {110, 66, 140, 76}, kMousePageTab},
          {1059, CtlKind::Check, u"選択肢が表示されたときマウスカーソルを選択肢の上に移動する", {10, 92, 283, 102},
           kMousePageTab | ctl::GroupStart},
          {1326, CtlKind::Static, u"移動時間 :", {20, 110, 64, 120}, ctl::RightAlign},
          {1327, CtlKind::TrackBar, u"", {66, 106, 206, 122}, kMousePageTab},
          {1328, CtlKind::Static, u"5.0 秒", {208, 110, 248, 120}, ctl::RightAlign},
          {1060, CtlKind::Check, u"マウスを動かすと自動移動を中止する", {20, 126, 280, 136}, kMousePageTab},
          {1058, CtlKind::Check, u"マウスを操作していないとき、マウスカーソルを自動的に隠す", {10, 144, 283, 154}, kMousePageTab},
          {1092, CtlKind::Static, u"隠すまでの待ち時間(&T)", {20, 160, 110, 170}, 0},
          {1093, CtlKind::TrackBar, u"", {112, 156, 232, 172}, kMousePageTab},
          {1159, CtlKind::Static, u"5.0 秒", {234, 160, 274, 170}, ctl::RightAlign},
      });
  return t;
}

// Ids listed in one row share its text, as a slider and its label do. The row with a null text
// ends the table and has to stay last.
const SettingDescriptionRow kMousePageDescriptions[] = {
    {{1099}, u"マウスホイールを下回転（手前に回転）させることでテキストを進められるようにします。"},
    {{1056}, u"テキスト表示中にマウスホイールを上（奥）に回転させることで履歴を開くようにします。"},
    {{1053},
     u"履歴表示中、スクロールバーが下端にあるときに\n更にマウスホイールを下（手前）に回転させることで履歴を閉じられるようにします。"},
    {{1059},
     u"マウスカーソルを自動的にデフォルトのボタンの上に移動するようにします。\nただし、直前の操作がマウス以外のものだった場合は"
     u"この機能はキャンセルされます。"},
    {{1326, 1327}, u"マウスカーソルを自動的に移動する際の移動時間です。"},
    {{1060},
     u"マウスカーソルが自動的にデフォルトのボタンの上に移動している最中に、マウスを移動することで自動移動を中断できるように"
     u"します。"},
    {{1092, 1093}, u"マウスカーソルを隠すまでの待ち時間を設定します。"},
    {{1159}, u"マウスカーソルを隠すまでの時間です。"},
    {{1058}, u"一定時間マウスを動かさなかった際にマウスカーソルを自動的に隠すようにします。"},
    {{1276, 1279}, u"OS で設定した標準のカーソルを使用します。"},
    {{1277, 1280}, u"モノクロカーソルを使用します。"},
    {{1396}, u"マウスの右ボタンをクリックした時の動作を設定します。"},
    {{1278}, u"メニューを表示します。"},
    {{1281}, u"メッセージウィンドウを消去/表示します。"},
    {{1397}, u"マウスの中ボタンをクリックした時の動作を設定します。"},
    {{1282}, u"メニューを表示します。"},
    {{1283}, u"メッセージウィンドウを消去/表示します。"},
    {{}, nullptr},
};

// Adds nothing to its base: the settings being edited live in the work, not in the page object.
struct SPage08Work : CSettingPageWork {};

namespace {

// Maps a check box to the field it edits. Null means the id is no check box here, which sends
// MousePageCommand on to the radios. MousePageInit dereferences the result unchecked, so each id
// in its loop needs a case here.
bool* MouseSwitch(SettingMouseValues& v, int id) {
  switch (id) {
    case 1099: return &v.wheelAdvancesText;
    case 1056: return &v.wheelOpensBacklog;
    case 1053: return &v.wheelClosesBacklog;
    case 1059: return &v.cursorToChoice;
    case 1060: return &v.cursorMoveCancelable;
    case 1058: return &v.hideCursor;
    default: return nullptr;
  }
}

// The label, slider and time text of the delay are switched together, so that the delay can be set
// only while hiding is on.
void EnableHideDelay(Dialog& page, bool on) { EnableItems(page, {kHideLabel, kHideTime, kHideTimeText}, on); }

intptr_t MousePageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage08Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work, {1279, 1276, 1280, 1277, 1099, 1056, 1053, 1059, 1060, 1326, 1327, 1058, 1092, 1093, 1396,
                            1278, 1281, 1397, 1282, 1283});
  SettingMouseValues& v = work->values.mouse;
  // The sliders work in positions, not times; the conversion here is the counterpart of the one in
  // MousePageScroll, and the two have to agree.
  SetTrack(page, kHideTime, 0, kHideDelaySliderMax, HideDelayToSliderPos(v.hideTime));
  SetTrack(page, kMoveTime, 0, kCursorMoveSliderMax, CursorMoveTimeToSliderPos(v.cursorMoveTime));
  // Both texts come from the stored times rather than from the slider positions.
  page.Item(kHideTimeText).SetText(SecondsText(v.hideTime));
  page.Item(kMoveTimeText).SetText(SecondsText(v.cursorMoveTime));
  for (int id : {1099, 1056, 1053, 1059, 1060, 1058}) SetChecked(page, id, *MouseSwitch(v, id));
  // Run after the values are loaded, so the delay controls open in the state that matches the
  // check box.
  EnableHideDelay(page, v.hideCursor);
  // No radio for a shape above 1: the page leaves such a shape alone.
  CheckRadio(page, {1276, 1277}, v.cursorShape);
  CheckRadio(page, {1278, 1281}, v.optionC8);
  CheckRadio(page, {1282, 1283}, v.optionC9);
  return 1;
}

intptr_t MousePageCommand(Dialog& page, CSettingWork* work, const Msg& m) {
  if (m.code != cmd::Clicked) return 0;
  SettingMouseValues& v = work->values.mouse;
  // Check boxes are tried first; the field takes the state the control now shows instead of being
  // toggled, so the two cannot drift apart.
  if (bool* field = MouseSwitch(v, m.id)) {
    *field = IsChecked(page, m.id);
    if (m.id == kHide) EnableHideDelay(page, *field);
  } else {
    switch (m.id) {
      // The number stored for each radio is its place in the matching CheckRadio list of
      // MousePageInit: 1277 is second there and stores 1. Reordering one side alone would show the
      // wrong choice.
      case 1276: v.cursorShape = 0; break;
      case 1277: v.cursorShape = 1; break;
      case 1278: v.optionC8 = 0; break;
      case 1281: v.optionC8 = 1; break;
      case 1282: v.optionC9 = 0; break;
      case 1283: v.optionC9 = 1; break;
      // Leaves before SetChanged, so an unknown id does not mark the settings as changed.
      default: return 0;
    }
  }
  work->SetChanged();
  return 1;
}

intptr_t MousePageScroll(Dialog& page, CSettingWork* work, const Msg& m) {
  SettingMouseValues& v = work->values.mouse;
  // The position is read from the control itself; the message only tells which slider moved.
  const int pos = page.Item(m.id).Track().Pos();
  if (m.id == kHideTime) {
    v.hideTime = HideDelaySliderPosToTime(pos);
    // Formatted from the value just stored, so the text shows what is kept for this position.
    page.Item(kHideTimeText).SetText(SecondsText(v.hideTime));
  } else if (m.id == kMoveTime) {
    v.cursorMoveTime = CursorMoveSliderPosToTime(pos);
    page.Item(kMoveTimeText).SetText(SecondsText(v.cursorMoveTime));
  } else {
    return 0;
  }
  work->SetChanged();
  return 1;
}

intptr_t MousePageDrawItem(const Msg& m) {
  // The place of the id in kPreviewIds is the shape number: 1279 gives 0 and 1280 gives 1. An id
  // not in the table leaves -1 and is refused below.
  int shape = -1;
  for (int i = 0; i < 5; ++i)
    if (kPreviewIds[i] == m.id) shape = i;
  auto* dc = static_cast<DrawContext*>(m.ptr);
  if (shape < 0 || !dc || !dc->canvas) return 0;
  // The frame is drawn before the cursor and marks the same 32-pixel square in which
  // DrawCursorPreview centres the arrow.
  dc->canvas->Frame({0, 0, kPreviewSquare, kPreviewSquare}, colour::Shadow);
  DrawCursorPreview(*dc->canvas, static_cast<u32>(shape));
  return 1;
}

}  // namespace

intptr_t MousePageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  switch (m.kind) {
    case MsgKind::Init:
      return MousePageInit(page, work);
    case MsgKind::Command:
      return MousePageCommand(page, work, m);
    case MsgKind::Scroll:
      return MousePageScroll(page, work, m);
    case MsgKind::DrawItem:
      return MousePageDrawItem(m);
    case MsgKind::Destroy:
      // The page object set by MousePageInit must not stay current once the dialog goes.
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
