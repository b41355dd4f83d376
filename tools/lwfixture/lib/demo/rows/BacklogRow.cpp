// The "Backlog and button row" row of the demo data: Log.wag and SystemTray.wag in wnd.arc.
// Owned by that screen's work: replace the body with a call of its writer.
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteBacklogRow(DemoTree& tree) {
  (void)tree;
  return RowStatus::NotAvailable;
}

}  // namespace lwfix
