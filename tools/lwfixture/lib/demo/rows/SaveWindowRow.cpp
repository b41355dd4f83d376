// The "Save window" row of the demo data: SaveDataWindow.wag in wnd.arc,
// drawn by the save window's own writer.
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/savewin/SaveWindowFixture.h"

namespace lwfix {

RowStatus WriteSaveWindowRow(DemoTree& tree) {
  std::string error;
  std::vector<u8> wag = BuildSaveDataWindowWag(&error);
  if (wag.empty()) {
    tree.Fail("SaveDataWindow.wag", error.empty() ? "the picture could not be encoded" : error);
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("wnd.arc", "SaveDataWindow.wag", std::move(wag));
  return RowStatus::Written;
}

}  // namespace lwfix
