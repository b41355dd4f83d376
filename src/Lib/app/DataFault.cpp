#include "Lib/app/DataFault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <utility>

#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/posix/File.h"
#include "platform/posix/Thread.h"

namespace {

// A few codes are enough: a piece of work that fails stops at the first
// fatal one.
constexpr size_t kKeptFaults = 16;

// Each thread's own: no lock, and no thread sees another's faults unless
// they are handed to it with a failure.
thread_local std::vector<DataFault> t_faults;

// A fault noted on this thread. One noted before with the same code is the
// failure's own and stays, unless it is of the same file (its reader then
// says more of it): a failure can set off another with the same code before
// it is reported (a clean-up that reads, a second try), and the first is
// the one that failed. One handed with a failure taken over (`handed`)
// replaces it: that failure is the one the piece of work goes on with.
void Keep(DataFault fault, bool handed) {
  for (DataFault& f : t_faults) {
    if (f.code != fault.code) continue;
    if (handed || f.file == fault.file) f = std::move(fault);
    return;
  }
  if (t_faults.size() >= kKeptFaults) t_faults.erase(t_faults.begin());
  t_faults.push_back(std::move(fault));
}

// Whether a fault's file is `path` itself or an entry of it.
bool IsOfFile(const DataFault& f, std::u16string_view path) {
  const std::u16string_view file = f.file;
  if (file == path) return true;
  return file.size() > path.size() + 2 && file.substr(0, path.size()) == path && file.substr(path.size(), 2) == u" (";
}

// The files the player was told of in this run: shared by every thread.
std::mutex g_toldLock;
std::set<std::u16string, std::less<>>& Told() {
  static std::set<std::u16string, std::less<>> told;
  return told;
}

}  // namespace

namespace {

// Whether `path`, named in the data folder, leads out of it through a link.
bool LeadsOutOfDataRoot(std::u16string_view path) {
  const std::u16string_view root = GetDataRoot();
  if (root.empty() || path.substr(0, root.size()) != root) return false;
  return LocateInDataRoot(GetDataRoot(), path) == DataPlace::Outside;
}

}  // namespace

DataFaultKind ClassifyDataFile(std::u16string_view path, DataFaultKind broken) {
  const std::string native = plat::NativePath(path);
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return DataFaultKind::Missing;
  if (LeadsOutOfDataRoot(path)) return DataFaultKind::Outside;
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

void NoteDataFault(std::u16string file, DataFaultKind kind, HRESULT code) { Keep({std::move(file), kind, code}, false); }

std::u16string DataEntryFaultName(std::u16string_view archivePath, std::u16string_view entry) {
  return std::u16string(archivePath) + u" (" + std::u16string(entry) + u")";
}

void NoteBrokenDataEntry(std::u16string_view archiveName, std::u16string_view entry, HRESULT code) {
  NoteDataFault(DataEntryFaultName(std::u16string(GetDataRoot()) + std::u16string(archiveName), entry),
                DataFaultKind::Broken, code);
}

bool FindDataFault(HRESULT code, DataFault* out) {
  const DataFault* f = FaultOfFailure(code);
  if (f && out) *out = *f;
  return f != nullptr;
}

const DataFault* FaultOfFailure(HRESULT code) {
  for (const DataFault& f : t_faults)
    if (f.code == code) return &f;
  return nullptr;
}

bool FindDataFaultOfFile(std::u16string_view path, DataFault* out) {
  for (auto f = t_faults.rbegin(); f != t_faults.rend(); ++f) {
    if (!IsOfFile(*f, path)) continue;
    if (out) *out = *f;
    return true;
  }
  return false;
}

void ClearDataFaults() {
  t_faults.clear();
  plat::ForgetThreadRefusal();
}

std::vector<DataFault> TakeDataFaults() { return std::exchange(t_faults, {}); }

void HandDataFaults(std::vector<DataFault> faults) {
  for (DataFault& f : faults) Keep(std::move(f), true);
}

bool FirstTellingOf(std::u16string_view file) {
  // The game goes on without the file: its fault is lived through, and no
  // later failure of this piece of work is its.
  std::erase_if(t_faults, [&](const DataFault& f) { return IsOfFile(f, file); });
  std::lock_guard<std::mutex> hold(g_toldLock);
  return Told().emplace(file).second;
}

bool MarkTold(std::u16string_view what) {
  std::lock_guard<std::mutex> hold(g_toldLock);
  return Told().emplace(what).second;
}

void ForgetDataFaults() {
  ClearDataFaults();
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
  return u"";
}

bool IsOutOfMemoryCode(HRESULT code) {
  return code == hr::OutOfMemory || code == hr::FromWin32(win32err::NotEnoughMemory) ||
         code == plat::gfx::gerr::OutOfVideoMemory;
}

const char16_t* OutOfMemoryText() { return u"メモリが足りません。"; }

const char16_t* FailureCauseText(HRESULT code, std::u16string_view path, DataFaultKind broken) {
  if (IsOutOfMemoryCode(code)) return OutOfMemoryText();
  return DataFaultText(ClassifyDataFile(path, broken));
}
