/*
 * Shows one of several child dialogs beside a tree, chosen by the tree's selection. Create puts
 * the tree and a blank page where two placeholder controls of the owner dialog were; AddPage then
 * adds records, parents before children. A selection change reaches HandleMessage, which finds the
 * record in the tree item's data and calls ChangePage; that asks the old page and the owner, swaps
 * the child window and tells the owner. Messages of the page window pass through PageProc to the
 * procedure of the current record, so current_ must be right whenever a window is made or
 * destroyed.
 */
#include "Lib/app/ListPropSheet.h"

#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

using namespace plat::ui;

namespace {
void TraceError(const SourcePos* where) { TraceLog(where, kTraceError, u"error"); }
}  // namespace

// The owner dialog must still exist here unless Destroy has already run, because Destroy calls
// into it.
CListPropSheet::~CListPropSheet() { Destroy(); }

Control* CListPropSheet::GetTree() const {
  if (!owner_ || !hasTree_) return nullptr;
  Control& c = owner_->Item(treeId_);
  return c.IsNull() ? nullptr : &c;
}

// Null for an unknown id, and so for -1, since AddPage accepts only 0 to 0xFFFF.
ListPropSheetRecord* CListPropSheet::Find(int id) {
  auto it = pages_.find(id);
  return it == pages_.end() ? nullptr : it->second.get();
}

const ListPropSheetRecord* CListPropSheet::Find(int id) const {
  auto it = pages_.find(id);
  return it == pages_.end() ? nullptr : it->second.get();
}

void CListPropSheet::Destroy() {
  if (owner_) {
    // The page goes while current_ is still set, so that its procedure gets the Destroy message;
    // the records go last because current_ and the tree items point at them.
    if (page_) owner_->DestroyChild(page_);
    if (hasTree_) owner_->RemoveControl(treeId_);
  }
  page_ = nullptr;
  hasTree_ = false;
  owner_ = nullptr;
  current_ = nullptr;
  currentId_ = -1;
  pages_.clear();
}

bool CListPropSheet::Create(Dialog* owner, int treeId, int pageAreaId, int blankTemplateId, int notifyMessage) {
  Destroy();
  if (!owner) {
    TraceError(LW_HERE);
    return false;
  }
  // The tree takes the first placeholder's place and id.
  if (!owner->HasItem(treeId)) {
    TraceError(LW_HERE);
    return false;
  }
  // Read before the placeholder is removed, as the new tree takes over both its rectangle and its
  // id.
  const Rect treeRect = owner->Item(treeId).Bounds();
  owner->RemoveControl(treeId);
  Control& tree = owner->AddControl({treeId, CtlKind::TreeView, u"", treeRect, ctl::TabStop}, treeRect);
  if (tree.IsNull()) {
    TraceError(LW_HERE);
    return false;
  }
  owner_ = owner;
  treeId_ = treeId;
  hasTree_ = true;
  owner->Hook(treeId, [this](Control&, const Msg& m, intptr_t*) { return TreeHook(m); });
  if (!owner->HasItem(pageAreaId)) {
    TraceError(LW_HERE);
    return false;
  }
  pageRect_ = owner->Item(pageAreaId).Bounds();
  owner->RemoveControl(pageAreaId);
  blankTemplate_ = blankTemplateId;
  // Until a page is chosen the blank page shows, and no page is current.
  currentId_ = -1;
  current_ = nullptr;
  if (!CreatePageWindow(FindTemplate(blankTemplateId), pageRect_)) {
    TraceError(LW_HERE);
    return false;
  }
  notifyMessage_ = notifyMessage;
  tracking_ = false;
  return true;
}

