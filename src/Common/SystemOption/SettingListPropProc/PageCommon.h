#pragma once
// Small helpers the page procedures share: groups of controls enabled,
// shown or ticked together, and the one notification a check box or radio
// is read on.
#include <initializer_list>

#include "platform/ui/Dialog.h"

void EnableItems(plat::ui::Dialog& page, std::initializer_list<int> ids, bool enabled);
void ShowItems(plat::ui::Dialog& page, std::initializer_list<int> ids, bool visible);
bool IsChecked(plat::ui::Dialog& page, int id);
void SetChecked(plat::ui::Dialog& page, int id, bool checked);
// A click: the only notification a page reads a check box or radio on.
inline bool IsClick(const plat::ui::Msg& m) { return m.kind == plat::ui::MsgKind::Command && m.code == plat::ui::cmd::Clicked; }
// Ticks the radio of `value` among `ids` (by position) and clears the others;
// a value past the list ticks none.
void CheckRadio(plat::ui::Dialog& page, std::initializer_list<int> ids, u32 value);
// A track bar's range and position (with the redraw the painter does anyway).
void SetTrack(plat::ui::Dialog& page, int id, int lo, int hi, int pos);
