/*
 * Runs three option pages over one shared CSettingWork, each with its own template and message
 * procedure. On Init a procedure registers a page object and copies the stored values into the
 * controls; on a click it writes the new state into the work and marks it as changed. The first
 * page only displays the popup origin, which belongs to another group of values. The second has
 * two boxes that depend on others, and the third ends in a three-way radio group.
 */
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

using namespace plat::ui;

namespace {
constexpr u32 kOptionPagesTab = ctl::TabStop;
}  // namespace

const DialogTemplate& OptionA0PageTemplate() {
  // Built once, on the first call; later calls return the same object.
  static const DialogTemplate t = MakePageTemplate(
      kOptionA0PageTemplateId, u"オプション A",
      {
          {-1, CtlKind::GroupBox, u"ポップアップの基準位置", {4, 4, 283, 50}, 0},
          {1029, CtlKind::Radio, u"画面の右下", {14, 16, 200, 26}, kOptionPagesTab | ctl::GroupStart},
          {1030, CtlKind::Radio, u"画面の左上", {14, 27, 200, 37}, kOptionPagesTab},
          {1031, CtlKind::Radio, u"マウスの位置", {14, 38, 200, 48}, kOptionPagesTab},
          {1046, CtlKind::Check, u"オプション A0 (1)", {10, 58, 280, 68}, kOptionPagesTab | ctl::GroupStart},
          {1043, CtlKind::Check, u"オプション A0 (2)", {10, 72, 280, 82}, kOptionPagesTab},
          {1045, CtlKind::Check, u"オプション A0 (3)", {10, 86, 280, 96}, kOptionPagesTab},
          {1188, CtlKind::Check, u"オプション A1", {10, 100, 280, 110}, kOptionPagesTab},
      });
  return t;
}

const DialogTemplate& OptionE3PageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kOptionE3PageTemplateId, u"オプション E",
      {
          {1302, CtlKind::Check, u"オプション E3", {10, 8, 280, 18}, kOptionPagesTab},
          {1307, CtlKind::Check, u"オプション E4", {22, 22, 280, 32}, kOptionPagesTab},
          {1308, CtlKind::Check, u"オプション E5", {10, 36, 280, 46}, kOptionPagesTab},
          {1303, CtlKind::Check, u"オプション E6", {10, 50, 280, 60}, kOptionPagesTab},
          {1304, CtlKind::Check, u"オプション E7", {10, 64, 280, 74}, kOptionPagesTab},
          {1305, CtlKind::Check, u"オプション E8", {22, 78, 280, 88}, kOptionPagesTab},
          {1306, CtlKind::Check, u"オプション E9", {10, 92, 280, 102}, kOptionPagesTab},
      });
  return t;
}

// Ids 1306 to 1308 also occur on the E3 page, where they stand for other options. Ids are
// meaningful only within their page, so each page needs its own mapping to fields.
const DialogTemplate& OptionEAPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kOptionEAPageTemplateId, u"オプション F",
      {
          {1306, CtlKind::Check, u"オプション EA", {10, 8, 280, 18}, kOptionPagesTab},
          {1307, CtlKind::Check, u"オプション EB", {10, 22, 280, 32}, kOptionPagesTab},
          {1308, CtlKind::Check, u"オプション EC", {10, 36, 280, 46}, kOptionPagesTab},
          {1309, CtlKind::Check, u"オプション ED", {10, 50, 280, 60}, kOptionPagesTab},
          {-1, CtlKind::GroupBox, u"オプション EE", {4, 66, 283, 112}, 0},
          {1312, CtlKind::Radio, u"0", {14, 78, 200, 88}, kOptionPagesTab | ctl::GroupStart},
          {1310, CtlKind::Radio, u"1", {14, 89, 200, 99}, kOptionPagesTab},
          {1313, CtlKind::Radio, u"2", {14, 100, 200, 110}, kOptionPagesTab},
      });
  return t;
}

// One type for each page, none with members of its own; the edited values stay in the work.
struct SPage11Work : CSettingPageWork {};
struct SPage14Work : CSettingPageWork {};
struct SPage15Work : CSettingPageWork {};

