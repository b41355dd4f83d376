// The "Extras" row of the demo data: the Apx image sets in gd.arc and rm.bin
// in qel.arc, drawn and assembled by the extras screens' own writer, and
// StaffRole.wag from the staff roll's.
#include "lwfixture/lib/demo/DemoRows.h"
#include "lwfixture/lib/extras/ExtrasFixture.h"
#include "lwfixture/lib/staffroll/StaffRollFixture.h"

namespace lwfix {

RowStatus WriteExtrasRow(DemoTree& tree) {
  std::vector<NamedFile> files;
  std::string error;
  if (!BuildExtrasFiles(&files, &error)) {
    tree.Fail(error.substr(0, error.find(':')), error);
    return RowStatus::Failed;
  }
  for (NamedFile& f : files) tree.AddArchiveEntry(f.archive, f.name, std::move(f.bytes));
  return WriteStaffRollDemo(tree);
}

}  // namespace lwfix
