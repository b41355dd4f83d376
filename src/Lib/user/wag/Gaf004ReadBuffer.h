#pragma once
// Byte ranges of an open file held in memory so that a decoder can read them
// from there: all at once, or filled by a thread of its own in 64 KB pieces
// while the reader takes bytes as soon as they have arrived.
#include "Lib/app/ThreadWorker.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

class CGaf004ReadBuffer {
 public:
  CGaf004ReadBuffer() = default;
  CGaf004ReadBuffer(const CGaf004ReadBuffer&) = delete;
  CGaf004ReadBuffer& operator=(const CGaf004ReadBuffer&) = delete;
  virtual ~CGaf004ReadBuffer();

  HRESULT Fill(plat::FileHandle file, u32 offset, u32 length);
  HRESULT Read(void* destination, u32 length, u32* count);
  void Rewind() { position_ = 0; }
  void Clear();

  const u8* Data() const { return data_; }
  u32 Size() const { return size_; }

 private:
  u8* data_ = nullptr;
  u32 size_ = 0;
  u32 position_ = 0;
};

class CGaf004ReadBufferAs : public COxThread {
 public:
  static constexpr u32 kPiece = 0x10000;

  CGaf004ReadBufferAs() = default;
  ~CGaf004ReadBufferAs() override;

  // A refused thread answers as such (what refused it goes with the failure).
  Result Start(plat::FileHandle file, u32 offset, u32 length);
  // Waits for the bytes. When the fill ended (failed or stopped) before they
  // arrived, copies what there is and answers the fill's failure (or
  // 0x80070026 when it ended short without one).
  HRESULT Read(void* destination, u32 length, u32* count);
  void Rewind() { position_ = 0; }
  void Clear();

 protected:
  HRESULT Run() override;

 private:
  u8* data_ = nullptr;
  u32 total_ = 0;
  u32 position_ = 0;
  u32 start_ = 0;
  u32 filled_ = 0;      // under the thread object's lock
  bool ended_ = false;  // under the thread object's lock
  HRESULT result_ = 0;  // under the thread object's lock
  plat::FileHandle file_ = plat::kInvalidFile;
};
