/*
 * Carries out Win32-style file calls on POSIX descriptors. OpenFile turns access and disposition
 * into open flags, then checks the file type, takes the lock and truncates, in that order; the
 * other calls work on the descriptor it yields. Position and flock belong to the open file
 * description, so duplicates share both and the lock lasts until the last of them is closed.
 */
#include "platform/posix/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/LastError.h"
#include "platform/base/Text.h"

namespace plat {
namespace {

// Takes the error as a value, so a caller can save errno before a close that may overwrite it.
bool Fail(int err) {
  SetLastError(Win32ErrorFromErrno(err));
  return false;
}

// Tells a missing folder from a missing file, since open reports ENOENT for both. A bare name lies
// in the working folder and "/name" in the root, so neither needs a lookup.
bool ParentFolderExists(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  if (slash == 0) return true;
  struct stat st;
  return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string NativePath(std::u16string_view path) {
  std::string s = Utf16ToUtf8(path);
  // Bytewise replacement works because UTF-8 never uses a byte below 0x80 inside a longer
  // character.
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool OpenFile(std::u16string_view path, u32 access, u32 share, FileDisposition disposition, FileHandle* out) {
  if (out) *out = kInvalidFile;
  if (!out || access == kAccessNone) {
    SetLastError(win32err::InvalidParameter);
    return false;
  }
  std::string native = NativePath(path);
  if (native.empty()) {
    SetLastError(win32err::PathNotFound);
    return false;
  }
  // Without blocking: a FIFO or a device planted at a file's place must not
  // hang the open; only a regular file is kept (below).
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  flags |= access == kAccessRead ? O_RDONLY : access == kAccessWrite ? O_WRONLY : O_RDWR;
  switch (disposition) {
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways: flags |= O_CREAT; break;  // truncated after the lock is held
    case FileDisposition::OpenExisting: break;
    case FileDisposition::OpenAlways: flags |= O_CREAT; break;
    case FileDisposition::TruncateExisting: break;
  }
  int fd = ::open(native.c_str(), flags, 0644);
  if (fd < 0) {
    // Saved at once, because the stat in ParentFolderExists may change errno.
    int err = errno;
    if (err == ENOENT && !ParentFolderExists(native)) {
      SetLastError(win32err::PathNotFound);
      return false;
    }
    return Fail(err);
  }
  struct stat st;
  const int status = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK served only the open; it is cleared again for the reads and writes that follow.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    ::close(fd);
    SetLastError(win32err::AccessDenied);
    return false;
  }
  // Reading shared with readers takes a shared lock; anything else excludes
  // every other open of the file.
  bool sharedLock = (access == kAccessRead) && (share & kShareRead);
  // Two opens conflict even within one process, as each has its own file description. Two readers
  // with kShareRead both get LOCK_SH; a writer asks for LOCK_EX whatever it shares, and fails
  // while either is open. The lock is advisory: it binds only those who also call flock.
  if (::flock(fd, (sharedLock ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      SetLastError(win32err::SharingViolation);
      return false;
    }
    return Fail(err);
  }
  if (disposition == FileDisposition::CreateAlways || disposition == FileDisposition::TruncateExisting) {
    // Truncating before the lock is held would empty a file that another handle is using. The
    // descriptor must be open for writing, or ftruncate fails.
    if (::ftruncate(fd, 0) != 0) {
      int err = errno;
      ::close(fd);
      return Fail(err);
    }
  }
  *out = fd;
  SetLastError(0);
  return true;
}

bool CloseFile(FileHandle h) {
  if (h < 0) {
    SetLastError(win32err::InvalidHandle);
    return false;
  }
  if (::close(h) != 0) return Fail(errno);
  return true;
}

bool ReadFile(FileHandle h, void* buffer, u32 n, u32* got) {
  if (got) *got = 0;
  u8* p = static_cast<u8*>(buffer);
  u32 total = 0;
  // Loops until n bytes or the end of the file: with 30 bytes left and n = 100 the result is true
  // and *got is 30.
  while (total < n) {
    ssize_t r = ::read(h, p + total, n - total);
    if (r < 0) {
      if (errno == EINTR) continue;
      // The bytes moved before the failure are still reported.
      if (got) *got = total;
      return Fail(errno);
    }
    if (r == 0) break;
    total += static_cast<u32>(r);
  }
  if (got) *got = total;
  return true;
}

bool WriteFile(FileHandle h, const void* data, u32 n, u32* written) {
  if (written) *written = 0;
  const u8* p = static_cast<const u8*>(data);
  u32 total = 0;
  while (total < n) {
    ssize_t r = ::write(h, p + total, n - total);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (written) *written = total;
      return Fail(errno);
    }
    // A write may take fewer bytes than asked; the loop goes on behind them, so true means all n
    // were written.
    total += static_cast<u32>(r);
  }
  if (written) *written = total;
  return true;
}

bool SetFilePointer(FileHandle h, i64 offset, u32 method, i64* newPosition) {
  int whence = method == kSeekBegin ? SEEK_SET : method == kSeekCurrent ? SEEK_CUR : method == kSeekEnd ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(win32err::InvalidParameter);
    return false;
  }
  i64 base = 0;
  if (whence == SEEK_CUR) {
    off_t cur = ::lseek(h, 0, SEEK_CUR);
    if (cur < 0) return Fail(errno);
    base = cur;
  } else if (whence == SEEK_END) {
    // Measure the size instead of seeking, so a refused move leaves the position alone.
    struct stat st;
    if (::fstat(h, &st) != 0) return Fail(errno);
    base = st.st_size;
  }
  // With a size of 100, kSeekEnd and -30 lead to 70; -120 gives -20 and is refused before the
  // position moves.
  i64 target = base + offset;
  if (target < 0) {
    SetLastError(win32err::NegativeSeek);
    return false;
  }
  off_t r = ::lseek(h, static_cast<off_t>(target), SEEK_SET);
  if (r < 0) return Fail(errno);
  if (newPosition) *newPosition = r;
  return true;
}

bool GetFileSize(FileHandle h, i64* size) {
  struct stat st;
  if (::fstat(h, &st) != 0) return Fail(errno);
  if (size) *size = st.st_size;
  return true;
}

bool GetFileWriteTime(FileHandle h, u64* fileTime) {
  constexpr i64 kSecondsFrom1601To1970 = 11644473600;
  struct stat st;
  if (::fstat(h, &st) != 0) return Fail(errno);
  const i64 ticks = (static_cast<i64>(st.st_mtim.tv_sec) + kSecondsFrom1601To1970) * 10000000 + st.st_mtim.tv_nsec / 100;
  // A time before 1601 has no unsigned count and becomes 0.
  if (fileTime) *fileTime = ticks < 0 ? 0 : static_cast<u64>(ticks);
  return true;
}

bool SetEndOfFile(FileHandle h) {
  // The file ends at the current position afterwards: a longer one is cut, a shorter one grows
  // with zeros.
  off_t pos = ::lseek(h, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(h, pos) != 0) return Fail(errno);
  return true;
}

bool FlushFile(FileHandle h) {
  if (::fsync(h) != 0) return Fail(errno);
  return true;
}

bool GetFileIdentity(FileHandle h, FileIdentity* out) {
  struct stat st;
  // errno means something only if fstat ran, so a null out reports EINVAL instead.
  if (!out || ::fstat(h, &st) != 0) return Fail(out ? errno : EINVAL);
  out->device = static_cast<u64>(st.st_dev);
  out->inode = static_cast<u64>(st.st_ino);
  out->size = st.st_size;
  out->modified = static_cast<i64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // The change time also moves when a program sets the modification time back, so such a rewrite
  // still changes the identity.
  out->changed = static_cast<i64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool DuplicateFile(FileHandle h, FileHandle* out) {
  if (!out) {
    SetLastError(win32err::InvalidParameter);
    return false;
  }
  // A new descriptor for the same file description; close-on-exec has to be asked for, as a
  // duplicate does not inherit it.
  int fd = ::fcntl(h, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    *out = kInvalidFile;
    return Fail(errno);
  }
  *out = fd;
  return true;
}

}  // namespace plat
