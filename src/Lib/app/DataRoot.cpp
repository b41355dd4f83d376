#include "Lib/app/DataRoot.h"

#include <string>

#include "Lib/app/DataFault.h"
#include "Lib/app/File.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {
std::u16string& Root() {
  static std::u16string root;
  return root;
}
int g_mode = kResourceLooseFirst;
}  // namespace

void SetDataRoot(const char16_t* root) { Root() = root ? root : u""; }
const char16_t* GetDataRoot() { return Root().c_str(); }
void SetResourceAccessMode(int mode) { g_mode = mode; }
int GetResourceAccessMode() { return g_mode; }

DataPlace LocateInDataRoot(const char16_t* dataRoot, std::u16string_view path) {
  const plat::FileAttributes a = plat::GetFileAttributes(path);
  if (!a.exists) return DataPlace::Missing;
  switch (plat::LocateWithin(dataRoot ? dataRoot : u"", path)) {
    case plat::PlaceInRoot::Missing: return DataPlace::Missing;
    case plat::PlaceInRoot::Outside: return DataPlace::Outside;
    case plat::PlaceInRoot::Inside: break;
  }
  return a.isDirectory ? DataPlace::Folder : DataPlace::File;
}

bool OpenDataFile(std::u16string_view path, plat::FileHandle* out) {
  if (plat::OpenFileWithin(GetDataRoot(), path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting,
                           out))
    return true;
  // Noted for the exit dialog; a folder or pipe at the place is broken data.
  const std::u16string full = !path.empty() && (path[0] == u'/' || path[0] == u'\\')
                                  ? std::u16string(path)
                                  : std::u16string(GetDataRoot()) + std::u16string(path);
  const HRESULT h = NoteDataFileFault(full, plat::HResultFromLastError());
  plat::SetLastError(static_cast<u32>(h) & 0xFFFF);
  return false;
}

HRESULT OpenDataFile(std::u16string_view path, CRWFile* file) {
  if (!file) return hr::InvalidArg;
  plat::FileHandle opened = plat::kInvalidFile;
  if (!OpenDataFile(path, &opened)) {
    file->Close();
    return plat::HResultFromLastError();
  }
  const plat::File owned(opened);
  return file->AttachHandle(owned.Get());
}

bool IsOpenFileInDataRoot(const char16_t* dataRoot, plat::FileHandle file) {
  std::u16string realRoot, realFile;
  return plat::RealPath(dataRoot ? dataRoot : u"", &realRoot) && plat::RealPathOf(file, &realFile) &&
         plat::IsWithinFolder(realFile, realRoot);
}
