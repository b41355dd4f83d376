// The "Adventure core" row of the demo data: MenuBase.png and MenuItemAdv.png
// in wnd.arc, drawn by the popup menu's own writer.
#include "lwfixture/lib/advmenu/AdvMenuFixture.h"
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteAdventureCoreRow(DemoTree& tree) {
  std::string error;
  std::vector<u8> base = BuildMenuBasePng(&error);
  if (base.empty()) {
    tree.Fail("MenuBase.png", error.empty() ? "the picture could not be encoded" : error);
    return RowStatus::Failed;
  }
  std::vector<u8> items = BuildMenuItemAdvPng(&error);
  if (items.empty()) {
    tree.Fail("MenuItemAdv.png", error.empty() ? "the picture could not be encoded" : error);
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("wnd.arc", "MenuBase.png", std::move(base));
  tree.AddArchiveEntry("wnd.arc", "MenuItemAdv.png", std::move(items));
  return RowStatus::Written;
}

}  // namespace lwfix
