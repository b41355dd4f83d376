/*
 * Keeps the state behind a dialog's controls and the arithmetic on it; nothing is drawn here. Bad
 * indices and handles are refused or read as empty, except that a list insertion out of range
 * appends. When rows or tree items go, a selection on them is cleared, and a list's selection
 * index is shifted to stay on its row. The parts change their data without telling the dialog; the
 * one notice sent from here is the Change command of an edit, from Control::SetText.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Dialog.h"

namespace plat::ui {

// ---- combo ----------------------------------------------------------------------

int ComboPart::Add(std::u16string_view text, intptr_t data) {
  items_.push_back({std::u16string(text), data});
  return Count() - 1;
}

void ComboPart::Clear() {
  items_.clear();
  sel_ = -1;
  hot_ = -1;
  first_ = 0;
}

bool ComboPart::Select(int index) {
  if (index < -1 || index >= Count()) return false;
  sel_ = index;
  return true;
}

intptr_t ComboPart::Data(int index) const { return index >= 0 && index < Count() ? items_[index].data : 0; }

std::u16string ComboPart::ItemText(int index) const {
  return index >= 0 && index < Count() ? items_[index].text : std::u16string();
}

// ---- track bar ----------------------------------------------------------------

void TrackPart::SetRange(int lo, int hi) {
  // Bounds given in reverse are swapped, which also keeps lo_ <= hi_ as std::clamp requires. The
  // position is then pulled into the new range.
  lo_ = std::min(lo, hi);
  hi_ = std::max(lo, hi);
  pos_ = std::clamp(pos_, lo_, hi_);
}

void TrackPart::SetPos(int pos) { pos_ = std::clamp(pos, lo_, hi_); }

void TrackPart::SetSelection(int start, int end) {
  selStart_ = std::clamp(start, lo_, hi_);
  selEnd_ = std::clamp(end, lo_, hi_);
}

namespace track {

namespace {
bool IsVertical(const Control& c) { return (c.Flags() & ctl::Vertical) != 0; }
}  // namespace

i32 Length(const Control& c) {
  return (IsVertical(c) ? c.Bounds().Height() : c.Bounds().Width()) - 2 * kEnd;
}

i32 PixelOf(const Control& c, int pos) {
  const TrackPart& t = c.Track();
  // On a control 82 pixels wide with range 0 to 255, Length is 58, so position 128 lies at 12 +
  // 128 * 58 / 255 = 41. The max avoids dividing by zero when the range is a single value.
  return kEnd + (pos - t.Min()) * Length(c) / std::max(1, t.Max() - t.Min());
}

int PosAt(const Control& c, i32 along) {
  const TrackPart& t = c.Track();
  const i32 length = std::max(1, Length(c));
  // The inverse of PixelOf; adding half the length rounds to the nearest position. With the same
  // 82-pixel control, pixel 41 gives (29 * 255 + 29) / 58 = 128. Points beyond either end give the
  // minimum or maximum.
  return t.Min() + (std::clamp(along - kEnd, 0, length) * (t.Max() - t.Min()) + length / 2) / length;
}

i32 Along(const Control& c, Point local) { return IsVertical(c) ? local.y : local.x; }

}  // namespace track

// ---- list view ------------------------------------------------------------------

void ListPart::AddColumn(std::u16string_view title, int width, int align) {
  // An empty order means the columns' own order, so the new index is added only once a custom
  // order exists. It must be taken before the push, while size() is still the new column's index.
  if (!order_.empty()) order_.push_back(static_cast<int>(columns_.size()));
  columns_.push_back({std::u16string(title), width, align});
}

int ListPart::Insert(int at, std::u16string_view first, intptr_t data) {
  if (at < 0 || at > Count()) at = Count();
  ListRow row;
  row.cells.emplace_back(first);
  row.data = data;
  rows_.insert(rows_.begin() + at, std::move(row));
  // A row inserted at or above the selected one pushes it down; the index follows so that the same
  // row stays selected.
  if (sel_ >= at) ++sel_;
  return at;
}

bool ListPart::SetCell(int row, int sub, std::u16string_view text) {
  if (row < 0 || row >= Count() || sub < 0) return false;
  auto& cells = rows_[row].cells;
  // Cells skipped over become empty strings: setting sub 3 on a row with one cell leaves 1 and 2
  // empty.
  if (cells.size() <= static_cast<size_t>(sub)) cells.resize(sub + 1);
  cells[sub] = text;
  return true;
}

std::u16string ListPart::Cell(int row, int sub) const {
  if (row < 0 || row >= Count() || sub < 0) return {};
  const auto& cells = rows_[row].cells;
  return static_cast<size_t>(sub) < cells.size() ? cells[sub] : std::u16string();
}

bool ListPart::Delete(int row) {
  if (row < 0 || row >= Count()) return false;
  rows_.erase(rows_.begin() + row);
  if (sel_ == row) sel_ = -1;
  else if (sel_ > row) --sel_;
  // Keeps the first shown row on an existing one: with top_ 4 and four rows left it becomes 3.
  if (top_ > 0 && top_ >= Count()) top_ = Count() - 1;
  return true;
}

void ListPart::Clear() {
  rows_.clear();
  sel_ = -1;
  top_ = 0;
}

intptr_t ListPart::Data(int row) const { return row >= 0 && row < Count() ? rows_[row].data : 0; }

// ---- tree view ------------------------------------------------------------------

TreeItem TreePart::Insert(TreeItem parent, std::u16string_view text, intptr_t data) {
  if (parent != 0 && !Node(parent)) return 0;
  TreeNode n;
  // Handles count upwards and are not reused, even after Clear, so an old handle cannot come to
  // mean a newer item.
  n.handle = next_++;
  n.parent = parent;
  n.text = text;
  n.data = data;
  nodes_.push_back(std::move(n));
  return nodes_.back().handle;
}

bool TreePart::Remove(TreeItem item) {
  if (!Node(item)) return false;
  std::vector<TreeItem> doomed{item};
  // The list grows while it is walked, so children found here are searched for their own children
  // in turn. The index stays valid when push_back reallocates, where an iterator would not.
  for (size_t i = 0; i < doomed.size(); ++i)
    for (const TreeNode& n : nodes_)
      if (n.parent == doomed[i]) doomed.push_back(n.handle);
  std::erase_if(nodes_, [&](const TreeNode& n) { return std::find(doomed.begin(), doomed.end(), n.handle) != doomed.end(); });
  if (std::find(doomed.begin(), doomed.end(), sel_) != doomed.end()) sel_ = 0;
  return true;
}

void TreePart::Clear() {
  nodes_.clear();
  sel_ = 0;
}

bool TreePart::Expand(TreeItem item, bool expanded) {
  TreeNode* n = Node(item);
  if (!n) return false;
  n->expanded = expanded;
  return true;
}

// The pointer leads into the vector, so an Insert, Remove or Clear can invalidate it; keep the
// handle instead.
const TreeNode* TreePart::Node(TreeItem item) const {
  for (const TreeNode& n : nodes_)
    if (n.handle == item) return &n;
  return nullptr;
}

TreeNode* TreePart::Node(TreeItem item) {
  for (TreeNode& n : nodes_)
    if (n.handle == item) return &n;
  return nullptr;
}

// Emits each item before its children, depth first, with siblings in the order they were inserted.
// Each level scans all the nodes again. Top-level items have parent 0 and start at depth 0.
void TreePart::Walk(TreeItem parent, int depth, bool all, std::vector<std::pair<TreeItem, int>>* out) const {
  for (const TreeNode& n : nodes_) {
    if (n.parent != parent) continue;
    out->push_back({n.handle, depth});
    if (all || n.expanded) Walk(n.handle, depth + 1, all, out);
  }
}

std::vector<std::pair<TreeItem, int>> TreePart::Visible(bool all) const {
  std::vector<std::pair<TreeItem, int>> out;
  Walk(0, 0, all, &out);
  return out;
}

// ---- control --------------------------------------------------------------------

Control::Control(Dialog* owner, const ControlRow& row, const Rect& px)
    : owner_(owner), id_(row.id), kind_(row.kind), flags_(row.flags), text_(row.text), bounds_(px) {}

void Control::SetText(std::u16string_view text) {
  if (IsNull()) return;
  std::u16string t(text);
  // The limit counts UTF-16 units, and 0 means no limit. Cutting comes before the comparison, so
  // text that differs only beyond the limit counts as unchanged.
  if ((kind_ == CtlKind::Edit || kind_ == CtlKind::MultiEdit) && limit_ > 0 && t.size() > static_cast<size_t>(limit_))
    t.resize(limit_);
  // Unchanged text sends no notice, so a Change handler that sets the same text again does not
  // recurse.
  if (t == text_) return;
  text_ = std::move(t);
  if (kind_ == CtlKind::Edit || kind_ == CtlKind::MultiEdit) owner_->Send({MsgKind::Command, id_, cmd::Change});
}

void Control::SetChecked(bool checked) {
  if (!IsNull()) checked_ = checked;
}

void Control::Enable(bool enabled) {
  if (IsNull()) return;
  flags_ = enabled ? flags_ & ~ctl::Disabled : flags_ | ctl::Disabled;
}

void Control::Show(bool visible) {
  if (IsNull()) return;
  flags_ = visible ? flags_ & ~ctl::Hidden : flags_ | ctl::Hidden;
}

void Control::SetBounds(const Rect& px) {
  if (!IsNull()) bounds_ = px;
}

bool Control::CanFocus() const {
  if (IsNull() || !Visible() || !Enabled()) return false;
  switch (kind_) {
    case CtlKind::GroupBox:
    case CtlKind::Static:
    case CtlKind::Icon:
      return false;
    default:
      return true;
  }
}

char16_t MnemonicOf(std::u16string_view text) {
  // Stopping one short means a trailing "&" marks nothing. A "&&" pair is skipped whole: "&&A&b"
  // gives B.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    char16_t c = text[i + 1];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return c;
  }
  return 0;
}

std::u16string MnemonicDisplayText(std::u16string_view text, int* underline) {
  std::u16string out;
  int mark = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      // The mark is an index into the output, not the input: "a&&b&c" becomes "a&bc" with the
      // underline at 3. Later single marks are dropped without moving it.
      if (text[i + 1] != u'&' && mark < 0) mark = static_cast<int>(out.size());
      ++i;
    }
    out += text[i];
  }
  if (underline) *underline = mark;
  return out;
}

char16_t Control::Mnemonic() const { return (flags_ & ctl::NoPrefix) ? 0 : MnemonicOf(text_); }

std::u16string Control::DisplayText(int* underline) const {
  // With NoPrefix every "&" is ordinary text, so it is returned unchanged and nothing is
  // underlined.
  if (!(flags_ & ctl::NoPrefix)) return MnemonicDisplayText(text_, underline);
  if (underline) *underline = -1;
  return text_;
}

}  // namespace plat::ui
