/*
 * Keeps the entries of a popup menu in a list and guards the ownership of the sub-menus hanging
 * from them. An entry owns its sub-menu through a raw pointer: replacing or removing the entry
 * deletes the sub-menu, and DetachSubMenu hands it to the caller instead. Records are copied in
 * and out with that pointer, so InsertItem and SetItem first clear it from an earlier holder.
 * Functions that take a position refuse one past the end, except InsertItem, which appends.
 */
#include "Common/Menu/Menu.h"

#include <iterator>
#include <new>

#include "Lib/app/Trace.h"

namespace GsMenu {

namespace {
// Traces at the caller's place, passed in as `where`, and hands the code back so that a refusal
// fits in one return.
HRESULT Refuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}
bool IsBadRecord(const MenuItem* item) { return !item || ((item->flags & kMenuSeparator) && item->subMenu); }
// Checking changes only checkable entries that are no separator and own no sub-menu.
void ApplyCheck(MenuItem& e, bool check) {
  if (!(e.flags & kMenuCheckable) || (e.flags & kMenuSeparator) || e.subMenu) return;
  e.flags = check ? e.flags | kMenuChecked : e.flags & ~kMenuChecked;
}
void ApplyEnable(MenuItem& e, bool enable) { e.flags = enable ? e.flags & ~kMenuDisabled : e.flags | kMenuDisabled; }
}  // namespace

CMenu::~CMenu() { DeleteSubMenus(); }

// A sub-menu has one owner: an entry that takes one over (a record copied out
// with GetItem and put back, say) takes it from whichever entry of this menu,
// at any depth, held it before, so that no two entries delete it.
void CMenu::ForgetSubMenu(const CMenu* menu, const MenuItem* keep) {
  if (!menu) return;
  for (MenuItem& e : items_) {
    if (!e.subMenu) continue;
    // The search does not go down into `menu` itself; its own entries stay as they are.
    if (e.subMenu == menu) {
      if (&e != keep) e.subMenu = nullptr;
    } else {
      e.subMenu->ForgetSubMenu(menu, keep);
    }
  }
}

MenuItem* CMenu::At(u32 position) {
  return position < items_.size() ? &*std::next(items_.begin(), position) : nullptr;
}

const MenuItem* CMenu::At(u32 position) const {
  return position < items_.size() ? &*std::next(items_.begin(), position) : nullptr;
}

HRESULT CMenu::InsertItem(u32 position, const MenuItem* item) {
  // A menu placed in its own entry would be deleted by its own destructor.
  if (IsBadRecord(item) || item->subMenu == this) return Refuse(LW_HERE, hr::InvalidArg);
  ForgetSubMenu(item->subMenu, nullptr);
  auto where = position < items_.size() ? std::next(items_.begin(), position) : items_.end();
  items_.insert(where, *item);
  return hr::Ok;
}

HRESULT CMenu::SetItem(u32 position, const MenuItem* item) {
  if (IsBadRecord(item) || item->subMenu == this) return Refuse(LW_HERE, hr::InvalidArg);
  MenuItem* e = At(position);
  if (!e) return Refuse(LW_HERE, kHrNotFound);
  // Taken from its other holder first: it may sit inside the sub-menu
  // deleted here.
  ForgetSubMenu(item->subMenu, e);
  // When the record carries the sub-menu the entry already has, as after GetItem and a changed
  // label, the sub-menu is kept.
  if (e->subMenu && e->subMenu != item->subMenu) delete e->subMenu;
  *e = *item;
  return hr::Ok;
}

// The copy shares the sub-menu pointer while the entry goes on owning it, so the caller must not
// delete it.
HRESULT CMenu::GetItem(u32 position, MenuItem* out) const {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  const MenuItem* e = At(position);
  if (!e) return Refuse(LW_HERE, kHrNotFound);
  *out = *e;
  return hr::Ok;
}

HRESULT CMenu::RemoveItem(u32 position) {
  // Answers hr::False here, where the other functions taking a position answer kHrNotFound.
  if (position >= items_.size()) return Refuse(LW_HERE, hr::False);
  auto it = std::next(items_.begin(), position);
  delete it->subMenu;
  items_.erase(it);
  return hr::Ok;
}

// Deletes the sub-menus and empties the list as well, so no entry remains.
void CMenu::DeleteSubMenus() {
  for (MenuItem& e : items_) delete e.subMenu;
  items_.clear();
}

// Gives the entry a new, empty sub-menu and deletes the one it had; it does not look up the
// existing one. Allocating first leaves the old sub-menu in place when memory runs out. The entry
// owns the result, and `out` may be null.
HRESULT CMenu::GetSubMenu(u32 position, CMenu** out) {
  MenuItem* e = At(position);
  if (!e) return Refuse(LW_HERE, kHrNotFound);
  if (e->flags & kMenuSeparator) return Refuse(LW_HERE, hr::InvalidArg);
  auto* menu = new (std::nothrow) CMenu();
  if (!menu) return Refuse(LW_HERE, hr::OutOfMemory);
  delete e->subMenu;
  e->subMenu = menu;
  if (out) *out = menu;
  return hr::Ok;
}

HRESULT CMenu::RemoveSubMenu(u32 position) {
  MenuItem* e = At(position);
  if (!e) return Refuse(LW_HERE, kHrNotFound);
  delete e->subMenu;
  e->subMenu = nullptr;
  return hr::Ok;
}

HRESULT CMenu::DetachSubMenu(u32 position, CMenu** out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  MenuItem* e = At(position);
  if (!e) return Refuse(LW_HERE, kHrNotFound);
  *out = e->subMenu;
  // Cleared so that the entry no longer deletes it; from here the caller owns the sub-menu, or
  // holds null if there was none.
  e->subMenu = nullptr;
  return hr::Ok;
}

HRESULT CMenu::CheckItem(u32 command, bool check) {
  // 0 means "no command", so it can't name an entry. Several entries may share a command and all
  // of them change; finding none is still hr::Ok. Sub-menus are not searched.
  if (command == 0) return Refuse(LW_HERE, hr::InvalidArg);
  for (MenuItem& e : items_)
    if (e.command == command) ApplyCheck(e, check);
  return hr::Ok;
}

HRESULT CMenu::CheckItemAt(u32 position, bool check) {
  MenuItem* e = At(position);
  if (!e) return Refuse(LW_HERE, kHrNotFound);
  ApplyCheck(*e, check);
  return hr::Ok;
}

HRESULT CMenu::EnableItem(u32 command, bool enable) {
  if (command == 0) return Refuse(LW_HERE, hr::InvalidArg);
  for (MenuItem& e : items_)
    if (e.command == command) ApplyEnable(e, enable);
  return hr::Ok;
}

HRESULT CMenu::EnableItemAt(u32 position, bool enable) {
  MenuItem* e = At(position);
  if (!e) return Refuse(LW_HERE, kHrNotFound);
  ApplyEnable(*e, enable);
  return hr::Ok;
}

bool CMenu::ContainsSubMenu(const CMenu* menu, bool deep) const {
  if (!menu) return false;
  for (const MenuItem& e : items_) {
    if (!e.subMenu) continue;
    if (e.subMenu == menu || (deep && e.subMenu->ContainsSubMenu(menu, true))) return true;
  }
  return false;
}

bool CMenu::IsAncestor(const CMenu* menu) const {
  for (const CMenu* p = parent_; p; p = p->parent_)
    if (p == menu) return true;
  return false;
}

}  // namespace GsMenu
