/*
 * Lays out a report list's header, cells and scroll bar, and turns drags, presses, wheel turns and
 * cell edits into changes of its ListPart. Rectangles are worked out afresh from the control's
 * bounds, the column order and widths, and the first row shown. Scrolling goes through
 * ScrollListTo, which keeps that first row in range. A cell edit runs from BeginListCellEdit
 * through a hook on a temporary edit control to FinishEdit, which tells the dialog procedure,
 * stores an accepted text and removes the control. Hook and starter share one EditState, whose
 * ending flag lets the edit finish once.
 */
#include "platform/ui/ListView.h"

#include <algorithm>
#include <memory>

#include "platform/base/Keyboard.h"

namespace plat::ui {

// ---- the user's column layout -------------------------------------------------------

bool ListPart::SetData(int row, intptr_t data) {
  if (row < 0 || row >= Count()) return false;
  rows_[row].data = data;
  return true;
}

bool ListPart::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return false;
  // A divider dragged left past the column's start gives a negative width, which is kept as 0.
  columns_[column].width = std::max(0, width);
  return true;
}

int ListPart::ColumnWidth(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[column].width : 0;
}

std::vector<int> ListPart::ColumnOrder() const {
  // An empty order_ stands for the plain order, counted out from the current columns: three give
  // {0, 1, 2}.
  if (!order_.empty()) return order_;
  std::vector<int> order(columns_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  return order;
}

bool ListPart::SetColumnOrder(const std::vector<int>& order) {
  if (order.size() != columns_.size()) return false;
  // Sorting a copy shows whether the order names each column exactly once: {2, 0, 1} passes, {0,
  // 0, 2} fails at its second place.
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i] != static_cast<int>(i)) return false;
  order_ = order;
  return true;
}

// ---- geometry ---------------------------------------------------------------------

namespace {

bool Usable(const Control& c) { return !c.IsNull() && c.Kind() == CtlKind::ListView && c.Visible() && c.Enabled(); }

// The left edge of a column and its width, counted in the order shown.
bool ColumnSpan(const Control& list, int column, i32* left, i32* width) {
  const ListPart& l = list.List();
  i32 x = list.Bounds().left + listview::kInset;
  for (int c : l.ColumnOrder()) {
    if (c == column) {
      *left = x;
      *width = l.ColumnWidth(c);
      return true;
    }
    // With widths 50, 30, 40 and the order {2, 0, 1}, column 0 starts 40 past the inset.
    x += l.ColumnWidth(c);
  }
  return false;
}

}  // namespace

Rect ListHeaderItemRect(const Control& list, int column) {
  i32 x = 0, w = 0;
  if (list.IsNull() || !ColumnSpan(list, column, &x, &w)) return {};
  const i32 top = list.Bounds().top + listview::kInset;
  return {x, top, x + w, top + listview::kHeaderHeight};
}

Rect ListCellRect(const Control& list, int row, int sub) {
  i32 x = 0, w = 0;
  if (list.IsNull() || row < list.List().Top() || row >= list.List().Top() + ListVisibleRows(list) ||
      row >= list.List().Count() || !ColumnSpan(list, sub, &x, &w)) {
    return {};
  }
  // Rows count from the first one shown: with Top() 5, row 7 starts 2 + 20 + 2 * 18 = 58 below the
  // list's top edge.
  const i32 top = list.Bounds().top + listview::kInset + listview::kHeaderHeight +
                  (row - list.List().Top()) * listview::kRowHeight;
  return {x, top, x + w, top + listview::kRowHeight};
}

// ---- scrolling ----------------------------------------------------------------------

int ListVisibleRows(const Control& list) {
  const i32 rows = (list.Bounds().Height() - 2 * listview::kInset - listview::kHeaderHeight) / listview::kRowHeight;
  // A list 100 high holds (100 - 4 - 20) / 18 = 4 whole rows. One too low for a single row still
  // counts as showing 1.
  return std::max(1, static_cast<int>(rows));
}

bool ListHasScrollBar(const Control& list) {
  return !list.IsNull() && list.List().Count() > ListVisibleRows(list);
}

int ListLastTop(const Control& list) { return std::max(0, list.List().Count() - ListVisibleRows(list)); }

Rect ListScrollBarRect(const Control& list) {
  if (!ListHasScrollBar(list)) return {};
  const Rect& b = list.Bounds();
  return {b.right - listview::kInset - listview::kScrollWidth, b.top + listview::kInset, b.right - listview::kInset,
          b.bottom - listview::kInset};
}

