// The "Save window" row of the demo data: SaveDataWindow.wag in wnd.arc.
// Owned by that screen's work: replace the body with a call of its writer.
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteSaveWindowRow(DemoTree& tree) {
  (void)tree;
  return RowStatus::NotAvailable;
}

}  // namespace lwfix
