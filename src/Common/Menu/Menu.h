#pragma once
// The data model of a popup menu: an ordered list of entries, each of which
// may own a sub-menu of the same kind. It holds no geometry and draws
// nothing; the popup menu task lays it out and reports the chosen command.
// A menu owns its entries and every sub-menu they point to (not the label
// textures); a sub-menu belongs to one entry at a time.
#include <list>

#include "platform/base/Types.h"

class CVTexture;

namespace GsMenu {

class CMenu;

// Entry flags.
constexpr u32 kMenuSeparator = 0x10;  // a thin bar, never chosen, owns no sub-menu
constexpr u32 kMenuDisabled = 0x20;
constexpr u32 kMenuCheckable = 0x40;
constexpr u32 kMenuChecked = 0x80;

constexpr HRESULT kHrNotFound = hr::FromWin32(1168);

// One entry, copied whole into and out of a menu.
struct MenuItem {
  u32 command = 0;  // reported when chosen; 0 means none
  u32 flags = 0;
  CVTexture* labelTexture = nullptr;
  Point labelPos[8] = {};  // states normal, highlighted, pressed, disabled; four more carried
  i32 labelWidth = 0, labelHeight = 0;
  i32 labelX = 0, labelY = 0;  // where the label lies inside the entry
  CMenu* subMenu = nullptr;
};

class CMenu {
 public:
  CMenu() = default;
  virtual ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HRESULT InsertItem(u32 position, const MenuItem* item);
  HRESULT SetItem(u32 position, const MenuItem* item);
  HRESULT GetItem(u32 position, MenuItem* out) const;
  HRESULT RemoveItem(u32 position);
  void DeleteSubMenus();
  HRESULT GetSubMenu(u32 position, CMenu** out);
  HRESULT RemoveSubMenu(u32 position);
  HRESULT DetachSubMenu(u32 position, CMenu** out);
  HRESULT CheckItem(u32 command, bool check);
  HRESULT CheckItemAt(u32 position, bool check);
  HRESULT EnableItem(u32 command, bool enable);
  HRESULT EnableItemAt(u32 position, bool enable);
  bool ContainsSubMenu(const CMenu* menu, bool deep) const;
  bool IsAncestor(const CMenu* menu) const;

  u32 GetCount() const { return static_cast<u32>(items_.size()); }
  const std::list<MenuItem>& Items() const { return items_; }

 private:
  MenuItem* At(u32 position);
  const MenuItem* At(u32 position) const;
  // Clears every entry but `keep`, at any depth, that holds `menu`.
  void ForgetSubMenu(const CMenu* menu, const MenuItem* keep);

  std::list<MenuItem> items_;
  CMenu* parent_ = nullptr;  // never set by the model
};

}  // namespace GsMenu
