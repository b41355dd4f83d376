// The "Choice window and pad controls" row of the demo data: Dest.wag in wnd.arc
// and ControlGuide.png in gd.arc, drawn by the choice window's own writer.
#include "lwfixture/lib/choice/ChoiceFixture.h"
#include "lwfixture/lib/demo/DemoRows.h"

namespace lwfix {

RowStatus WriteChoiceWindowRow(DemoTree& tree) {
  std::vector<u8> dest = BuildDestWag();
  if (dest.empty()) {
    tree.Fail("Dest.wag", "the picture could not be encoded");
    return RowStatus::Failed;
  }
  std::vector<u8> guide = BuildControlGuidePng();
  if (guide.empty()) {
    tree.Fail("ControlGuide.png", "the picture could not be encoded");
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("wnd.arc", "Dest.wag", std::move(dest));
  tree.AddArchiveEntry("gd.arc", "ControlGuide.png", std::move(guide));
  return RowStatus::Written;
}

}  // namespace lwfix
