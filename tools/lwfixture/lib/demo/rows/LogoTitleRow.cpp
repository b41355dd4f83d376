// The "Logo and title" row of the demo data: logo.png in gd.arc, drawn by the
// logo's own writer. TitleParts.wag is not written yet.
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/title/LogoFixture.h"

namespace lwfix {

RowStatus WriteLogoTitleRow(DemoTree& tree) {
  std::string error;
  std::vector<u8> png = BuildLogoPng(&error);
  if (png.empty()) {
    tree.Fail("logo.png", error.empty() ? "the picture could not be encoded" : error);
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("gd.arc", "logo.png", std::move(png));
  return RowStatus::Written;
}

}  // namespace lwfix
