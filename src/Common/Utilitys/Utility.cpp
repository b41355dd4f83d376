#include "Common/Utilitys/Utility.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/StringUtility.h"
#include "Lib/app/Trace.h"
#include "Lib/app/VaunArc.h"
#include "platform/base/Format.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace {

std::u16string_view UtilityView(const char16_t* s) { return s ? std::u16string_view(s, plat::StrLen16(s)) : std::u16string_view(); }

HRESULT UtilityTraced(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A name that does not exist with its exact spelling is looked for without
// regard to letter case, one component at a time below `base` (the data
// files come from a system whose file names ignore case). The walk never
// leaves `base`: a folder link that leads outside ends it, so no outside
// folder is listed, and the exact spelling is answered for the opener to
// refuse.
std::u16string FindNoCase(std::u16string_view base, std::u16string_view relative) {
  std::u16string exact = std::u16string(base) + std::u16string(relative);
  if (plat::GetFileAttributes(exact).exists) return exact;
  std::u16string path(base);
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    const std::u16string_view part = relative.substr(start, end - start);
    if (!part.empty()) {
      const std::u16string folder = path.empty() ? u"." : path;
      if (plat::LocateWithin(base, folder) != plat::PlaceInRoot::Inside) return exact;
      std::u16string found;
      if (plat::GetFileAttributes(path + std::u16string(part)).exists) {
        found = part;
      } else if (!plat::FindNameNoCase(folder, part, &found)) {
        return exact;
      }
      path += found;
      if (end < relative.size()) path += u'/';
    }
    start = end + 1;
  }
  return path;
}

