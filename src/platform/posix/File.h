#pragma once
// Files with the handle semantics the program relies on: a handle is an open
// file description, duplicates share its position and its sharing lock, and
// sharing modes are enforced between opens (also within one process).
// Every function sets the per-thread last error (Win32 numbers) and answers
// whether it succeeded, like the calls it replaces.
#include <compare>
#include <string>
#include <string_view>

#include "platform/base/Types.h"

namespace plat {

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

enum FileAccess : u32 { kAccessNone = 0, kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3 };
enum FileShare : u32 { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareReadWrite = 3 };
enum class FileDisposition { CreateNew, CreateAlways, OpenExisting, OpenAlways, TruncateExisting };
enum SeekMethod : u32 { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Program paths are UTF-16 and may use '\' as the separator; this gives the
// native UTF-8 path with '/'.
std::string NativePath(std::u16string_view path);

// Opens a file. Only a regular file is opened: a folder, a FIFO or a device
// is refused (access denied) at once, without waiting for a peer. Sharing: an open that
// shares reading takes a shared lock, any other open an exclusive one; a
// conflicting lock fails at once with SharingViolation. A missing file gives
// FileNotFound, a missing folder PathNotFound. No access at all is refused
// with InvalidParameter.
bool OpenFile(std::u16string_view path, u32 access, u32 share, FileDisposition disposition, FileHandle* out);
bool CloseFile(FileHandle h);
// Reads up to n bytes; *got receives the count (0 at the end of the file).
bool ReadFile(FileHandle h, void* buffer, u32 n, u32* got);
bool WriteFile(FileHandle h, const void* data, u32 n, u32* written);
// Moves the position; a position past the end is allowed, one before the
// start fails with NegativeSeek.
bool SetFilePointer(FileHandle h, i64 offset, u32 method, i64* newPosition);
bool GetFileSize(FileHandle h, i64* size);
// The last-write time as a FILETIME count (100 ns units since 1601-01-01 UTC).
bool GetFileWriteTime(FileHandle h, u64* fileTime);
bool SetEndOfFile(FileHandle h);
bool FlushFile(FileHandle h);
// A duplicate that shares the position and the sharing lock with `h`.
bool DuplicateFile(FileHandle h, FileHandle* out);

// What tells one version of one file from another: the file (device and
// inode), its size and its last change. Equal identities mean the same
// contents as far as the file system tells.
struct FileIdentity {
  u64 device = 0, inode = 0;
  i64 size = 0;
  i64 modified = 0, changed = 0;  // ns
  auto operator<=>(const FileIdentity&) const = default;
};
bool GetFileIdentity(FileHandle h, FileIdentity* out);

// RAII owner of a handle, for code that does not need the raw calls.
class File {
 public:
  File() = default;
  explicit File(FileHandle h) : h_(h) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept : h_(o.Release()) {}
  File& operator=(File&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  ~File() { Reset(); }

  bool Open(std::u16string_view path, u32 access, u32 share, FileDisposition d) {
    Reset();
    return OpenFile(path, access, share, d, &h_);
  }
  bool IsOpen() const { return h_ != kInvalidFile; }
  FileHandle Get() const { return h_; }
  FileHandle Release() {
    FileHandle h = h_;
    h_ = kInvalidFile;
    return h;
  }
  void Reset(FileHandle h = kInvalidFile) {
    if (h_ != kInvalidFile) CloseFile(h_);
    h_ = h;
  }

 private:
  FileHandle h_ = kInvalidFile;
};

}  // namespace plat
