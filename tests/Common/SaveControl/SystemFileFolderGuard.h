#pragma once
// The system file goes to the folder the program set for it at start-up; a
// test that has set none would save it in its working folder, where it stays
// for the next test and the next run to read. A test or fixture that runs
// what saves the settings (the settings dialog's OK or closing) holds this
// guard: the file goes to a temporary folder of the guard's own, and the
// folder set before is set again afterwards.
#include <string>

#include "Common/SaveControl/SystemFile.h"
#include "lwfixture/lib/TempDir.h"

namespace lwtest {

class SystemFileFolderGuard {
 public:
  SystemFileFolderGuard() : before_(GetSystemFileFolder()) { SetSystemFileFolder(dir_.Path()); }
  ~SystemFileFolderGuard() { SetSystemFileFolder(before_); }
  SystemFileFolderGuard(const SystemFileFolderGuard&) = delete;
  SystemFileFolderGuard& operator=(const SystemFileFolderGuard&) = delete;

 private:
  std::u16string before_;
  lwfix::TempDir dir_;
};

}  // namespace lwtest
