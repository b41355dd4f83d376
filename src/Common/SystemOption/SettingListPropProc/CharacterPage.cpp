/*
 * Runs the page that sets each character's text colour and voice volume, together with a small
 * popup slider for the volume. The list stores a character number with each row, and the page work
 * remembers the selected row and character; the controls, the cells and the edits all go through
 * that pair to the values in the shared setting work. Each edit writes the value first, then
 * rewrites the row's cells and marks the settings as changed. The popup keeps no result of its
 * own: it sends its scroll messages to the page, which handles them beside those of its own
 * slider.
 */
#include "Common/SystemOption/SettingListPropProc/CharacterPage.h"

#include "Common/GameRes/GameRes.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Lib/app/Trace.h"
#include "platform/ui/ColourChooser.h"
#include "platform/ui/Host.h"
#include "platform/ui/Painter.h"

#include <array>

using namespace plat::ui;

namespace {
// Characters 3 to 5 first: they are the ones whose names the story reveals.
constexpr u32 kListOrder[] = {3, 4, 5, 0, 1, 2};
// Characters below this number are listed by name at once; from it upwards the name waits for the
// global flag with the character's own number.
constexpr u32 kFirstHiddenName = 3;
}  // namespace

// A row number is not a character number: with all six listed, row 0 is character 3 and row 3 is
// character 0. Users of the list must therefore take the character from the row's data.
std::vector<CharacterListRow> BuildCharacterRows() {
  std::vector<CharacterListRow> rows;
  for (u32 c : kListOrder) {
    if (!GetCharacterFlag4(c)) continue;
    const bool known = c < kFirstHiddenName || IsGlobalOtherFlagSet(c);
    rows.push_back({c, known ? GetCharacterName(c) : u"？？？"});
  }
  return rows;
}

// The cell is empty when the colour is on because the custom drawing fills it with the colour
// itself.
std::u16string CharacterColourCell(bool colourOn) { return colourOn ? u"" : u"×"; }

// A character without a voice gets the cross even if its stored switch is on.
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

// The slider leaves a margin of 2 units on each side of the 91 by 17 dialog.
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

// ---- popup slider ------------------------------------------------------------------

CPopupVolumeSlider::~CPopupVolumeSlider() { Close(); }

// Asks the host whether the dialog is still open instead of relying on the pointer alone. The
// owner is dereferenced here, so it must still exist whenever this is called.
bool CPopupVolumeSlider::IsOpen() const { return popup_ && owner_ && owner_->GetHost() && owner_->GetHost()->IsOpen(popup_); }

void CPopupVolumeSlider::Close() {
  if (IsOpen()) {
    // The window may outlive this object by a turn of the host: it forgets us first.
    popup_->SetUserData(0);
    popup_->Close();
  }
  // Cleared in either case, so closing twice does no harm.
  popup_ = nullptr;
}

// Shows the slider with its top edge at y and its middle at x. An earlier popup is closed first,
// so one object has at most one open; false means there is no host or the dialog could not be
// opened.
bool CPopupVolumeSlider::Open(Dialog* owner, i32 x, i32 y, int lo, int hi, int page, int pos) {
  Close();
  Host* host = owner ? owner->GetHost() : nullptr;
  if (!host) {
    LogHResultError(LW_HERE, hr::Fail);
    return false;
  }
  // Proc reads these fields while handling Init, so they are filled in before the dialog is
  // opened.
  owner_ = owner;
  lo_ = lo;
  hi_ = hi;
  page_ = page;
  pos_ = pos;
  popup_ = host->OpenModeless(PopupVolumeSliderTemplate(), &CPopupVolumeSlider::Proc, reinterpret_cast<intptr_t>(this),
                              owner);
  if (!popup_) {
    LogHResultError(LW_HERE, hr::Fail);
    return false;
  }
  // The width is known only once the dialog exists, so it is moved afterwards: with x 300 and a
  // width of 120 the left edge goes to 240.
  const Rect b = popup_->Bounds();
  popup_->MoveTo(x - b.Width() / 2, y);
  return true;
}

// Init brings the object's address as its parameter and keeps it in the dialog's user data. After
// Close has set that to 0, the remaining messages of the old dialog are ignored.
intptr_t CPopupVolumeSlider::Proc(Dialog& d, const Msg& m) {
  if (m.kind == MsgKind::Init) d.SetUserData(m.param);
  auto* self = reinterpret_cast<CPopupVolumeSlider*>(d.UserData());
  if (!self) return 0;
  switch (m.kind) {
    case MsgKind::Init: {
      TrackPart& t = d.Item(kPopupSliderId).Track();
      t.SetRange(self->lo_, self->hi_);
      t.SetPage(self->page_);
      t.SetPos(self->pos_);
      d.SetFocus(kPopupSliderId);
      return 1;
    }
    case MsgKind::Scroll:
      // Passed on unchanged, so the owner receives the popup slider's id and position and stores
      // the volume itself.
      if (m.id == kPopupSliderId && self->owner_) self->owner_->Send(m);
      return 1;
    case MsgKind::Activate:
      // Only the dialog is closed here; popup_ is cleared when Destroy arrives.
      if (m.code == 0) d.Close();
      return 0;
    case MsgKind::Destroy:
      // The comparison keeps the end of one dialog from clearing the pointer to another.
      if (self->popup_ == &d) self->popup_ = nullptr;
      return 0;
    default:
      return 0;
  }
}

