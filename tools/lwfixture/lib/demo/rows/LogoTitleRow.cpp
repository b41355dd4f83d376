// The "Logo and title" row of the demo data: logo.png and TitleParts.wag in
// gd.arc, drawn by the logo's and the title's own writers.
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/title/LogoFixture.h"
#include "lwfixture/lib/title/TitleFixture.h"

namespace lwfix {

RowStatus WriteLogoTitleRow(DemoTree& tree) {
  std::string error;
  std::vector<u8> png = BuildLogoPng(&error);
  if (png.empty()) {
    tree.Fail("logo.png", error.empty() ? "the picture could not be encoded" : error);
    return RowStatus::Failed;
  }
  std::vector<u8> wag = BuildTitlePartsWag(&error);
  if (wag.empty()) {
    tree.Fail("TitleParts.wag", error.empty() ? "the picture could not be encoded" : error);
    return RowStatus::Failed;
  }
  tree.AddArchiveEntry("gd.arc", "logo.png", std::move(png));
  tree.AddArchiveEntry("gd.arc", "TitleParts.wag", std::move(wag));
  return RowStatus::Written;
}

}  // namespace lwfix