// data root + name, refused when it does not fit in a path buffer or when
// the name could climb out of the data root (as for entry names).
HRESULT ArchivePath(std::u16string* out, const char16_t* dataRoot, const char16_t* archiveName) {
  if (!dataRoot || !archiveName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  if (!IsSafeDataName(archiveName)) {
    TraceLog(LW_HERE, kTraceError, u"error : refused archive name \"%s\"", archiveName);
    return hr::InvalidArg;
  }
  *out = std::u16string(UtilityView(dataRoot)) + std::u16string(UtilityView(archiveName));
  if (out->size() >= kDataPathUnits) return UtilityTraced(LW_HERE, hr::InvalidArg);
  return hr::Ok;
}

Result RefuseOutside(const SourcePos* where, const std::u16string& path) {
  TraceLog(where, kTraceError, u"error : \"%s\" leads outside the data root", path.c_str());
  return DataFailure(path, DataFaultKind::Outside, hr::AccessDenied);
}

// An opened file must lie inside the real data root.
Result CheckOpenedInsideRoot(const char16_t* dataRoot, plat::FileHandle file) {
  if (IsOpenFileInDataRoot(dataRoot, file)) return hr::Ok;
  std::u16string real;
  plat::RealPathOf(file, &real);
  return RefuseOutside(LW_HERE, real);
}

// The archive's path on disk: checked like an entry name, spelled as found
// when only the letter case differs, and inside the real data root.
Result DataArchivePath(std::u16string* out, const char16_t* dataRoot, const char16_t* archiveName) {
  std::u16string scratch;
  if (HRESULT h = ArchivePath(&scratch, dataRoot, archiveName); Failed(h)) return h;
  *out = FindNoCase(UtilityView(dataRoot), UtilityView(archiveName));
  if (LocateInDataRoot(dataRoot, *out) == DataPlace::Outside) return RefuseOutside(LW_HERE, *out);
  return hr::Ok;
}

// Joins the loose folder and a name that must stay inside it.
HRESULT JoinLoose(char16_t* out, u32 capacity, std::u16string_view folder, const char16_t* name) {
  if (!IsSafeDataName(name)) {
    TraceLog(LW_HERE, kTraceError, u"error : refused data name \"%s\"", name);
    return hr::InvalidArg;
  }
  const std::u16string base(folder);
  if (JoinPath(out, capacity, base.c_str(), name) != kJoinPathOk) return UtilityTraced(LW_HERE, hr::Fail);
  // The joined path must still lie inside the loose folder (both normalised alike).
  char16_t normal[kDataPathUnits];
  if (JoinPath(normal, kDataPathUnits, base.c_str(), u"") != kJoinPathOk) return UtilityTraced(LW_HERE, hr::Fail);
  const std::string joined = plat::NativePath(UtilityView(out));
  const std::string prefix = plat::NativePath(UtilityView(normal)) + "/";
  if (joined.compare(0, prefix.size(), prefix) != 0) return UtilityTraced(LW_HERE, hr::InvalidArg);
  return hr::Ok;
}

// The loose folder of an archive: its path with the extension replaced by a separator.
HRESULT LooseFolder(std::u16string* out, const char16_t* dataRoot, const char16_t* archiveName) {
  std::u16string path;
  if (HRESULT h = ArchivePath(&path, dataRoot, archiveName); Failed(h)) return h;
  const size_t ext = static_cast<size_t>(FindExtension(path.c_str()) - path.c_str());
  path.resize(ext);
  path += u'\\';
  *out = std::move(path);
  return hr::Ok;
}

// The loose path, spelled as found on disk when only the letter case differs.
std::u16string OnDisk(const char16_t* dataRoot, const char16_t* loosePath) {
  const std::u16string root = plat::Utf8ToUtf16(plat::NativePath(UtilityView(dataRoot)));
  const std::u16string path = plat::Utf8ToUtf16(plat::NativePath(UtilityView(loosePath)));
  if (root.empty() || path.compare(0, root.size(), root) != 0) return path;
  return FindNoCase(root, std::u16string_view(path).substr(root.size()));
}

// The failure of a lookup that the archive reader answered with `e` and
// `info`, for the archive at `archive` asked for `entry` (its name, or "#n"):
// an entry its index does not hold is that entry, missing; an entry whose
// own part lies (its place or length past the file's end, no "FILE" chunk
// where its place says) is that entry, broken, as the index named it; an
// archive that could not be opened is told by what stands at its place; an
// index that is not what it must be -- a check sum that does not match, a
// count or place of its own that runs past the file's end, a read cut short
// -- is the archive, broken data, whoever asked. A read the system refused
// keeps its own code.
Result ArchiveLookupFailure(const SourcePos* where, const std::u16string& archive, std::u16string_view entry,
                            u32 e, const ArchiveEntryInfo* info = nullptr) {
  TraceLog(where, kTraceError, u"error : xr=%u, file=\"%s\"", e, archive.c_str());
  if (info && info->faultEntry[0])
    return DataFailure(DataEntryFaultName(archive, entry), DataFaultKind::Broken, kHrBrokenData);
  switch (e) {
    case kArcNotFound:
    case kArcTooManyEntries:
      return DataFailure(DataEntryFaultName(archive, entry), DataFaultKind::Missing, kHrBrokenData);
    case kArcInvalidArg: return hr::InvalidArg;
    case kArcNoMemory:
    case kArcOpenFailed:
    case kArcAccessDenied:
    case kArcLocked:
    case kArcNoFile:
    case kArcNoPath:
    case kArcReadFailed: return DataFileFailure(archive, ArchiveErrorToHresult(e));
    default: return DataFileFailure(archive, kHrBrokenData);
  }
}

std::u16string EntryNumberName(u32 entryNumber) { return plat::FormatString(u"#%u", entryNumber); }

// An entry asked for by number, as a failure names it: by the name its index
// gave it when the reader read that far, else by its number.
std::u16string EntryNumberName(u32 entryNumber, const ArchiveEntryInfo& info) {
  return info.faultEntry[0] ? std::u16string(UtilityView(info.faultEntry)) : EntryNumberName(entryNumber);
}

// Missing, or a folder: the archive is asked instead.
bool IsMissingOrFolder(const std::u16string& path) {
  const plat::FileAttributes a = plat::GetFileAttributes(path);
  return !a.exists || a.isDirectory;
}

}  // namespace