// ---- the page ----------------------------------------------------------------------

const SettingDescriptionRow kCharacterPageDescriptions[] = {
    {{1266, 1309}, u"設定の一覧です。\n設定を変更するキャラクターをこの一覧から選んでください。"},
    {{1268},
     u"指定した色でキャラクターのセリフの文字を表示するようにします。\n\n「テキスト」ページの「キャラクター毎にセリフの色を変える」"
     u"のチェックマークが外れている場合この設定は無視されます。"},
    {{1267, 1270}, u"セリフの文字の色を設定します。"},
    {{1269},
     u"キャラクターの音声を再生するようにします。\n\n「サウンド」ページの音声設定で音声を再生しない設定になっている場合、"
     u"この設定は無視されます。"},
    {{1271, 1272, 1273, 1028},
     u"キャラクターの音声の音量を設定します。\n\n「サウンド」ページの音声設定に対する割合で音量を指定します。"},
    {{}, nullptr},
};

// The selection and the popup of one open page. A row of -1 means nothing is selected, and
// character then has no meaning. Destroying this work also closes the popup.
struct SPage12Work : CSettingPageWork {
  int row = -1;
  u32 character = 0;
  CPopupVolumeSlider popup;
};

namespace {

constexpr int kList = 1266, kColourBox = 1268, kColourButton = 1267, kColourLabel = 1270, kVoiceBox = 1269;
constexpr int kVolume = 1028;
// These follow the order in which Init adds the columns; column 0 is the name.
constexpr int kColourColumn = 1, kVoiceColumn = 2;
// The voice column holds "100.0%" whole: 45 pixels in the dialog's font,
// with 3 pixels of air either side and the column's grid line.
constexpr i32 kVoiceColumnWidth = 52;
// Pixel measures of the list, used to work out where a clicked cell lies; they must match the way
// the list is drawn.
constexpr i32 kListInset = 2, kListHeader = 20, kListRow = 18;

// The chooser's custom colours live as long as the program.
std::array<u32, 16>& CustomColours() {
  // Sixteen entries, all white at first; the chooser is handed this array itself each time.
  static std::array<u32, 16> colours = [] {
    std::array<u32, 16> c;
    c.fill(0x00FFFFFF);
    return c;
  }();
  return colours;
}

SPage12Work* PageOf(CSettingWork* work) { return dynamic_cast<SPage12Work*>(work->CurrentPage()); }

// Gives the selected character's values inside the setting work, so writing through the pointer
// edits them directly. Null when no row is selected or the number is outside the table; callers
// have to test for it.
SettingCharacterValues* Current(CSettingWork* work, SPage12Work* p) {
  return p->row >= 0 && p->character < kSystemInfCharacterCount ? &work->values.characters[p->character] : nullptr;
}

// Rewrites the colour and voice cells of a row from the stored values. The character comes from
// the row's data, so the row must have been inserted already.
void WriteCells(Dialog& page, CSettingWork* work, int row) {
  ListPart& list = page.Item(kList).List();
  const u32 c = static_cast<u32>(list.Data(row));
  if (c >= kSystemInfCharacterCount) return;
  const SettingCharacterValues& v = work->values.characters[c];
  list.SetCell(row, kColourColumn, CharacterColourCell(v.colourOn));
  list.SetCell(row, kVoiceColumn, CharacterVoiceCell(c, v.voiceOn, v.volume));
}

void EnableVolume(Dialog& page, bool on) { EnableItems(page, {1271, 1272, 1273, kVolume}, on); }
void EnableColour(Dialog& page, bool on) { EnableItems(page, {kColourButton, kColourLabel}, on); }

// Brings the controls into line with the selected character. Without one, everything is unticked
// and disabled and the slider goes to 0.
void RefreshControls(Dialog& page, CSettingWork* work, SPage12Work* p) {
  const SettingCharacterValues* v = Current(work, p);
  if (!v) {
    EnableItems(page, {kColourBox, kVoiceBox}, false);
    SetChecked(page, kColourBox, false);
    EnableColour(page, false);
    SetChecked(page, kVoiceBox, false);
    EnableVolume(page, false);
    page.Item(kVolume).Track().SetPos(0);
    return;
  }
  // For a character without a voice the box is shown unticked and the slider at 0, but the stored
  // switch and volume are left as they are.
  const bool hasVoice = GetCharacterFlag6(p->character) != 0;
  page.Item(kColourBox).Enable(true);
  page.Item(kVoiceBox).Enable(hasVoice);
  SetChecked(page, kColourBox, v->colourOn);
  EnableColour(page, v->colourOn);
  const bool voiceOn = hasVoice && v->voiceOn;
  SetChecked(page, kVoiceBox, voiceOn);
  EnableVolume(page, voiceOn);
  page.Item(kVolume).Track().SetPos(hasVoice ? v->volume : 0);
}

// Lets the player pick the text colour, starting from the stored one. Cancelling returns no value
// and changes nothing. The masks keep the low 24 bits, the colour without its top byte.
void ChooseCharacterColour(Dialog& page, CSettingWork* work, SPage12Work* p) {
  SettingCharacterValues* v = Current(work, p);
  Host* host = page.GetHost();
  if (!v || !host) return;
  const std::optional<u32> chosen = ChooseColour(*host, &page, v->colour & 0xFFFFFF, CustomColours());
  if (!chosen) return;
  v->colour = *chosen & 0xFFFFFF;
  WriteCells(page, work, p->row);
  work->SetChanged();
}

// The popup opens under the clicked cell, centred on it.
void OpenVolumePopup(Dialog& page, CSettingWork* work, SPage12Work* p, int row) {
  const SettingCharacterValues* v = Current(work, p);
  if (!v) return;
  const Control& list = page.Item(kList);
  i32 left = list.Bounds().left + kListInset;
  for (int sub = 0; sub < kVoiceColumn && sub < static_cast<int>(list.List().Columns().size()); ++sub)
    left += list.List().Columns()[sub].width;
  // The columns before this one are summed above: 100 and 30 put the voice column 130 pixels from
  // the list's inner edge, and half of its 52 gives the centre.
  const i32 width = list.List().Columns().size() > kVoiceColumn ? list.List().Columns()[kVoiceColumn].width : 0;
  // The lower edge of the clicked row: for row 2 it is 2 + 20 + 3 * 18 = 76 pixels below the top
  // of the list.
  const i32 bottom = list.Bounds().top + kListInset + kListHeader + (row + 1) * kListRow;
  // The popup is a window of its own, so the page's position, border and title height are added to
  // turn page coordinates into screen coordinates.
  const Rect w = page.WindowRect();
  const i32 x = w.left + Painter::kBorder + left + width / 2;
  const i32 y = w.top + Painter::kBorder + Painter::kTitleHeight + bottom;
  // The volume runs from 0 to 255, and a page step of 51 is a fifth of that.
  p->popup.Open(&page, x, y, 0, 255, 51, v->volume);
}

// Creates the page work, fills the list and shows the first character. The work is registered
// before the list is filled, so a message sent meanwhile can find it.
intptr_t CharacterPageInit(Dialog& page, CSettingWork* work) {
  auto* p = new SPage12Work;
  work->SetCurrentPage(p);
  p->HookItems(page, work, {1309, kList, kColourBox, kColourLabel, kColourButton, kVoiceBox, 1271, 1272, kVolume, 1273});
  ListPart& list = page.Item(kList).List();
  list.AddColumn(u"名前", 100, 0);
  list.AddColumn(u"色", 30, 2);
  list.AddColumn(u"声", kVoiceColumnWidth, 1);
  int row = 0;
  for (const CharacterListRow& r : BuildCharacterRows()) {
    list.Insert(row, r.name, static_cast<intptr_t>(r.character));
    // The cells are written after the insertion because WriteCells reads the character from the
    // new row.
    WriteCells(page, work, row++);
  }
  SetupVolumeTrackbar(&page.Item(kVolume));
  if (list.Count() > 0) page.SelectItem(kList, 0);
  // With an empty list the row is still -1, and this call disables the controls.
  RefreshControls(page, work, p);
  return 1;
}

// Handles the list's messages: selection, clicks on the colour and voice cells, and the drawing of
// cells.
intptr_t CharacterPageNotify(Dialog& page, CSettingWork* work, SPage12Work* p, const Msg& m) {
  if (m.id != kList) return 0;
  switch (m.code) {
    case notify::ItemChanged: {
      const auto* n = static_cast<const ListNotice*>(m.ptr);
      p->row = n->row;
      // Without a row the character falls back to 0, which is also a real character; Current tells
      // the two apart by the row.
      p->character = n->row >= 0 ? static_cast<u32>(page.Item(kList).List().Data(n->row)) : 0;
      RefreshControls(page, work, p);
      return 1;
    }
    case notify::Click: {
      const auto* n = static_cast<const ListNotice*>(m.ptr);
      p->row = n->row;
      p->character = n->row >= 0 ? static_cast<u32>(page.Item(kList).List().Data(n->row)) : 0;
      // A click beside the rows clears the selection, so the controls are refreshed to their
      // disabled state.
      if (n->row < 0) {
        RefreshControls(page, work, p);
        return 1;
      }
      if (n->sub == kColourColumn) ChooseCharacterColour(page, work, p);
      else if (n->sub == kVoiceColumn && IsChecked(page, kVoiceBox)) OpenVolumePopup(page, work, p, n->row);
      return 1;
    }
    case notify::CustomDraw: {
      auto* n = static_cast<ListDrawNotice*>(m.ptr);
      const u32 c = static_cast<u32>(page.Item(kList).List().Data(n->row));
      // The defaults are set for every cell, with the top byte masked off; the colour cell then
      // replaces its background below.
      n->textColour = colour::Text & 0xFFFFFF;
      n->backColour = colour::Window & 0xFFFFFF;
      if (n->sub == kColourColumn && c < kSystemInfCharacterCount && work->values.characters[c].colourOn) {
        // The colour cell shows the colour itself, also on the selected row.
        n->selected = false;
        // The setting holds the colour in COLORREF order, with red in the lowest byte, and the
        // list expects RGB, hence the conversion.
        n->backColour = ColorRefToRgb(work->values.characters[c].colour);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// Handles the colour button and the two check boxes. A click with no character selected is taken
// as handled but changes nothing.
intptr_t CharacterPageCommand(Dialog& page, CSettingWork* work, SPage12Work* p, const Msg& m) {
  SettingCharacterValues* v = Current(work, p);
  if (m.id == kColourButton) {
    if (m.code == cmd::Clicked) ChooseCharacterColour(page, work, p);
    return 1;
  }
  if ((m.id != kColourBox && m.id != kVoiceBox) || m.code != cmd::Clicked) return 0;
  if (!v) return 1;
  // The box has already changed when the click arrives, so its state is the new value.
  const bool on = IsChecked(page, m.id);
  if (m.id == kColourBox) {
    v->colourOn = on;
    EnableColour(page, on);
  } else {
    v->voiceOn = on;
    EnableVolume(page, on);
  }
  WriteCells(page, work, p->row);
  work->SetChanged();
  return 1;
}

// Takes the volume from the page's slider or from the popup and updates the row's cell at once,
// while the slider is moving.
intptr_t CharacterPageScroll(Dialog& page, CSettingWork* work, SPage12Work* p, const Msg& m) {
  SettingCharacterValues* v = Current(work, p);
  if (!v || (m.id != kVolume && m.id != kPopupSliderId)) return 0;
  if (m.id == kPopupSliderId) {
    // The popup's slider belongs to another dialog, so its position is taken from the message, and
    // the page's own slider is then moved to match.
    v->volume = static_cast<i16>(m.pos);
    page.Item(kVolume).Track().SetPos(m.pos);
  } else {
    v->volume = static_cast<i16>(page.Item(kVolume).Track().Pos());
  }
  WriteCells(page, work, p->row);
  work->SetChanged();
  return 1;
}

// Paints the colour button as a swatch of the stored colour, or in the plain face colour when no
// character is selected.
intptr_t CharacterPageDrawItem(CSettingWork* work, SPage12Work* p, const Msg& m) {
  auto* dc = static_cast<DrawContext*>(m.ptr);
  if (m.id != kColourButton || !dc || !dc->canvas) return 0;
  const SettingCharacterValues* v = Current(work, p);
  Canvas& c = *dc->canvas;
  const Rect r = dc->rect;
  c.Fill(r, v ? plat::ui::ColorRefToArgb(v->colour) : colour::Face);
  // The extra frames are nested so that they do not cover one another: the pressed one lies 1
  // pixel in, the disabled one 2 and the focus mark 3.
  if (dc->pressed) {
    c.Sunken(r);
    c.Frame({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0xFF000000u);
  } else {
    c.Raised(r);
    if (dc->disabled) c.Frame({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, colour::Shadow);
  }
  if (dc->focused) c.FocusRect({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
  return 1;
}

}  // namespace

// Init runs before the page work is looked up, since it creates that work. Other messages are
// ignored while the current work is missing or belongs to another page.
intptr_t CharacterPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  if (m.kind == MsgKind::Init) return CharacterPageInit(page, work);
  SPage12Work* p = PageOf(work);
  if (!p) return 0;
  switch (m.kind) {
    case MsgKind::Notify:
      return CharacterPageNotify(page, work, p, m);
    case MsgKind::Command:
      return CharacterPageCommand(page, work, p, m);
    case MsgKind::Scroll:
      return CharacterPageScroll(page, work, p, m);
    case MsgKind::DrawItem:
      return CharacterPageDrawItem(work, p, m);
    case MsgKind::Destroy:
      // Detaches the page work, so p must not be used after this.
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
