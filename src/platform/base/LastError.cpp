#include "platform/base/LastError.h"

#include <cerrno>

namespace plat {
namespace {
thread_local u32 t_lastError = 0;
}

u32 GetLastError() { return t_lastError; }
void SetLastError(u32 error) { t_lastError = error; }

u32 Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return win32err::Success;
    case ENOENT: return win32err::FileNotFound;
    case ENOTDIR: return win32err::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return win32err::AccessDenied;
    case EBADF: return win32err::InvalidHandle;
    case ENOMEM:
    // A process or thread past its limits; a file a lock holds is the
    // opener's own case (a sharing violation, retried), not this one.
    case EAGAIN: return win32err::NotEnoughMemory;
    case EMFILE:
    case ENFILE: return win32err::TooManyOpenFiles;
    case EEXIST: return win32err::FileExists;
    case EINVAL: return win32err::InvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return win32err::DiskFull;  // also a write stopped by the file-size limit
    case ENAMETOOLONG: return win32err::InvalidName;
    case ENOTEMPTY: return win32err::DirNotEmpty;
    case ETIMEDOUT: return win32err::Timeout;
    case EIO: return win32err::ReadFault;
    default: return win32err::InvalidFunction;
  }
}
}  // namespace plat