namespace {

// ---- option bits A0 and A1 ---------------------------------------------------------

bool* OptionASwitch(SettingOptionAValues& v, int id) {
  // Used for loading and for storing, so both directions agree on the field. Init dereferences the
  // result without a test, so the ids it loops over must all be listed here.
  switch (id) {
    case 1046: return &v.a0[0];
    case 1043: return &v.a0[1];
    case 1045: return &v.a0[2];
    case 1188: return &v.a1;
    default: return nullptr;
  }
}

// Marks the radio from the others group, not from the option A values. The list order gives the
// mode: 1029 for 0, 1030 for 1 and 1031 for 2.
void ShowPopupOrigin(Dialog& page, CSettingWork* work) {
  CheckRadio(page, {1029, 1030, 1031}, work->values.others.popupOriginMode);
}

// ---- options E3 to E9 --------------------------------------------------------------

// The boxes by option E3..E9; E4 shows and is enabled only while E3 is on, E8 likewise under E7.
constexpr int kOptionEIds[7] = {1302, 1307, 1308, 1303, 1304, 1305, 1306};

// Turns a control id into an index of v.e, such as 1304 into 4. The ids are not in numeric order,
// so the table is searched; -1 means the id is not an option box.
int OptionEIndex(int id) {
  for (int i = 0; i < 7; ++i)
    if (kOptionEIds[i] == id) return i;
  return -1;
}

// With the gate off, the dependent box is disabled and shown unticked, but its stored value is not
// touched. If e[0] is false and e[1] true, box 1307 appears empty; ticking 1302 sets e[0], and
// 1307 comes back ticked.
void GateOptionE(Dialog& page, const SettingOptionEValues& v, int gate, int dependant) {
  const bool on = v.e[gate];
  page.Item(kOptionEIds[dependant]).Enable(on);
  SetChecked(page, kOptionEIds[dependant], on && v.e[dependant]);
}

// ---- options EA to EE --------------------------------------------------------------

bool* OptionEASwitch(SettingOptionEAValues& v, int id) {
  switch (id) {
    case 1306: return &v.ea;
    case 1307: return &v.eb;
    case 1308: return &v.ec;
    case 1309: return &v.ed;
    default: return nullptr;
  }
}

}  // namespace

intptr_t OptionA0PageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  SettingOptionAValues& v = work->values.optionA;
  switch (m.kind) {
    case MsgKind::Init:
      work->SetCurrentPage(new SPage11Work);
      ShowPopupOrigin(page, work);
      for (int id : {1046, 1043, 1045, 1188}) SetChecked(page, id, *OptionASwitch(v, id));
      return 1;
    case MsgKind::Command:
      // Tested before the notification code, so any command from these radios, not just a click,
      // puts the stored mark back. SetChanged is not called, as nothing was edited.
      if (m.id >= 1029 && m.id <= 1031) {
        // The radios only show the mode: a click leaves it and the marks as they were.
        ShowPopupOrigin(page, work);
        return 1;
      }
      if (bool* field = OptionASwitch(v, m.id)) {
        // Other notifications from a check box carry no new state and leave the field alone.
        if (m.code != cmd::Clicked) return 0;
        *field = IsChecked(page, m.id);
        work->SetChanged();
        return 1;
      }
      return 0;
    case MsgKind::Destroy:
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}

intptr_t OptionE3PageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  SettingOptionEValues& v = work->values.optionE;
  switch (m.kind) {
    case MsgKind::Init:
      work->SetCurrentPage(new SPage14Work);
      // Loads all boxes with their raw values. The two gates must follow, because this loop may
      // tick a dependent box whose gate is off.
      for (int i = 0; i < 7; ++i) SetChecked(page, kOptionEIds[i], v.e[i]);
      GateOptionE(page, v, 0, 1);
      GateOptionE(page, v, 4, 5);
      return 1;
    case MsgKind::Command: {
      const int i = OptionEIndex(m.id);
      if (i < 0 || m.code != cmd::Clicked) return 0;
      v.e[i] = IsChecked(page, m.id);
      // Only a change of a gate needs this: index 0 (1302) controls index 1 (1307), and index 4
      // (1304) controls index 5 (1305).
      if (i == 0) GateOptionE(page, v, 0, 1);
      if (i == 4) GateOptionE(page, v, 4, 5);
      work->SetChanged();
      return 1;
    }
    case MsgKind::Destroy:
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}

intptr_t OptionEAPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  SettingOptionEAValues& v = work->values.optionEA;
  switch (m.kind) {
    case MsgKind::Init:
      work->SetCurrentPage(new SPage15Work);
      for (int id : {1306, 1307, 1308, 1309}) SetChecked(page, id, *OptionEASwitch(v, id));
      // The radios are listed by value, not by id: 1312 is 0, 1310 is 1 and 1313 is 2. The command
      // branch below stores the same numbers, so the two must be changed together.
      CheckRadio(page, {1312, 1310, 1313}, v.ee);
      return 1;
    case MsgKind::Command:
      if (m.code != cmd::Clicked) return 0;
      if (bool* field = OptionEASwitch(v, m.id)) *field = IsChecked(page, m.id);
      else if (m.id == 1312) v.ee = 0;
      else if (m.id == 1310) v.ee = 1;
      else if (m.id == 1313) v.ee = 2;
      else return 0;
      // Reached only after one of the known controls was stored; other ids have already returned
      // 0.
      work->SetChanged();
      return 1;
    case MsgKind::Destroy:
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}
