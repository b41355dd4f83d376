#pragma once
// The controls of a dialog. One class holds what every kind shares (id,
// text, place, enabled, visible, check state, user data); the kinds with
// more state keep it in a part reached through Combo(), Track(), List() and
// Tree(). A missing id gives the dialog's null control, whose calls do
// nothing and read as empty.
#include <string>
#include <vector>

#include "platform/ui/Msg.h"
#include "platform/ui/Template.h"

namespace plat::ui {

// A label's "&" marks: the letter after the first single "&" (upper case,
// 0: none), and the text as shown ("&&" shows one "&") with the marked
// letter's place (-1: none).
char16_t MnemonicOf(std::u16string_view text);
std::u16string MnemonicDisplayText(std::u16string_view text, int* underline);

struct ComboItem {
  std::u16string text;
  intptr_t data = 0;
};

class ComboPart {
 public:
  int Add(std::u16string_view text, intptr_t data = 0);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  int Selection() const { return sel_; }
  // -1 clears the selection; an index past the end is refused (false).
  bool Select(int index);
  intptr_t Data(int index) const;
  std::u16string ItemText(int index) const;
  const std::vector<ComboItem>& Items() const { return items_; }
  // While its list is open (Dialog::DropDown): the item the pointer or the
  // arrows point at, and the first item the list shows.
  bool Dropped() const { return dropped_; }
  int Hot() const { return hot_; }
  int FirstShown() const { return first_; }

 private:
  friend class Dialog;
  std::vector<ComboItem> items_;
  int sel_ = -1;
  bool dropped_ = false;
  int hot_ = -1;
  int first_ = 0;
};

// The open list of a drop-down: rows of a fixed height below the box (above
// it when the dialog has no room below), at most kDropRows rows shown.
constexpr i32 kDropRowHeight = 18;
constexpr int kDropRows = 10;

class TrackPart {
 public:
  void SetRange(int lo, int hi);
  void SetPage(int page) { page_ = page; }
  void SetTicks(int frequency) { ticks_ = frequency; }
  void SetPos(int pos);
  void SetSelection(int start, int end);
  int Min() const { return lo_; }
  int Max() const { return hi_; }
  int Page() const { return page_; }
  int Ticks() const { return ticks_; }
  int Pos() const { return pos_; }
  int SelStart() const { return selStart_; }
  int SelEnd() const { return selEnd_; }

 private:
  int lo_ = 0, hi_ = 100, page_ = 10, ticks_ = 1, pos_ = 0, selStart_ = 0, selEnd_ = 0;
};

struct ListColumn {
  std::u16string title;
  int width = 60;
  int align = 0;  // 0 left, 1 right, 2 centre
};

struct ListRow {
  std::vector<std::u16string> cells;
  intptr_t data = 0;
};

struct ListNotice {
  int row = -1;
  int sub = 0;
  int oldRow = -1;
};

// Asked of the dialog procedure per cell while painting; it may change the colours.
struct ListDrawNotice {
  int row = 0;
  int sub = 0;
  u32 textColour = 0;  // 0x00RRGGBB
  u32 backColour = 0;
  bool selected = false;  // the cell is drawn selected; the procedure may clear it
};

class Control;
bool ScrollListTo(Control& list, int top);

class ListPart {
 public:
  void AddColumn(std::u16string_view title, int width, int align = 0);
  const std::vector<ListColumn>& Columns() const { return columns_; }
  int Insert(int at, std::u16string_view first, intptr_t data = 0);
  bool SetCell(int row, int sub, std::u16string_view text);
  std::u16string Cell(int row, int sub) const;
  bool Delete(int row);
  void Clear();
  int Count() const { return static_cast<int>(rows_.size()); }
  intptr_t Data(int row) const;
  const std::vector<ListRow>& Rows() const { return rows_; }
  int Selection() const { return sel_; }
  // The first row shown: the list scrolls by whole rows (ListView.h).
  int Top() const { return top_; }
  // The value stored with a row; false for a row that does not exist.
  bool SetData(int row, intptr_t data);
  // The user's layout (ListView.cpp): a column's width, clamped to 0 and
  // more, and the order the columns are shown in, as indices of Columns()
  // from left to right (a new column is shown last).
  bool SetColumnWidth(int column, int width);
  int ColumnWidth(int column) const;
  std::vector<int> ColumnOrder() const;
  // False, and the order kept, unless `order` is a permutation of the columns.
  bool SetColumnOrder(const std::vector<int>& order);

