// The "Adventure core" row of the demo data: MenuBase.png and MenuItemAdv.png in wnd.arc.
// Owned by that screen's work: replace the body with a call of its writer.
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteAdventureCoreRow(DemoTree& tree) {
  (void)tree;
  return RowStatus::NotAvailable;
}

}  // namespace lwfix
