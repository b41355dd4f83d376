/*
 * Looks up controls on a page by id and applies one state to them, alone or as a group. The
 * helpers keep no state of their own.
 */
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"

using namespace plat::ui;

void EnableItems(Dialog& page, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) page.Item(id).Enable(enabled);
}

void ShowItems(Dialog& page, std::initializer_list<int> ids, bool visible) {
  for (int id : ids) page.Item(id).Show(visible);
}

bool IsChecked(Dialog& page, int id) { return page.Item(id).Checked(); }

void SetChecked(Dialog& page, int id, bool checked) { page.Item(id).SetChecked(checked); }

// Positions count from 0: ids {1318, 1319, 1320} with value 2 tick 1320.
void CheckRadio(Dialog& page, std::initializer_list<int> ids, u32 value) {
  u32 n = 0;
  for (int id : ids) page.Item(id).SetChecked(n++ == value);
}

void SetTrack(Dialog& page, int id, int lo, int hi, int pos) {
  TrackPart& t = page.Item(id).Track();
  t.SetRange(lo, hi);
  t.SetPos(pos);
}
