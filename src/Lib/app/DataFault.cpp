#include "Lib/app/DataFault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "platform/posix/File.h"

namespace {

// A few codes are enough: a run that fails stops at the first fatal one,
// and a fault it lived through is older than the one that ends it.
constexpr size_t kKeptFaults = 16;

std::mutex g_lock;
std::vector<DataFault>& Faults() {
  static std::vector<DataFault> faults;
  return faults;
}
std::set<std::u16string, std::less<>>& Told() {
  static std::set<std::u16string, std::less<>> told;
  return told;
}

}  // namespace

DataFaultKind ClassifyDataFile(std::u16string_view path, DataFaultKind broken) {
  const std::string native = plat::NativePath(path);
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return DataFaultKind::Missing;
  if (!S_ISREG(st.st_mode)) return DataFaultKind::NotAFile;
  if (::access(native.c_str(), R_OK) != 0) return DataFaultKind::Unreadable;
  if (st.st_size == 0) return DataFaultKind::Empty;
  return broken;
}

HRESULT DataFaultCode(DataFaultKind kind, HRESULT code) {
  return kind == DataFaultKind::NotAFile ? kHrBrokenData : code;
}

HRESULT NoteDataFileFault(std::u16string_view path, HRESULT code, DataFaultKind broken, std::u16string_view shownAs) {
  const DataFaultKind kind = ClassifyDataFile(path, broken);
  code = DataFaultCode(kind, code);
  NoteDataFault(std::u16string(shownAs.empty() ? path : shownAs), kind, code);
  return code;
}

void NoteDataFault(std::u16string file, DataFaultKind kind, HRESULT code) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<DataFault>& faults = Faults();
  std::erase_if(faults, [code](const DataFault& f) { return f.code == code; });
  if (faults.size() >= kKeptFaults) faults.erase(faults.begin());
  faults.push_back({std::move(file), kind, code});
}

std::u16string DataEntryFaultName(std::u16string_view archivePath, std::u16string_view entry) {
  return std::u16string(archivePath) + u" (" + std::u16string(entry) + u")";
}

void NoteBrokenDataEntry(std::u16string_view archiveName, std::u16string_view entry, HRESULT code) {
  NoteDataFault(DataEntryFaultName(std::u16string(GetDataRoot()) + std::u16string(archiveName), entry),
                DataFaultKind::Broken, code);
}

bool FindDataFault(HRESULT code, DataFault* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (const DataFault& f : Faults()) {
    if (f.code != code) continue;
    if (out) *out = f;
    return true;
  }
  return false;
}

bool FirstTellingOf(std::u16string_view file) {
  std::lock_guard<std::mutex> hold(g_lock);
  return Told().emplace(file).second;
}

void ForgetDataFaults() {
  std::lock_guard<std::mutex> hold(g_lock);
  Faults().clear();
  Told().clear();
}

const char16_t* DataFaultText(DataFaultKind kind) {
  switch (kind) {
    case DataFaultKind::Missing: return u"ファイルが見つかりません。";
    case DataFaultKind::Broken: return u"ファイルが壊れています。";
    case DataFaultKind::Empty: return u"ファイルが空です。";
    case DataFaultKind::NotAFile: return u"ファイルではありません（フォルダなどが置かれています）。";
    case DataFaultKind::Unreadable: return u"ファイルを読み取れません。";
  }
  return u"";
}
