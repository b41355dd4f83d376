/*
 * Holds the data root and access mode, and opens files confined to that root. Opening goes through
 * the platform's confined opener; on failure the error code is joined with the file's full path to
 * make a fault the player can be shown. The overload for a reader object builds on the handle
 * version and adds the display name.
 */
#include "Lib/app/DataRoot.h"

#include <new>
#include <string>

#include "Lib/app/DataFault.h"
#include "Lib/app/File.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {
// Built on first use, so it is ready even for callers that run during static initialisation.
std::u16string& Root() {
  static std::u16string root;
  return root;
}
int g_mode = kResourceLooseFirst;
}  // namespace

void SetDataRoot(const char16_t* root) { Root() = root ? root : u""; }
// The pointer is good only until the root is next set.
const char16_t* GetDataRoot() { return Root().c_str(); }
void SetResourceAccessMode(int mode) { g_mode = mode; }
int GetResourceAccessMode() { return g_mode; }

DataPlace LocateInDataRoot(const char16_t* dataRoot, std::u16string_view path) {
  const plat::FileAttributes a = plat::GetFileAttributes(path);
  // Existence is settled first; the later answer from `LocateWithin` then decides whether the
  // place may be used at all, before folder and file are told apart.
  if (!a.exists) return DataPlace::Missing;
  switch (plat::LocateWithin(dataRoot ? dataRoot : u"", path)) {
    case plat::PlaceInRoot::Missing: return DataPlace::Missing;
    case plat::PlaceInRoot::Outside: return DataPlace::Outside;
    case plat::PlaceInRoot::Inside: break;
  }
  return a.isDirectory ? DataPlace::Folder : DataPlace::File;
}

namespace {

// The path a data file is shown by: relative names are below the data root.
std::u16string FullDataPath(std::u16string_view path) {
  // Either slash marks a path as absolute. The root is prepended as it stands, so it must end with
  // a separator.
  return !path.empty() && (path[0] == u'/' || path[0] == u'\\') ? std::u16string(path)
                                                                  : std::u16string(GetDataRoot()) + std::u16string(path);
}

}  // namespace

Result OpenDataFile(std::u16string_view path, plat::FileHandle* out) {
  if (plat::OpenFileWithin(GetDataRoot(), path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting,
                           out))
    return hr::Ok;
  // What stands at the place says what ails it; a folder or pipe there is broken data.
  const HRESULT h = plat::HResultFromLastError();
  try {
    return DataFileFailure(FullDataPath(path), h);
  } catch (const std::bad_alloc&) {
    // Describing the fault needs memory; if there is none, the bare code is still returned.
    return h;
  }
}

Result OpenDataFile(std::u16string_view path, CRWFile* file) {
  if (!file) return hr::InvalidArg;
  // The reader lets go of its earlier file first, even if the new one then fails to open.
  file->Close();
  plat::FileHandle opened = plat::kInvalidFile;
  if (Result r = OpenDataFile(path, &opened); Failed(r)) return r;
  const plat::File owned(opened);
  const HRESULT h = file->AttachHandle(owned.Get());
  if (Succeeded(h)) file->SetShownAs(FullDataPath(path));
  return h;
}

bool IsOpenFileInDataRoot(const char16_t* dataRoot, plat::FileHandle file) {
  std::u16string realRoot, realFile;
  // Both sides are resolved to real paths, so a root that is itself a link still matches. If
  // either cannot be resolved the answer is false.
  return plat::RealPath(dataRoot ? dataRoot : u"", &realRoot) && plat::RealPathOf(file, &realFile) &&
         plat::IsWithinFolder(realFile, realRoot);
}
