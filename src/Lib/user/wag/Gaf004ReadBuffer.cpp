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
  size_ = length;
  return hr::Ok;
}

HRESULT CGaf004ReadBuffer::Read(void* destination, u32 length, u32* count) {
  if (!destination) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const u32 n = size_ - position_ < length ? size_ - position_ : length;
  if (n) std::memcpy(destination, data_ + position_, n);
  if (count) *count = n;
  position_ += n;
  return hr::Ok;
}

CGaf004ReadBufferAs::~CGaf004ReadBufferAs() { Clear(); }

void CGaf004ReadBufferAs::Clear() {
  stop_ = true;
  thread_.Join();
  stop_ = false;
  std::free(data_);
  data_ = nullptr;
  total_ = position_ = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    filled_ = 0;
    ended_ = false;
    result_ = 0;
  }
  file_ = plat::kInvalidFile;
}

HRESULT CGaf004ReadBufferAs::Start(plat::FileHandle file, u32 offset, u32 length) {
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
  if (!thread_.Start([this] {
        const HRESULT h = Run();
        std::lock_guard<std::mutex> guard(lock_);
        ended_ = true;
        result_ = h;
      })) {
    Clear();
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CGaf004ReadBufferAs::Run() {
  u32 done = 0;
  while (done < total_) {
    if (stop_) {
      TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
      return hr::HandleEof;
    }
    const u32 want = total_ - done < kPiece ? total_ - done : kPiece;
    u32 got = 0;
    if (!plat::ReadFile(file_, data_ + done, want, &got)) return plat::HResultFromLastError();
    if (got != want) return TraceLogHr(hr::HandleEof, LW_HERE, kTraceError, u"error");
    done += got;
    std::lock_guard<std::mutex> guard(lock_);
    filled_ = done;
  }
  return hr::Ok;
}

HRESULT CGaf004ReadBufferAs::Read(void* destination, u32 length, u32* count) {
  if (!destination) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u32 n = total_ - position_ < length ? total_ - position_ : length;
  HRESULT result = hr::Ok;
  for (;;) {
    u32 filled;
    bool ended;
    {
      std::lock_guard<std::mutex> guard(lock_);
      filled = filled_;
      ended = ended_;
      result = result_;
    }
    if (position_ + n <= filled) {
      result = hr::Ok;
      break;
    }
    // The fill ended short: hand out what arrived instead of waiting forever.
    if (ended) {
      n = filled - position_;
      if (Succeeded(result)) result = hr::HandleEof;
      break;
    }
    std::this_thread::yield();
  }
  if (n) std::memcpy(destination, data_ + position_, n);
  if (count) *count = n;
  position_ += n;
  return result;
}
