#include "platform/posix/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/base/LastError.h"

namespace plat {
namespace {

// Keeps the first failure's error while the clean-up makes calls of its own.
class ErrorKeeper {
 public:
  explicit ErrorKeeper(int err) : error_(Win32ErrorFromErrno(err)) {}
  ~ErrorKeeper() { SetLastError(error_); }

 private:
  u32 error_;
};

std::atomic<AtomicWriteObserver> g_observer{nullptr};

void Observe(const char* step, const std::string& target) {
  if (AtomicWriteObserver o = g_observer.load()) o(step, target);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void SetAtomicWriteObserver(AtomicWriteObserver observer) { g_observer.store(observer); }

bool AtomicFileWriter::Begin(std::u16string_view path) {
  Abandon();
  target_ = NativePath(path);
  if (target_.empty()) {
    SetLastError(win32err::PathNotFound);
    return false;
  }
  temp_ = NativePath(TempPathFor(path));
  // A temporary file left by an interrupted write (or anything planted at its
  // name, a link included: unlink removes the link, not what it points to).
  if (::unlink(temp_.c_str()) != 0 && errno != ENOENT) {
    SetLastError(Win32ErrorFromErrno(errno));
    temp_.clear();
    return false;
  }
  // O_EXCL also refuses a link that appears at the name meanwhile.
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    temp_.clear();
    return false;
  }
  file_ = fd;
  Observe("created", target_);
  return true;
}

bool AtomicFileWriter::Commit() {
  if (file_ == kInvalidFile) {
    SetLastError(win32err::InvalidHandle);
    return false;
  }
  Observe("written", target_);
  if (::fsync(file_) != 0) {
    ErrorKeeper keep(errno);
    Abandon();
    return false;
  }
  const int fd = file_;
  file_ = kInvalidFile;
  if (::close(fd) != 0) {
    ErrorKeeper keep(errno);
    Abandon();
    return false;
  }
  Observe("closed", target_);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    ErrorKeeper keep(errno);
    Abandon();
    return false;
  }
  temp_.clear();
  Observe("renamed", target_);
  // The rename is durable only once the folder is.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    const int err = errno;
    if (dir >= 0) ::close(dir);
    SetLastError(Win32ErrorFromErrno(err));
    return false;
  }
  ::close(dir);
  SetLastError(0);
  return true;
}

void AtomicFileWriter::Abandon() {
  if (file_ != kInvalidFile) ::close(file_);
  file_ = kInvalidFile;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool WriteFileAtomically(std::u16string_view path, const void* data, size_t size) {
  AtomicFileWriter writer;
  if (!writer.Begin(path)) return false;
  const u8* p = static_cast<const u8*>(data);
  while (size > 0) {
    const u32 n = size > 0x40000000u ? 0x40000000u : static_cast<u32>(size);
    u32 written = 0;
    if (!WriteFile(writer.Handle(), p, n, &written)) {
      const u32 error = GetLastError();
      writer.Abandon();
      SetLastError(error);
      return false;
    }
    p += n;
    size -= n;
  }
  return writer.Commit();
}

}  // namespace plat