bool CListPropSheet::AddPage(const ListPropSheetPage* page) {
  Control* tree = GetTree();
  // Ids are unique, and -1 is kept free to mean no page or, as a parent, the top level. A parent
  // must have been added before its children.
  if (!page || !tree || page->id < 0 || page->id > 0xFFFF || Find(page->id) ||
      (page->parentId != -1 && !Find(page->parentId))) {
    TraceError(LW_HERE);
    return false;
  }
  auto record = std::make_unique<ListPropSheetRecord>();
  record->desc = *page;
  // The caller's label is copied, never kept; the record's own buffer takes its place below.
  record->desc.label = nullptr;
  if (page->label && page->labelLength) {
    // Labels longer than the buffer are cut.
    u32 n = 0;
    for (; n < page->labelLength && n < kListPropSheetLabelChars && page->label[n]; ++n) record->labelBuffer[n] = page->label[n];
    // n can reach kListPropSheetLabelChars, so the buffer needs one element more than that for the
    // terminator.
    record->labelBuffer[n] = 0;
    record->desc.label = record->labelBuffer;
  }
  const TreeItem parentItem = page->parentId == -1 ? 0 : Find(page->parentId)->item;
  // A page with id 12 and no label appears as "item 12".
  std::u16string text = record->desc.label ? std::u16string(record->desc.label)
                                           : plat::FormatString(u"item %u", static_cast<u32>(page->id));
  ListPropSheetRecord* r = record.get();
  // The tree item holds a raw pointer to the record. It stays good when the record moves into
  // pages_, since only the owning pointer moves.
  const TreeItem item = tree->Tree().Insert(parentItem, text, reinterpret_cast<intptr_t>(r));
  if (item == 0) {
    TraceError(LW_HERE);
    return false;
  }
  r->item = item;
  pages_[page->id] = std::move(record);
  if (parentItem) tree->Tree().Expand(parentItem);
  return true;
}

// True means that the selection was requested, not that the page changed: a refusal or failure in
// ChangePage is not reported here.
bool CListPropSheet::SelectPage(int id) {
  Control* tree = GetTree();
  if (pages_.empty() || !tree) {
    TraceError(LW_HERE);
    return false;
  }
  if (id == -1) id = pages_.begin()->first;
  ListPropSheetRecord* r = Find(id);
  if (!r) {
    TraceError(LW_HERE);
    return false;
  }
  // Selecting the item makes the tree ask for the change, as a click would.
  owner_->SelectItem(treeId_, r->item);
  return true;
}

// Forcing skips the same-page test, so the window is built anew, or the blank page when none is
// current. A refusal still counts as success.
bool CListPropSheet::ReloadPage() {
  if (ChangePage(currentId_, true) == Change::Failed) {
    TraceError(LW_HERE);
    return false;
  }
  return true;
}

// Sends no notices, so nobody can refuse, and puts no blank page in place. The records and the
// tree stay.
bool CListPropSheet::ClosePage() {
  if (owner_ && page_) owner_->DestroyChild(page_);
  page_ = nullptr;
  current_ = nullptr;
  currentId_ = -1;
  return true;
}

// The label in the copy points into the record, so it is valid only until Destroy clears the
// pages.
bool CListPropSheet::GetPageInfo(int id, ListPropSheetPage* out) const {
  const ListPropSheetRecord* r = Find(id);
  if (!r || !out) {
    TraceError(LW_HERE);
    return false;
  }
  *out = r->desc;
  return true;
}

bool CListPropSheet::GetCurrentPageInfo(ListPropSheetPage* out) const { return GetPageInfo(currentId_, out); }

// The notice lives on the caller's stack, so a receiver must not keep the pointer. A null window
// answers 0, which ChangePage takes as consent.
intptr_t CListPropSheet::SendNotice(Dialog* window, ListPropSheetNotice* notice) const {
  if (!window) return 0;
  Msg m{MsgKind::User, notifyMessage_};
  m.ptr = notice;
  return window->Send(m);
}

bool CListPropSheet::CreatePageWindow(const DialogTemplate* tpl, const Rect& rect) {
  if (!tpl || !owner_) return false;
  Dialog* page = owner_->CreateChild(*tpl, [this](Dialog& d, const Msg& m) { return PageProc(d, m); },
                                     reinterpret_cast<intptr_t>(this), rect);
  page_ = page;
  page->Show(true);
  return true;
}

CListPropSheet::Change CListPropSheet::ChangePage(int id, bool force) {
  if (!owner_) return Change::Failed;
  if (!force && id == currentId_) return Change::Same;
  ListPropSheetRecord* next = nullptr;
  if (id != -1) {
    next = Find(id);
    if (!next) {
      TraceError(LW_HERE);
      return Change::Failed;
    }
  }
  // A new page takes the old one's present bounds, so a page moved or resized since Create hands
  // on its place.
  const Rect rect = page_ ? page_->Bounds() : pageRect_;
  ListPropSheetNotice notice{sheetnotice::Changing, this, id, currentId_, next, current_};
  // Any nonzero answer refuses. The page is asked first, and if it refuses the owner is not asked;
  // nothing has changed yet at this point.
  if (page_ && SendNotice(page_, &notice) != 0) return Change::Refused;
  if (SendNotice(owner_, &notice) != 0) return Change::Refused;
  if (page_) owner_->DestroyChild(page_);  // the page procedure forgets it
  page_ = nullptr;
  current_ = nullptr;
  currentId_ = -1;
  if (id == -1) {
    CreatePageWindow(FindTemplate(blankTemplate_), rect);
  } else {
    currentId_ = id;
    // Set before the window is made, because PageProc needs the record to handle Init.
    current_ = next;
    if (!CreatePageWindow(FindTemplate(next->desc.templateId), rect)) {
      TraceError(LW_HERE);
      // The old page is already gone, so a failure here leaves no page at all.
      current_ = nullptr;
      currentId_ = -1;
      return Change::Failed;
    }
  }
  // The old id and record come from the first notice, as the members have been overwritten: going
  // from page 3 to 7, this carries 7 and 3.
  ListPropSheetNotice done{sheetnotice::Changed, this, id, notice.fourth, next, notice.oldRecord};
  SendNotice(owner_, &done);
  return Change::Done;
}

