// The "Logo and title" row of the demo data: logo.png and TitleParts.wag in gd.arc.
// Owned by that screen's work: replace the body with a call of its writer.
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteLogoTitleRow(DemoTree& tree) {
  (void)tree;
  return RowStatus::NotAvailable;
}

}  // namespace lwfix
