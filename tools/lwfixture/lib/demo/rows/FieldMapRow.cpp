// The "Field map" row of the demo data: fm.arc at the data root.
// Owned by that screen's work: replace the body with a call of its writer.
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteFieldMapRow(DemoTree& tree) {
  (void)tree;
  return RowStatus::NotAvailable;
}

}  // namespace lwfix
