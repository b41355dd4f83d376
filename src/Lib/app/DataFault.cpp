/*
 * Works out why a data file could not be used, and gives the player's wording for it. The
 * classifiers inspect the path through the file system and return the first fault that applies,
 * falling back on the caller's verdict. Separately, a locked set remembers which names were
 * already reported in this run.
 */
#include "Lib/app/DataFault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

// The files the player was told of in this run: shared by every thread.
std::mutex g_toldLock;
// Callers hold `g_toldLock` while they use the returned set.
std::set<std::u16string, std::less<>>& Told() {
  static std::set<std::u16string, std::less<>> told;
  return told;
}

// Whether `path`, named in the data folder, leads out of it through a link.
bool LeadsOutOfDataRoot(std::u16string_view path) {
  const std::u16string_view root = GetDataRoot();
  // A purely textual prefix test; without a root, or for a path not spelled with it, no link check
  // is made.
  if (root.empty() || path.substr(0, root.size()) != root) return false;
  return LocateInDataRoot(GetDataRoot(), path) == DataPlace::Outside;
}

}  // namespace

DataFaultKind ClassifyDataFile(std::u16string_view path, DataFaultKind broken) {
  const std::string native = plat::NativePath(path);
  struct stat st;
  // `stat` follows links, so a link with no target counts as Missing here.
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return DataFaultKind::Missing;
  if (LeadsOutOfDataRoot(path)) return DataFaultKind::Outside;
  // Tested before readability and size, so a folder is named as such whatever its permissions.
  if (!S_ISREG(st.st_mode)) return DataFaultKind::NotAFile;
  if (::access(native.c_str(), R_OK) != 0) return DataFaultKind::Unreadable;
  if (st.st_size == 0) return DataFaultKind::Empty;
  return broken;
}

DataFaultKind ClassifyFileWithin(std::u16string_view folder, std::u16string_view path, DataFaultKind broken) {
  const std::string native = plat::NativePath(path);
  struct stat st;
  // `lstat` looks at the link itself, so a dangling link still counts as present.
  if (native.empty() || ::lstat(native.c_str(), &st) != 0) return DataFaultKind::Missing;
  if (S_ISLNK(st.st_mode)) {
    // Refills `st` from the link's target, so the checks below judge the target and not the link.
    if (::stat(native.c_str(), &st) != 0) return DataFaultKind::Unreadable;
    // Anything but Inside is refused, including a target that can no longer be located.
    if (plat::LocateWithin(folder, path) != plat::PlaceInRoot::Inside) return DataFaultKind::Outside;
  }
  if (!S_ISREG(st.st_mode)) return DataFaultKind::NotAFile;
  if (::access(native.c_str(), R_OK) != 0) return DataFaultKind::Unreadable;
  if (st.st_size == 0) return DataFaultKind::Empty;
  return broken;
}

HRESULT DataFaultCode(DataFaultKind kind, HRESULT code) {
  return kind == DataFaultKind::NotAFile ? kHrBrokenData : code;
}

// Archive "a.dat" and entry "b" give "a.dat (b)".
std::u16string DataEntryFaultName(std::u16string_view archivePath, std::u16string_view entry) {
  return std::u16string(archivePath) + u" (" + std::u16string(entry) + u")";
}

bool MarkTold(std::u16string_view what) {
  std::lock_guard<std::mutex> hold(g_toldLock);
  // Insertion and test are one step under the lock, so of several threads naming the same file
  // just one gets true.
  return Told().emplace(what).second;
}

void ForgetDataFaults() {
  std::lock_guard<std::mutex> hold(g_toldLock);
  Told().clear();
}

const char16_t* DataFaultText(DataFaultKind kind) {
  switch (kind) {
    case DataFaultKind::Missing: return u"ファイルが見つかりません。";
    case DataFaultKind::Broken: return u"ファイルが壊れています。";
    case DataFaultKind::Empty: return u"ファイルが空です。";
    case DataFaultKind::NotAFile: return u"ファイルではありません（フォルダなどが置かれています）。";
    case DataFaultKind::Unreadable: return u"ファイルを読み取れません。";
    case DataFaultKind::Outside: return u"データフォルダの外を指しています。";
    case DataFaultKind::Unwritable: return u"ファイルに書き込めませんでした。";
  }
  // Reached only by a value outside the enumeration, as each kind has its case.
  return u"";
}

bool IsOutOfMemoryCode(HRESULT code) {
  // Two codes for ordinary memory, one for the graphics device's.
  return code == hr::OutOfMemory || code == hr::FromWin32(win32err::NotEnoughMemory) ||
         code == plat::gfx::gerr::OutOfVideoMemory;
}

const char16_t* OutOfMemoryText() { return u"メモリが足りません。"; }
