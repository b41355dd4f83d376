/*
 * Two ways of holding a byte range of a file in memory. The first class reads the whole range
 * inside Fill, and Read then only copies from the block. The second allocates the block and sets
 * the file position in Start, then leaves the reading to Run on its own thread; Read polls a
 * shared byte count until its bytes have arrived. That count, the end flag and the result pass
 * between the threads under the lock, while position_ belongs to the reading side.
 */
#include "Lib/user/wag/Gaf004ReadBuffer.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"

CGaf004ReadBuffer::~CGaf004ReadBuffer() { Clear(); }

void CGaf004ReadBuffer::Clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = position_ = 0;
}

HRESULT CGaf004ReadBuffer::Fill(plat::FileHandle file, u32 offset, u32 length) {
  if (file == plat::kInvalidFile) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Clear();
  if (length == 0) return hr::Ok;
  data_ = static_cast<u8*>(std::malloc(length));
  if (!data_) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  if (!plat::SetFilePointer(file, offset, plat::kSeekBegin, nullptr)) {
    // The error code is taken before Clear, whose calls could overwrite it.
    const HRESULT h = plat::HResultFromLastError();
    Clear();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  u32 got = 0;
  if (!plat::ReadFile(file, data_, length, &got)) {
    const HRESULT h = plat::HResultFromLastError();
    Clear();
    return h;
  }
  if (got != length) {
    Clear();
    return TraceLogHr(hr::HandleEof, LW_HERE, kTraceError, u"error");
  }
  // Set only after the full range has arrived, so a failed Fill leaves an empty buffer and not a
  // partial one.
  size_ = length;
  return hr::Ok;
}

HRESULT CGaf004ReadBuffer::Read(void* destination, u32 length, u32* count) {
  if (!destination) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // position_ never passes size_, so the subtraction cannot wrap. At the end n is 0 and the call
  // still succeeds; with 10 bytes left and 16 asked for, 10 are copied.
  const u32 n = size_ - position_ < length ? size_ - position_ : length;
  if (n) std::memcpy(destination, data_ + position_, n);
  if (count) *count = n;
  position_ += n;
  return hr::Ok;
}

CGaf004ReadBufferAs::~CGaf004ReadBufferAs() { Clear(); }

void CGaf004ReadBufferAs::Clear() {
  // Has to come before the free, because Run writes into data_.
  Stop();
  std::free(data_);
  data_ = nullptr;
  total_ = position_ = 0;
  Lock();
  filled_ = 0;
  ended_ = false;
  result_ = hr::Ok;
  Unlock();
  file_ = plat::kInvalidFile;
}

Result CGaf004ReadBufferAs::Start(plat::FileHandle file, u32 offset, u32 length) {
  if (file == plat::kInvalidFile) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Clear();
  if (length == 0) return hr::Ok;
  data_ = static_cast<u8*>(std::malloc(length));
  if (!data_) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  total_ = length;
  if (!plat::SetFilePointer(file, offset, plat::kSeekBegin, nullptr)) {
    const HRESULT h = plat::HResultFromLastError();
    Clear();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  file_ = file;
  start_ = offset;
  MarkStarted();
  if (Result r = COxThread::Start(); Failed(r)) {
    Clear();
    return LogResultError(LW_HERE, r);
  }
  return hr::Ok;
}

HRESULT CGaf004ReadBufferAs::Run() {
  HRESULT h = hr::Ok;
  u32 done = 0;
  while (done < total_) {
    if (IsStopRequested()) {
      TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
      break;
    }
    // A range of 0x18000 bytes is read as 0x10000 and then 0x8000.
    const u32 want = total_ - done < kPiece ? total_ - done : kPiece;
    u32 got = 0;
    if (!plat::ReadFile(file_, data_ + done, want, &got)) {
      h = plat::HResultFromLastError();
      break;
    }
    if (got != want) {
      h = TraceLogHr(hr::HandleEof, LW_HERE, kTraceError, u"error");
      // The bytes of a short read are still published, so Read can hand them out along with the
      // failure.
      done += got;
      Lock();
      filled_ = done;
      Unlock();
      break;
    }
    done += got;
    Lock();
    filled_ = done;
    Unlock();
  }
  // End flag and result change under one lock, so a reader that sees the end also sees its cause.
  // After a cancel the result stays hr::Ok, which Read turns into hr::HandleEof.
  Lock();
  ended_ = true;
  result_ = h;
  Unlock();
  return h;
}

HRESULT CGaf004ReadBufferAs::Read(void* destination, u32 length, u32* count) {
  if (!destination) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 n = total_ - position_ < length ? total_ - position_ : length;
  HRESULT result = hr::Ok;
  for (;;) {
    // Whether the thread still runs is taken before the count, so a count
    // read after it ended is final.
    const bool running = IsRunning();
    Lock();
    const u32 filled = filled_;
    const bool ended = ended_;
    const HRESULT fillResult = result_;
    Unlock();
    if (position_ + n <= filled) break;
    if (ended || !running) {
      // The fill ended short: hand out what arrived instead of waiting forever.
      n = filled - position_;
      result = Failed(fillResult) ? fillResult : hr::HandleEof;
      break;
    }
    std::this_thread::yield();
  }
  if (n) std::memcpy(destination, data_ + position_, n);
  if (count) *count = n;
  position_ += n;
  return result;
}