bool CListPropSheet::HandleMessage(Dialog& window, const Msg& msg, intptr_t* result) {
  if (&window != owner_) return false;
  if (msg.kind == MsgKind::Activate) {
    if (!current_) return false;
    const intptr_t r = CallPrevWindowProc(current_->desc.procedure, window, msg);
    if (result) *result = r;
    return true;
  }
  if (msg.kind != MsgKind::Notify || msg.code != notify::SelChanging || msg.id != treeId_ || !msg.ptr) return false;
  const auto* n = static_cast<const TreeNotice*>(msg.ptr);
  // No new item means the selection is being cleared; the current page stays.
  if (n->newItem == 0) return false;
  const auto* record = reinterpret_cast<const ListPropSheetRecord*>(n->newData);
  if (!record) return false;
  // The same page, a refusal and a change leave the message to the tree, which
  // then moves its selection; a failure keeps the old selection.
  if (ChangePage(record->desc.id, false) != Change::Failed) return false;
  TraceError(LW_HERE);
  if (result) *result = 1;
  return true;
}

bool CListPropSheet::TreeHook(const Msg& m) {
  switch (m.kind) {
    case MsgKind::MouseMove:
      // tracking_ limits this to one notice per visit: three moves in a row send a single
      // MouseEntered, and the next needs a MouseLeave first.
      if (!tracking_) {
        tracking_ = true;
        ListPropSheetNotice n{sheetnotice::MouseEntered, this, treeId_};
        SendNotice(owner_, &n);
      }
      break;
    case MsgKind::MouseLeave:
      if (tracking_) {
        tracking_ = false;
        ListPropSheetNotice n{sheetnotice::MouseLeft, this, treeId_};
        SendNotice(owner_, &n);
      }
      break;
    case MsgKind::Destroy:
      // From here GetTree answers null and Destroy no longer tries to remove the control.
      hasTree_ = false;
      break;
    default:
      break;
  }
  return false;
}

intptr_t CListPropSheet::PageProc(Dialog& page, const Msg& msg) {
  switch (msg.kind) {
    case MsgKind::Init: {
      page.SetUserData(reinterpret_cast<intptr_t>(this));
      // The blank page has no record, so it gets no Init call and no page data.
      if (current_) {
        page.SetPageData(current_->desc.userValue);
        Msg init{MsgKind::Init};
        init.param = current_->desc.initParam;
        CallPrevWindowProc(current_->desc.procedure, page, init);
      }
      return 1;
    }
    case MsgKind::Destroy:
      // Runs before the user and page data are cleared, so the procedure can still read them.
      if (current_ && current_->desc.procedure) current_->desc.procedure(page, msg);
      page.SetUserData(0);
      page.SetPageData(0);
      // Also covers a page destroyed from outside this class, so that no later call uses the dead
      // window.
      if (page_ == &page) page_ = nullptr;
      current_ = nullptr;
      currentId_ = -1;
      return 0;
    default:
      return current_ && current_->desc.procedure ? current_->desc.procedure(page, msg) : 0;
  }
}

// An empty procedure is traced and answers 0, whereas PageProc passes over one silently for
// messages other than Init.
intptr_t CallPrevWindowProc(const DialogProc& procedure, Dialog& window, const Msg& msg) {
  if (!procedure) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return procedure(window, msg);
}

// Either output may be null when the caller wants only the other; on failure neither is written.
bool GetDlgItemClientRect(Dialog* dialog, int id, Point* position, Size* size) {
  if (!dialog || !dialog->HasItem(id)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const Rect r = dialog->Item(id).Bounds();
  if (position) *position = {r.left, r.top};
  if (size) *size = {r.Width(), r.Height()};
  return true;
}
