// The "Extras" row of the demo data: the Apx image sets and StaffRole.wag, and rm.bin in qel.arc.
// Owned by that screen's work: replace the body with a call of its writer.
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/staffroll/StaffRollFixture.h"

namespace lwfix {

RowStatus WriteExtrasRow(DemoTree& tree) {
  return WriteStaffRollDemo(tree);
}

}  // namespace lwfix
