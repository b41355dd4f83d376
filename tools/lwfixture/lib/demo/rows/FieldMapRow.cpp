// The "Field map" row of the demo data: fm.arc, written by the field map's
// own fixture writer.
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "platform/base/Text.h"

namespace lwfix {

RowStatus WriteFieldMapRow(DemoTree& tree) {
  for (ArcEntry& e : BuildFieldMapEntries()) tree.AddArchiveEntry("fm.arc", plat::Utf16ToUtf8(e.name), std::move(e.data));
  return RowStatus::Written;
}

}  // namespace lwfix
