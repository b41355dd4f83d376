#pragma once
// What a report list view does beyond rows and cells: the geometry of its
// header and cells, the user's column layout (a header dragged to another
// place, a divider dragged to another width) and editing a cell in place.
//
// Editing: in a list with ctl::EditLabels, a click on a cell of the row that
// was already selected starts an edit of that cell (BeginListCellEdit does
// the same from code). An edit control (id kListEditId) is added over the
// cell with the cell's text and takes the focus, and the dialog procedure
// gets Notify BeginLabelEdit with a ListEditNotice naming it; a non-zero
// answer refuses the edit and the control goes. Enter, or the focus leaving
// the control, ends the edit with its text, Esc ends it cancelled; the
// procedure gets Notify EndLabelEdit, and a non-zero answer to an edit that
// was not cancelled puts the text into the cell. One edit runs at a time in
// a dialog.
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Dialog.h"

namespace plat::ui {

// The parts of a list view, in pixels: the frame's inset, the header's and
// each row's height (the painter and the mouse share them).
namespace listview {
constexpr i32 kInset = 2;
constexpr i32 kHeaderHeight = 20;
constexpr i32 kRowHeight = 18;
// The vertical scroll bar, at the list's right inside its frame, shown when
// the rows do not all fit: an arrow box at each end, the track between.
constexpr i32 kScrollWidth = 16;
constexpr i32 kScrollMinThumb = 8;
// Rows a wheel notch scrolls.
constexpr int kWheelRows = 3;
}  // namespace listview

// The list flag that lets the user edit cells (beside the flags of Template.h).
namespace ctl {
constexpr u32 EditLabels = 1u << 11;
}

constexpr int kListEditId = 0x7FF0;

struct ListEditNotice {
  int row = 0;
  int sub = 0;
  Control* edit = nullptr;  // BeginLabelEdit: the edit control over the cell
  std::u16string text;      // EndLabelEdit: the text typed
  bool cancelled = false;   // EndLabelEdit: Esc, or the edit went with its list
};

struct HeaderNotice {
  int column = 0;    // index in Columns()
  int position = 0;  // HeaderEndDrag: its new place from the left
  int width = 0;     // HeaderEndTrack: its new width
};

// Scrolling: the rows that fit whole under the header, whether the list
// shows its scroll bar (more rows than fit), the bar's rectangle and its
// thumb's (client coordinates; empty without a bar), and the first row
// shown kept between 0 and the last first row that still fills the list.
int ListVisibleRows(const Control& list);
bool ListHasScrollBar(const Control& list);
Rect ListScrollBarRect(const Control& list);
Rect ListScrollThumbRect(const Control& list);
int ListLastTop(const Control& list);
// Scrolls the list so that `top` is its first row shown (clamped); false
// when it did not move.
bool ScrollListTo(Control& list, int top);
// Scrolls as little as needed for `row` to show whole.
void EnsureListRowVisible(Control& list, int row);

// A column's header and a cell, in the client coordinates of the dialog
// that owns the list; empty for a column or row that does not exist or a
// row scrolled out of view.
Rect ListHeaderItemRect(const Control& list, int column);
Rect ListCellRect(const Control& list, int row, int sub);
// The column whose header lies under a client point (-1: none).
int ListHeaderItemAt(const Control& list, Point clientPt);

// ---- input, as a user gives it ----------------------------------------------------
// Each answers false when the list is missing, hidden or disabled, or the
// column, place or row does not exist.
// The header of `column` dragged to `position` (0: leftmost).
bool DragListColumn(Dialog& d, int listId, int column, int position);
// The divider after `column` dragged so that the column is `width` wide.
bool ResizeListColumn(Dialog& d, int listId, int column, int width);
// A press at a client point of the list's scroll bar: an arrow scrolls one
// row, the track above or below the thumb a page; false when the point is
// not on the bar.
bool PressListScrollBar(Dialog& d, int listId, Point clientPt);
// The wheel over the list: `delta` 120 a notch, positive away from the
// user (up the list); false when nothing moved.
bool WheelList(Dialog& d, int listId, i32 delta);
// Starts an edit of a cell (ends a running one first); false when the list
// refuses it.
bool BeginListCellEdit(Dialog& d, int listId, int row, int sub);
// Ends the running edit, with its text or cancelled; false when none runs.
bool EndListCellEdit(Dialog& d, bool cancel);
// The running edit's control, or null.
Control* ListEditControl(Dialog& d);

}  // namespace plat::ui
