/*
 * Builds files in anonymous kernel memory and moves whole buffers in and out through the ordinary
 * handle calls. Creating from data means making an empty file, writing the bytes and rewinding it;
 * the handle reaches the caller only once all three have worked.
 */
#include "platform/posix/MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/LastError.h"

namespace plat {

bool CreateMemoryFile(FileHandle* out) {
  if (!out) {
    SetLastError(win32err::InvalidParameter);
    return false;
  }
  const int fd = ::memfd_create("lanternwake-memory", MFD_CLOEXEC);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  *out = fd;
  return true;
}

bool CreateMemoryFileFrom(const void* data, size_t size, FileHandle* out) {
  FileHandle fd = kInvalidFile;
  if (!CreateMemoryFile(&fd)) return false;
  const u8* p = static_cast<const u8*>(data);
  while (size > 0) {
    // Sizes are passed as 32 bits, so data goes in pieces of at most 1 GiB: 2.5 GiB takes three,
    // the last of 512 MiB.
    const u32 piece = size > 0x40000000 ? 0x40000000u : static_cast<u32>(size);
    u32 written = 0;
    if (!WriteFile(fd, p, piece, &written) || written != piece) {
      CloseFile(fd);
      return false;
    }
    p += piece;
    size -= piece;
  }
  if (!SetFilePointer(fd, 0, kSeekBegin, nullptr)) {
    CloseFile(fd);
    return false;
  }
  *out = fd;
  return true;
}

bool ReadAllFromHandle(FileHandle file, std::vector<u8>* out) {
  i64 size = 0;
  if (!out || !GetFileSize(file, &size) || !SetFilePointer(file, 0, kSeekBegin, nullptr)) return false;
  out->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < out->size()) {
    const size_t left = out->size() - done;
    const u32 piece = left > 0x40000000 ? 0x40000000u : static_cast<u32>(left);
    u32 got = 0;
    if (!ReadFile(file, out->data() + done, piece, &got)) return false;
    // The file ended before the size measured above; without this exit the loop would never
    // finish.
    if (got == 0) {
      SetLastError(win32err::HandleEof);
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace plat
