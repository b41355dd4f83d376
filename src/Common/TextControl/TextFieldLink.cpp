// Link buttons of a text field: runs of characters under one link range
// become buttons of the field's link item, and the item's notifications come
// back to the range's callback as link events.
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Lib/app/Trace.h"
#include "platform/ui/MessageBox.h"

namespace {
constexpr HRESULT kHrRefused = hr::WrongThread;  // 0x80040202
}  // namespace

HRESULT CTextField::AddHyperlink(const TextFieldLinkRange*) {
  // The field has the whole machinery, but keeps no ranges: nothing in the
  // program makes links inside text fields.
  return hr::Ok;
}

bool CTextField::HasCurrentLink() const {
  return currentLink_ >= 0 && static_cast<size_t>(currentLink_) < linkRanges_.size();
}

void CTextField::ClearLinks() {
  DestroyLinkButtons();
  linkRanges_.clear();
  linkEntries_.clear();
  dirty_ |= textdirty::LinkButtons;
}

bool CTextField::IsInLinkRange(const TextFieldLinkRange& range, u32 line, u32 column) const {
  if (line < range.line || (line == range.line && column < range.column)) return false;
  // Distance in characters from the range's start, over source lines, line
  // feeds not counted.
  u64 distance = 0;
  if (line == range.line) {
    distance = column - range.column;
  } else {
    distance = range.line < sourceLines_.size() ? sourceLines_[range.line].count - std::min<u32>(range.column, sourceLines_[range.line].count) : 0;
    for (u32 l = range.line + 1u; l < line && l < sourceLines_.size(); ++l) distance += sourceLines_[l].count;
    distance += column;
  }
  return distance < range.count;
}

HRESULT CTextField::AssignLinkRanges(u32* runs) {
  *runs = 0;
  const TextFieldLinkRange* previous = nullptr;
  for (u32 line = 0; line < sourceLines_.size(); ++line) {
    const SourceLine& l = sourceLines_[line];
    for (u32 col = 0; col < l.count; ++col) {
      CChar& c = *chars_[l.first + col];
      c.linkRange = nullptr;
      for (auto it = linkRanges_.rbegin(); it != linkRanges_.rend(); ++it)
        if (IsInLinkRange(**it, line, col)) {
          c.linkRange = it->get();
          break;
        }
      if (c.linkRange && c.linkRange != previous) ++*runs;
      previous = c.linkRange;
    }
  }
  return hr::Ok;
}

HRESULT CTextField::UpdateLinkButtons() {
  DestroyLinkButtons();
  linkEntries_.clear();
  if (!linkRanges_.empty()) {
    if (!control_) {
      LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"text layer",
                    u"リンクタグが利用できる状態に初期化されていません。");
      TraceLog(LW_HERE, kTraceError, u"error");
      return kHrRefused;
    }
    u32 runs = 0;
    AssignLinkRanges(&runs);
    if (HRESULT h = CreateLinkButtons(); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  dirty_ &= ~textdirty::LinkButtons;
  return hr::Ok;
}

void CTextField::NotifyLinkButtons() {
  for (TextFieldLinkEntry& e : linkEntries_) {
    if (!e.range || !e.range->callback) continue;
    TextFieldLinkInfo info{&e, this, &chars_, &ruby_, -1};
    e.range->callback(6, &info);
  }
}

u32 TextFieldLinkEvent(u32 notification, bool* clearsIndex, bool* setsIndex) {
  *clearsIndex = notification == 1 || notification == 7;
  *setsIndex = notification == 2 || notification == 3;
  switch (notification) {
    case 1:
      return 6;
    case 2:
    case 3:
      return 2;
    case 4:
      return 3;
    case 6:
      return 4;
    case 7:
      return 5;
    case 11:
      return 7;
    case 12:
      return 8;
    case 16:
      return 9;
    default:
      return 0;
  }
}

// A notification of the link item about one of its buttons.
void CTextField::OnLinkNotification(u32 notification, TextFieldLinkEntry* entry, i32 itemNumber) {
  bool clears = false, sets = false;
  const u32 event = TextFieldLinkEvent(notification, &clears, &sets);
  if (clears) linkItemIndex_ = -1;
  if (sets) linkItemIndex_ = itemNumber;
  if (!entry || !entry->range || !entry->range->callback) return;
  TextFieldLinkInfo info{entry, this, &chars_, &ruby_, -1};
  if (entry->range->callback(event, &info))
    callbackResult_ = info.result;
  else
    TraceLog(LW_HERE, kTraceError, u"error");
}

HRESULT CTextField::CreateLinkButtons() {
  // One entry per run; a run that goes on in a later source line gets one
  // button for each line part, over the union of its cells.
  const TextFieldLinkRange* previous = nullptr;
  u32 previousLine = 0;
  Rect cells;
  bool open = false;
  auto close = [&]() -> HRESULT {
    if (!open) return hr::Ok;
    open = false;
    return CreateButtonItem(cells, static_cast<u32>(linkEntries_.size() - 1));
  };
  for (u32 line = 0; line < sourceLines_.size(); ++line) {
    const SourceLine& l = sourceLines_[line];
    for (u32 col = 0; col < l.count; ++col) {
      const u32 index = l.first + col;
      CChar& c = *chars_[index];
      if (c.linkRange != previous || (c.linkRange && line != previousLine)) {
        if (HRESULT h = close(); Failed(h)) return h;
        if (c.linkRange && c.linkRange != previous) linkEntries_.push_back({c.linkRange, index, index});
      }
      previous = c.linkRange;
      previousLine = line;
      if (!c.linkRange) continue;
      Rect cell;
      c.GetCellRect(&cell);
      cell = Rect{cell.left + c.x, cell.top + c.y, cell.right + c.x, cell.bottom + c.y};
      if (!open) {
        cells = cell;
        open = true;
      } else {
        cells = Rect{std::min(cells.left, cell.left), std::min(cells.top, cell.top), std::max(cells.right, cell.right),
                     std::max(cells.bottom, cell.bottom)};
      }
      linkEntries_.back().last = index;
      c.linkButton = static_cast<u32>(linkEntries_.size() - 1);
    }
  }
  return close();
}