 private:
  friend class Dialog;
  std::vector<ListColumn> columns_;
  std::vector<ListRow> rows_;
  friend bool ScrollListTo(Control& list, int top);
  std::vector<int> order_;  // empty: the columns' own order
  int sel_ = -1;
  int top_ = 0;
};

using TreeItem = int;  // 0 is "no item" (the root as a parent)

struct TreeNode {
  TreeItem handle = 0;
  TreeItem parent = 0;
  std::u16string text;
  intptr_t data = 0;
  bool expanded = false;
  bool checked = false;
};

struct TreeNotice {
  TreeItem newItem = 0;
  TreeItem oldItem = 0;
  intptr_t newData = 0;
  intptr_t oldData = 0;
};

class TreePart {
 public:
  // Appends after the parent's last child; 0 when the parent does not exist.
  TreeItem Insert(TreeItem parent, std::u16string_view text, intptr_t data = 0);
  bool Remove(TreeItem item);  // with its children
  void Clear();
  bool Expand(TreeItem item, bool expanded = true);
  const TreeNode* Node(TreeItem item) const;
  TreeNode* Node(TreeItem item);
  TreeItem Selection() const { return sel_; }
  // The items in display order (children after their parent), with depth;
  // collapsed items' children are left out unless `all`.
  std::vector<std::pair<TreeItem, int>> Visible(bool all = false) const;
  int Count() const { return static_cast<int>(nodes_.size()); }

 private:
  friend class Dialog;
  void Walk(TreeItem parent, int depth, bool all, std::vector<std::pair<TreeItem, int>>* out) const;
  std::vector<TreeNode> nodes_;
  TreeItem next_ = 1;
  TreeItem sel_ = 0;
};

class Control;

// Where a track bar shows its positions, in the control's own pixels along
// its axis (x, or y when vertical; the minimum at the left or top). The
// painter and the mouse share it, so a drag lands where the thumb is drawn.
namespace track {
constexpr i32 kEnd = 12;        // from each end of the control to the first and last position
constexpr i32 kThumbHalf = 5;   // half the thumb's extent along the axis
i32 Length(const Control& c);   // pixels between the first and the last position
i32 PixelOf(const Control& c, int pos);
int PosAt(const Control& c, i32 along);  // the nearest position, clamped to the range
i32 Along(const Control& c, Point local);  // a point's coordinate along the axis
}  // namespace track

class Control {
 public:
  Control() = default;  // the null control
  Control(Dialog* owner, const ControlRow& row, const Rect& px);

  bool IsNull() const { return owner_ == nullptr; }
  int Id() const { return id_; }
  CtlKind Kind() const { return kind_; }
  u32 Flags() const { return flags_; }
  Dialog* Owner() const { return owner_; }

  const std::u16string& Text() const { return text_; }
  // Changing an edit's text sends Command{id, cmd::Change}, as typing does.
  void SetText(std::u16string_view text);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const { return !(flags_ & ctl::Disabled); }
  void Enable(bool enabled);
  bool Visible() const { return !(flags_ & ctl::Hidden); }
  void Show(bool visible);
  const Rect& Bounds() const { return bounds_; }  // pixels, in the dialog's client area
  void SetBounds(const Rect& px);
  intptr_t UserData() const { return userData_; }
  void SetUserData(intptr_t v) { userData_ = v; }
  int Limit() const { return limit_; }
  void SetLimit(int characters) { limit_ = characters; }
  // Whether Tab and the arrows can reach it.
  bool CanFocus() const;

  ComboPart& Combo() { return combo_; }
  TrackPart& Track() { return track_; }
  ListPart& List() { return list_; }
  TreePart& Tree() { return tree_; }
  const ComboPart& Combo() const { return combo_; }
  const TrackPart& Track() const { return track_; }
  const ListPart& List() const { return list_; }
  const TreePart& Tree() const { return tree_; }

  // The mnemonic character of the text (upper case), 0 when it has none.
  char16_t Mnemonic() const;
  // The text as shown: "&&" becomes "&", a single '&' is dropped; *underline
  // receives the index of the underlined character (-1 when none).
  std::u16string DisplayText(int* underline = nullptr) const;

 private:
  friend class Dialog;
  Dialog* owner_ = nullptr;
  int id_ = 0;
  CtlKind kind_ = CtlKind::Static;
  u32 flags_ = 0;
  std::u16string text_;
  Rect bounds_;
  bool checked_ = false;
  intptr_t userData_ = 0;
  int limit_ = 0;  // 0: none
  ComboPart combo_;
  TrackPart track_;
  ListPart list_;
  TreePart tree_;
  ControlHook hook_;
};

}  // namespace plat::ui