Rect ListScrollThumbRect(const Control& list) {
  const Rect bar = ListScrollBarRect(list);
  if (bar.Height() <= 0) return {};
  const i32 track = std::max(0, bar.Height() - 2 * listview::kScrollWidth);
  const i32 count = list.List().Count(), shown = ListVisibleRows(list);
  // A bar exists only when count exceeds shown, so count is not zero here. With a track of 64 and
  // 4 of 16 rows shown the thumb is 16 long; at Top() 6 of a last top of 12 it lies (64 - 16) * 6
  // / 12 = 24 down the track. The track's length is the outer limit, so a very short track still
  // contains its thumb.
  const i32 length = std::min(track, std::max(listview::kScrollMinThumb, track * shown / count));
  const i32 last = ListLastTop(list);
  const i32 at = last > 0 ? (track - length) * list.List().Top() / last : 0;
  const i32 top = bar.top + listview::kScrollWidth + at;
  return {bar.left, top, bar.right, top + length};
}

bool ScrollListTo(Control& list, int top) {
  if (list.IsNull()) return false;
  const int clamped = std::clamp(top, 0, ListLastTop(list));
  if (clamped == list.List().Top()) return false;
  list.List().top_ = clamped;
  return true;
}

void EnsureListRowVisible(Control& list, int row) {
  if (list.IsNull() || row < 0 || row >= list.List().Count()) return;
  const int top = list.List().Top(), shown = ListVisibleRows(list);
  // A row below the view becomes the last one shown: with 4 rows shown, row 10 makes 7 the first.
  if (row < top) ScrollListTo(list, row);
  else if (row >= top + shown) ScrollListTo(list, row - shown + 1);
}

bool PressListScrollBar(Dialog& d, int listId, Point pt) {
  Control& list = d.Item(listId);
  if (!Usable(list)) return false;
  const Rect bar = ListScrollBarRect(list);
  if (pt.x < bar.left || pt.x >= bar.right || pt.y < bar.top || pt.y >= bar.bottom) return false;
  const Rect thumb = ListScrollThumbRect(list);
  // A page is one row less than the view, so one row stays in sight as a landmark: 4 rows shown
  // scroll by 3.
  const int top = list.List().Top(), page = std::max(1, ListVisibleRows(list) - 1);
  if (pt.y < bar.top + listview::kScrollWidth) ScrollListTo(list, top - 1);
  else if (pt.y >= bar.bottom - listview::kScrollWidth) ScrollListTo(list, top + 1);
  else if (pt.y < thumb.top) ScrollListTo(list, top - page);
  else if (pt.y >= thumb.bottom) ScrollListTo(list, top + page);
  // A press on the bar answers true even when the list is at its end or the thumb itself was hit,
  // and nothing scrolled.
  return true;
}

bool WheelList(Dialog& d, int listId, i32 delta) {
  Control& list = d.Item(listId);
  if (!Usable(list) || delta == 0) return false;
  // Whole notches are taken and the rest dropped, but a turn smaller than a notch still counts as
  // one: 300 gives 2, -30 gives -1, which scrolls three rows down.
  const int notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
  return ScrollListTo(list, list.List().Top() - notches * listview::kWheelRows);
}

int ListHeaderItemAt(const Control& list, Point pt) {
  for (int c : list.List().ColumnOrder()) {
    const Rect r = ListHeaderItemRect(list, c);
    // Right and bottom edges are left out, so a point on a shared edge belongs to the column on
    // its right alone.
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return c;
  }
  return -1;
}

// ---- header ------------------------------------------------------------------------

bool DragListColumn(Dialog& d, int listId, int column, int position) {
  Control& list = d.Item(listId);
  const int count = static_cast<int>(list.List().Columns().size());
  if (!Usable(list) || column < 0 || column >= count || position < 0 || position >= count) return false;
  std::vector<int> order = list.List().ColumnOrder();
  order.erase(std::find(order.begin(), order.end(), column));
  // The position counts places after the column was taken out: moving column 0 of {0, 1, 2} to 2
  // leaves {1, 2} and gives {1, 2, 0}.
  order.insert(order.begin() + position, column);
  list.List().SetColumnOrder(order);
  HeaderNotice n{column, position, list.List().ColumnWidth(column)};
  Msg m{MsgKind::Notify, listId, notify::HeaderEndDrag};
  m.ptr = &n;
  d.Send(m);
  return true;
}

bool ResizeListColumn(Dialog& d, int listId, int column, int width) {
  Control& list = d.Item(listId);
  if (!Usable(list) || !list.List().SetColumnWidth(column, width)) return false;
  const std::vector<int> order = list.List().ColumnOrder();
  // The notice carries the width as stored, after the clamp, not the one asked for.
  HeaderNotice n{column, static_cast<int>(std::find(order.begin(), order.end(), column) - order.begin()),
                 list.List().ColumnWidth(column)};
  Msg m{MsgKind::Notify, listId, notify::HeaderEndTrack};
  m.ptr = &n;
  d.Send(m);
  return true;
}

