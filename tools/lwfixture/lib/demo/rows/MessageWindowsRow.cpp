// The "Message windows" row of the demo data: the demo skin, skin.dtax at
// the data root, and its image set window.wag in wnd.arc (the whole skin in
// one picture, the one skin texture of the adventure's message window).
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/skin/SkinFixture.h"

namespace lwfix {

RowStatus WriteMessageWindowsRow(DemoTree& tree) {
  const std::string text = DemoSkinText();
  tree.AddFile("skin.dtax", std::vector<u8>(text.begin(), text.end()));
  tree.AddArchiveEntry("wnd.arc", "window.wag", BuildSkinWindowWag());
  return RowStatus::Written;
}

}  // namespace lwfix
