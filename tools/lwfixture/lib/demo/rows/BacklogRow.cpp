// The "Backlog and button row" row of the demo data: Log.wag and SystemTray.wag in wnd.arc,
// drawn by the button row's and the backlog's own writer.
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace lwfix {

RowStatus WriteBacklogRow(DemoTree& tree) {
  std::vector<u8> log = BuildLogWag(), tray = BuildSystemTrayWag();
  if (log.empty()) {
    tree.Fail("Log.wag", "the picture could not be encoded");
    return RowStatus::Failed;
  }
  if (tray.empty()) {
    tree.Fail("SystemTray.wag", "the picture could not be encoded");
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("wnd.arc", "Log.wag", std::move(log));
  tree.AddArchiveEntry("wnd.arc", "SystemTray.wag", std::move(tray));
  return RowStatus::Written;
}

}  // namespace lwfix
