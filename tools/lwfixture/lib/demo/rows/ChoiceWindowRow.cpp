// The "Choice window and pad controls" row of the demo data: Dest.wag in wnd.arc,
// drawn by the choice window's own writer.
#include "lwfixture/lib/choice/ChoiceFixture.h"
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteChoiceWindowRow(DemoTree& tree) {
  std::vector<u8> dest = BuildDestWag();
  if (dest.empty()) {
    tree.Fail("Dest.wag", "the picture could not be encoded");
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("wnd.arc", "Dest.wag", std::move(dest));
  return RowStatus::Written;
}

}  // namespace lwfix