bool IsSafeDataName(const char16_t* name) {
  const std::u16string_view n = UtilityView(name);
  if (n.empty() || IsSeparator(n[0])) return false;
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = start;
    while (end < n.size() && !IsSeparator(n[end])) ++end;
    const std::u16string_view part = n.substr(start, end - start);
    if (part == u"." || part == u"..") return false;
    start = end + 1;
  }
  return std::none_of(n.begin(), n.end(), [](char16_t c) { return c < 0x20 || c == u':'; });
}

HRESULT BuildLooseDataPath(char16_t* out, u32 capacity, const char16_t* dataRoot, const char16_t* archiveName,
                           const char16_t* entryName) {
  if (!out || !dataRoot || !archiveName || !entryName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  std::u16string folder;
  if (HRESULT h = LooseFolder(&folder, dataRoot, archiveName); Failed(h)) return h;
  return JoinLoose(out, capacity, folder, entryName);
}

Result BuildLooseDataPathByIndex(char16_t* out, u32 capacity, const char16_t* dataRoot, const char16_t* archiveName,
                                 u32 entryNumber) {
  if (!out || !dataRoot || !archiveName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  std::u16string folder;
  if (HRESULT h = LooseFolder(&folder, dataRoot, archiveName); Failed(h)) return h;
  std::u16string archive;
  if (Result r = DataArchivePath(&archive, dataRoot, archiveName); Failed(r)) return r;
  plat::FileHandle handle = plat::kInvalidFile;
  ArchiveEntryInfo info;
  if (u32 e = ArchiveOpenEntryByIndex(&handle, archive.c_str(), entryNumber, nullptr, &info); e != kArcOk) {
    return ArchiveLookupFailure(LW_HERE, archive, EntryNumberName(entryNumber, info), e, &info);
  }
  const Result inside = CheckOpenedInsideRoot(dataRoot, handle);
  plat::CloseFile(handle);
  if (Failed(inside)) return inside;
  // The stored name comes from the archive: it must not leave the folder either.
  return JoinLoose(out, capacity, folder, info.name);
}

namespace {

// Opens a loose file; with a data root, only one that lies inside it. The
// file is shown by its path.
Result OpenLoose(CPartialFile* file, const char16_t* path, const char16_t* confineTo) {
  if (!file || !path) return UtilityTraced(LW_HERE, hr::InvalidArg);
  plat::FileHandle opened = plat::kInvalidFile;
  const bool ok = confineTo ? plat::OpenFileWithin(UtilityView(confineTo), UtilityView(path), plat::kAccessRead, plat::kShareRead,
                                                   plat::FileDisposition::OpenExisting, &opened)
                            : plat::OpenFile(UtilityView(path), plat::kAccessRead, plat::kShareRead,
                                             plat::FileDisposition::OpenExisting, &opened);
  plat::File handle(opened);
  if (!ok) return LogResultError(LW_HERE, DataFileFailure(UtilityView(path), plat::HResultFromLastError()));
  i64 size = 0;
  if (!plat::GetFileSize(handle.Get(), &size))
    return LogResultError(LW_HERE, DataFileFailure(UtilityView(path), plat::HResultFromLastError()));
  if (static_cast<u64>(size) >= kLooseFileSizeLimit) {
    UtilityTraced(LW_HERE, kHrBrokenData);
    return DataFailure(path, DataFaultKind::Broken, kHrBrokenData);
  }
  const HRESULT h = file->Open(handle.Get(), static_cast<u32>(size));
  if (Failed(h)) return LogResultError(LW_HERE, h);
  file->SetShownAs(path);
  return hr::Ok;
}

}  // namespace

Result OpenLooseDataFile(CPartialFile* file, const char16_t* path) { return OpenLoose(file, path, nullptr); }

namespace {

Result OpenFromArchive(CPartialFile* file, const char16_t* dataRoot, const char16_t* archiveName,
                       const char16_t* entryName, u32 entryNumber, bool byName) {
  if (!file || !dataRoot || !archiveName || (byName && !entryName)) return UtilityTraced(LW_HERE, hr::InvalidArg);
  std::u16string archive;
  if (Result r = DataArchivePath(&archive, dataRoot, archiveName); Failed(r)) return r;
  plat::FileHandle handle = plat::kInvalidFile;
  ArchiveEntryInfo info;
  const u32 e = byName ? ArchiveOpenEntryByName(&handle, archive.c_str(), entryName, nullptr, &info, false)
                       : ArchiveOpenEntryByIndex(&handle, archive.c_str(), entryNumber, nullptr, &info);
  const std::u16string entry = byName ? std::u16string(entryName) : EntryNumberName(entryNumber, info);
  if (e != kArcOk) return ArchiveLookupFailure(LW_HERE, archive, entry, e, &info);
  const std::u16string shown = DataEntryFaultName(archive, byName ? entry : std::u16string(info.name));
  // The handle is the archive's or a volume's: either must lie inside.
  Result r = CheckOpenedInsideRoot(dataRoot, handle);
  if (Succeeded(r)) {
    // An entry whose stated length runs past the end of its file: the archive was cut.
    if (const HRESULT h = file->Open(handle, info.contentSize); Failed(h))
      r = DataFailure(shown, DataFaultKind::Broken, h == hr::InvalidArg ? kHrBrokenData : h);
  }
  plat::CloseFile(handle);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  file->SetShownAs(shown);
  return hr::Ok;
}

}  // namespace

Result OpenEntryFromArchive(CPartialFile* file, const char16_t* dataRoot, const char16_t* archiveName,
                            const char16_t* entryName) {
  return OpenFromArchive(file, dataRoot, archiveName, entryName, 0, true);
}

Result OpenEntryFromArchiveByIndex(CPartialFile* file, const char16_t* dataRoot, const char16_t* archiveName,
                                   u32 entryNumber) {
  return OpenFromArchive(file, dataRoot, archiveName, nullptr, entryNumber, false);
}

Result ArchiveEntryExists(const char16_t* dataRoot, const char16_t* archiveName, const char16_t* entryName) {
  if (!dataRoot || !archiveName || !entryName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  std::u16string archive;
  if (Result r = DataArchivePath(&archive, dataRoot, archiveName); Failed(r)) return r;
  if (IsMissingOrFolder(archive)) return kHrDataNotFound;
  const u32 e = ArchiveFindEntry(archive.c_str(), entryName);
  if (e == kArcNotFound) return kHrDataNotFound;
  if (e != kArcOk) return ArchiveLookupFailure(LW_HERE, archive, entryName, e);
  return hr::Ok;
}

Result OpenArchiveEntry(CPartialFile* file, const char16_t* archiveName, const char16_t* entryName,
                        int* outFromArchive) {
  if (!file || !archiveName || !entryName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  file->Close();
  file->SetShownAs({});
  const char16_t* root = GetDataRoot();
  auto fromArchive = [&]() {
    const Result r = OpenEntryFromArchive(file, root, archiveName, entryName);
    if (Failed(r)) {
      TraceLog(LW_HERE, kTraceError, u"file=\"%s\", content=\"%s\"", archiveName, entryName);
      LogHResultError(LW_HERE, r.Code());
    } else if (outFromArchive) {
      *outFromArchive = 1;
    }
    return r;
  };
  const int mode = GetResourceAccessMode();
  if (mode == kResourceArchivesOnly) return fromArchive();
  if (mode != kResourceLooseOnly && mode != kResourceLooseFirst) return UtilityTraced(LW_HERE, hr::Fail);
  char16_t loose[kDataPathUnits];
  if (HRESULT h = BuildLooseDataPath(loose, kDataPathUnits - 1, root, archiveName, entryName); Failed(h)) {
    TraceLog(LW_HERE, kTraceError, u"file=\"%s\"", archiveName);
    LogHResultError(LW_HERE, h);
    return h;
  }
  const std::u16string path = OnDisk(root, loose);
  const DataPlace place = LocateInDataRoot(root, path);
  const bool none = place == DataPlace::Missing || place == DataPlace::Folder;
  if (mode == kResourceLooseFirst && none) return fromArchive();
  const Result r = place == DataPlace::Outside ? RefuseOutside(LW_HERE, path) : OpenLoose(file, path.c_str(), root);
  if (Failed(r)) {
    if (mode == kResourceLooseOnly) {
      TraceLog(LW_HERE, kTraceError, u"file=\"%s\"", archiveName);
    } else {
      TraceLog(LW_HERE, kTraceError, u"file=\"%s\". content=\"%s\"", path.c_str(), entryName);
    }
    LogHResultError(LW_HERE, r.Code());
    return r;
  }
  if (outFromArchive) *outFromArchive = 0;
  return hr::Ok;
}

Result OpenArchiveEntryByIndex(CPartialFile* file, const char16_t* archiveName, u32 entryNumber,
                               int* outFromArchive) {
  if (!file || !archiveName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  file->Close();
  file->SetShownAs({});
  const char16_t* root = GetDataRoot();
  const int mode = GetResourceAccessMode();
  auto fromArchive = [&]() {
    const Result r = OpenEntryFromArchiveByIndex(file, root, archiveName, entryNumber);
    if (Failed(r)) {
      TraceLog(LW_HERE, kTraceError, u"file=\"%s\", content=%u", archiveName, entryNumber);
      LogHResultError(LW_HERE, r.Code());
    } else if (outFromArchive) {
      *outFromArchive = 1;
    }
    return r;
  };
  if (mode == kResourceArchivesOnly) return fromArchive();
  if (mode != kResourceLooseOnly && mode != kResourceLooseFirst) return UtilityTraced(LW_HERE, hr::Fail);
  // The loose file is found by the entry's stored name: the archive must be readable.
  char16_t loose[kDataPathUnits];
  if (Result r = BuildLooseDataPathByIndex(loose, kDataPathUnits - 1, root, archiveName, entryNumber); Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"file=\"%s\", content=%u", archiveName, entryNumber);
    LogHResultError(LW_HERE, r.Code());
    return r;
  }
  const std::u16string path = OnDisk(root, loose);
  const DataPlace place = LocateInDataRoot(root, path);
  const bool none = place == DataPlace::Missing || place == DataPlace::Folder;
  if (mode == kResourceLooseFirst && none) return fromArchive();
  const Result r = place == DataPlace::Outside ? RefuseOutside(LW_HERE, path) : OpenLoose(file, path.c_str(), root);
  if (Failed(r)) {
    TraceLog(LW_HERE, kTraceError, u"file=\"%s\"", path.c_str());
    LogHResultError(LW_HERE, r.Code());
    return r;
  }
  if (outFromArchive) *outFromArchive = 0;
  return hr::Ok;
}

Result DataEntryExists(const char16_t* archiveName, const char16_t* entryName, int* outInArchive) {
  if (!archiveName || !entryName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  const char16_t* root = GetDataRoot();
  auto inArchive = [&]() {
    const Result r = ArchiveEntryExists(root, archiveName, entryName);
    if (r == hr::Ok || r == kHrDataNotFound) {
      if (outInArchive) *outInArchive = 1;
      return r;
    }
    TraceLog(LW_HERE, kTraceError, u"file=\"%s\", content=\"%s\"", archiveName, entryName);
    LogHResultError(LW_HERE, r.Code());
    return r;
  };
  const int mode = GetResourceAccessMode();
  if (mode == kResourceArchivesOnly) return inArchive();
  if (mode != kResourceLooseOnly && mode != kResourceLooseFirst) return UtilityTraced(LW_HERE, hr::Fail);
  char16_t loose[kDataPathUnits];
  if (HRESULT h = BuildLooseDataPath(loose, kDataPathUnits - 1, root, archiveName, entryName); Failed(h)) return h;
  const std::u16string path = OnDisk(root, loose);
  const DataPlace place = LocateInDataRoot(root, path);
  if (place == DataPlace::Outside) return RefuseOutside(LW_HERE, path);
  const bool missing = place != DataPlace::File;
  if (mode == kResourceLooseFirst && missing) return inArchive();
  if (outInArchive) *outInArchive = 0;
  return missing ? kHrDataNotFound : hr::Ok;
}

namespace {

Result ResolveName(const char16_t* archiveName, char16_t* outName, const char16_t* baseName, bool* outIsBinary) {
  if (!outName || !baseName || !outIsBinary) return UtilityTraced(LW_HERE, hr::InvalidArg);
  const std::u16string_view base = UtilityView(baseName);
  if (base.size() > kDataNameUnits - 1) return UtilityTraced(LW_HERE, hr::InvalidArg);
  // An archive that cannot say whether it holds the name fails the lookup
  // with its own fault: it is not taken for a name that is not there.
  Result refused = hr::Ok;
  auto exists = [&](const std::u16string& name) {
    if (archiveName) {
      const Result r = DataEntryExists(archiveName, name.c_str(), nullptr);
      if (Failed(r) && r != kHrDataNotFound) refused = r;
      return Succeeded(r);
    }
    const plat::FileAttributes a = plat::GetFileAttributes(name);
    return a.exists && !a.isDirectory;
  };
  // Bounded like the 261-unit buffer: an extension that does not fit is cut.
  auto withExtension = [&](std::u16string_view extension) {
    std::u16string name = std::u16string(base) + std::u16string(extension);
    if (name.size() > kDataNameUnits - 1) name.resize(kDataNameUnits - 1);
    return name;
  };
  std::u16string chosen = withExtension(u".dtax");
  bool binary = false;
  if (!exists(chosen)) {
    if (Failed(refused)) return refused;
    chosen = withExtension(u".bin");
    if (!exists(chosen)) return Failed(refused) ? refused : Result(hr::FileNotFound);
    binary = true;
  }
  std::copy(chosen.begin(), chosen.end(), outName);
  outName[chosen.size()] = 0;
  *outIsBinary = binary;
  return hr::Ok;
}

}  // namespace

HRESULT ResolveDataFileName(char16_t* outName, const char16_t* baseName, bool* outIsBinary) {
  return ResolveName(nullptr, outName, baseName, outIsBinary).Code();
}

Result ResolveDataEntryName(const char16_t* archiveName, char16_t* outName, const char16_t* baseName,
                             bool* outIsBinary) {
  return ResolveName(archiveName, outName, baseName, outIsBinary);
}

Result GetDataEntryNumber(int* outNumber, const char16_t* archiveName, const char16_t* entryName) {
  if (!outNumber || !archiveName || !entryName) return UtilityTraced(LW_HERE, hr::InvalidArg);
  std::u16string archive;
  if (Result r = DataArchivePath(&archive, GetDataRoot(), archiveName); Failed(r)) return r;
  plat::FileHandle handle = plat::kInvalidFile;
  ArchiveEntryInfo info;
  if (u32 e = ArchiveOpenEntryByName(&handle, archive.c_str(), entryName, nullptr, &info, true); e != kArcOk) {
    return ArchiveLookupFailure(LW_HERE, archive, entryName, e, &info);
  }
  // The entry must be readable where it lies: a volume outside the root does not count.
  const Result inside = CheckOpenedInsideRoot(GetDataRoot(), handle);
  plat::CloseFile(handle);
  if (Failed(inside)) return inside;
  *outNumber = info.entryNumber;
  return hr::Ok;
}
