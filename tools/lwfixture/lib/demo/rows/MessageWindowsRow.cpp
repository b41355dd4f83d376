// The "Message windows" row of the demo data: skin.dtax at the data root and window.wag in wnd.arc (the skin in one picture).
// Owned by that screen's work: replace the body with a call of its writer.
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteMessageWindowsRow(DemoTree& tree) {
  (void)tree;
  return RowStatus::NotAvailable;
}

}  // namespace lwfix