// ---- editing a cell -----------------------------------------------------------------

namespace {

// Sent to the edit control (through any hook put in front of it) to end the edit.
constexpr int kEndEditMessage = 0x7FF1;

struct EditState {
  int listId = 0;
  int row = 0;
  int sub = 0;
  bool ending = false;
};

void FinishEdit(Dialog& d, EditState& s, bool cancel) {
  if (s.ending) return;
  // Set before anything else, because moving the focus and removing the control below can bring
  // FocusOut or Destroy back through the hook; a second entry then returns at once and the
  // procedure hears of one end only.
  s.ending = true;
  Control& edit = d.Item(kListEditId);
  Control& list = d.Item(s.listId);
  ListEditNotice n{s.row, s.sub, &edit, edit.Text(), cancel};
  // The focus goes back to the list before the edit control goes.
  if (!list.IsNull() && d.Focus() == &edit) d.SetFocus(&list);
  Msg m{MsgKind::Notify, s.listId, notify::EndLabelEdit};
  m.ptr = &n;
  const bool take = d.Send(m) != 0;
  // The text comes from the notice, which took its copy before the procedure ran. A cancelled edit
  // is reported too, but its answer cannot change the cell.
  if (take && !cancel && !list.IsNull()) list.List().SetCell(s.row, s.sub, n.text);
  d.RemoveControl(kListEditId);
}

ControlHook EditHook(std::shared_ptr<EditState> state) {
  return [state](Control& edit, const Msg& m, intptr_t* result) {
    Dialog& d = *edit.Owner();
    *result = 0;
    switch (m.kind) {
      case MsgKind::KeyDown:
        if (m.code == static_cast<int>(vk::kReturn) || m.code == static_cast<int>(vk::kEscape)) {
          FinishEdit(d, *state, m.code == static_cast<int>(vk::kEscape));
          return true;
        }
        return false;
      case MsgKind::FocusOut:
        // Leaving the control keeps the text, as Enter does; only Esc or a cancelling end message
        // drops it.
        FinishEdit(d, *state, false);
        return false;
      case MsgKind::User:
        if (m.id != kEndEditMessage) return false;
        FinishEdit(d, *state, m.code != 0);
        return true;
      case MsgKind::Destroy:
        state->ending = true;  // the dialog or the control went: nothing is left to tell
        return false;
      default:
        return false;
    }
  };
}

}  // namespace

Control* ListEditControl(Dialog& d) {
  Control& edit = d.Item(kListEditId);
  return edit.IsNull() ? nullptr : &edit;
}

bool BeginListCellEdit(Dialog& d, int listId, int row, int sub) {
  Control& list = d.Item(listId);
  if (!Usable(list)) return false;
  // A row scrolled out of view comes into it to be edited.
  EnsureListRowVisible(list, row);
  const Rect cell = ListCellRect(list, row, sub);
  if (cell.Width() <= 0 && cell.Height() <= 0) return false;
  // Edits share one control id, so the running one ends first. This also comes before the cell's
  // text is read below, since that end may store a new text in the same cell.
  if (ListEditControl(d)) EndListCellEdit(d, false);
  ControlRow row0{kListEditId, CtlKind::Edit, list.List().Cell(row, sub), cell, ctl::TabStop};
  Control& edit = d.AddControl(row0, cell);
  if (edit.IsNull()) return false;
  auto state = std::make_shared<EditState>(EditState{listId, row, sub, false});
  d.Hook(kListEditId, EditHook(state));
  ListEditNotice n{row, sub, &edit, {}, false};
  Msg m{MsgKind::Notify, listId, notify::BeginLabelEdit};
  m.ptr = &n;
  if (d.Send(m) != 0) {
    // Marked as ending first, so that removing a refused control sends no EndLabelEdit for an edit
    // that never began.
    state->ending = true;
    d.RemoveControl(kListEditId);
    return false;
  }
  // Looked up again, since the procedure may have ended the edit while it handled the notice.
  if (Control* e = ListEditControl(d)) d.SetFocus(e);
  return true;
}

bool EndListCellEdit(Dialog& d, bool cancel) {
  Control* edit = ListEditControl(d);
  if (!edit) return false;
  // Once started, an edit's state is held by its hook alone, so the end is asked for by message:
  // code 1 cancels, 0 keeps the text.
  d.SendToControl(*edit, {MsgKind::User, kEndEditMessage, cancel ? 1 : 0});
  return true;
}

}  // namespace plat::ui
