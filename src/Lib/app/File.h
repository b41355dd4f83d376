#pragma once
// The file objects every loader reads through, and the helpers on raw file
// handles beneath them.
//
//   IRFile        readable file: size, position, seek, exact reads
//   IRWFile       adds exact writes
//   CRWFile       a whole file on its own handle
//   CPartialFile  a read-only window [offset, offset + size) of a file, on a
//                 duplicate of another handle
//
// Every operation answers an HRESULT and traces its own failures. Reads and
// writes are exact (all bytes or a failure) and can run a CRC-16 or an MD5
// along. Duplicated handles share one file position with their source: a
// window moves the position of the handle it was made from, and code that
// reads the raw handle continues where the object stopped.
#include <string>

#include "Lib/app/MD5.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

// A 64-bit size or position kept as two 32-bit halves, as the file helpers
// hand them out. As a seek distance it is signed.
struct FileOffset64 {
  u32 low = 0;
  u32 high = 0;

  constexpr u64 Value() const { return (static_cast<u64>(high) << 32) | low; }
  constexpr i64 Signed() const { return static_cast<i64>(Value()); }
  static constexpr FileOffset64 Of(u64 v) { return {static_cast<u32>(v), static_cast<u32>(v >> 32)}; }
};

// Free helpers on a raw handle. Each traces "error" and answers the HRESULT
// of the last error on failure; a null output or input gives E_INVALIDARG.
HRESULT GetFileSize64(plat::FileHandle file, FileOffset64* out);
HRESULT GetFilePosition64(plat::FileHandle file, FileOffset64* out);
HRESULT SetFilePosition64(plat::FileHandle file, const FileOffset64* pos, u32 method);
// Opens a file:
//   read only       shares reading with others, opens an existing file
//   read and write  no sharing; `truncate` creates anew, else opens or creates
//   write only      the same as read and write
//   neither         refused (E_INVALIDARG)
// A sharing violation (the file is open elsewhere) is tried again at once,
// six attempts in all; every failed attempt is traced.
HRESULT OpenFileHandle(plat::FileHandle* out, const char16_t* path, bool read, bool write, bool truncate);

constexpr u32 kOpenFileAttempts = 6;

class IRFile {
 public:
  virtual ~IRFile() = default;
  virtual void Close() = 0;
  virtual HRESULT GetSize(FileOffset64* out) = 0;
  virtual HRESULT GetSize64(u64* out) = 0;
  // E_OUTOFMEMORY when the value does not fit in 31 bits.
  virtual HRESULT GetSize32(u32* out) = 0;
  virtual HRESULT GetPosition(FileOffset64* out) = 0;
  virtual HRESULT GetPosition64(u64* out) = 0;
  virtual HRESULT GetPosition32(u32* out) = 0;
  // Methods: plat::kSeekBegin, kSeekCurrent, kSeekEnd.
  virtual HRESULT SeekTo(const i64* offset, u32 method) = 0;
  virtual HRESULT Seek(i64 offset, u32 method) = 0;
  virtual HRESULT Read(void* buffer, u32 n) = 0;
  virtual HRESULT ReadCrc16(void* buffer, u32 n, u16* crc) = 0;
  virtual HRESULT ReadMd5(void* buffer, u32 n, CMD5* md5) = 0;
  // plat::kInvalidFile while closed.
  virtual plat::FileHandle GetHandle() = 0;
  virtual plat::FileHandle GetHandle() const = 0;

  // MD5 of the whole file (or window), read from its start in pieces of
  // 1024 bytes. The file is left behind the last byte read.
  HRESULT ComputeMd5(u8 digest[16]);

  // The name a data file is shown to the player by, given by the opener
  // that found it: its path, or "<archive path> (<entry>)" for an entry of
  // an archive. Empty for a file that is not the game's data; kept when the
  // file is closed, so a failure after the read still names it.
  const std::u16string& ShownAs() const { return shownAs_; }
  void SetShownAs(std::u16string name) { shownAs_ = std::move(name); }
  // The failure of a reader that refused this file's contents with `code`:
  // the file (by its shown name) is broken, or empty when it holds nothing.
  // A want of memory keeps the file's name, its code says the rest. A file
  // with no shown name gives the code alone.
  Result Refused(HRESULT code);

 protected:
  IRFile() = default;
  IRFile(const IRFile&) = delete;
  IRFile& operator=(const IRFile&) = delete;

 private:
  std::u16string shownAs_;
};

class IRWFile : public IRFile {
 public:
  virtual HRESULT Write(const void* data, u32 n) = 0;
  virtual HRESULT WriteCrc16(const void* data, u32 n, u16* crc) = 0;
  virtual HRESULT WriteMd5(const void* data, u32 n, CMD5* md5) = 0;
};

class CRWFile : public IRWFile {
 public:
  CRWFile() = default;
  // Attaches a duplicate of `file`; a failure leaves the object closed.
  explicit CRWFile(plat::FileHandle file);
  ~CRWFile() override;

  HRESULT Open(const char16_t* path, bool read, bool write, bool truncate);
  // Opens with the caller's access, sharing and disposition, with the same
  // retry on a sharing violation as OpenFileHandle.
  HRESULT OpenEx(const char16_t* path, u32 access, u32 share, plat::FileDisposition disposition);
  // Opens an existing file read-only, sharing reading, only where it lies
  // inside the folder `root`: plat::OpenFileWithin (a link leading outside,
  // or anything but a regular file, is E_ACCESSDENIED), with the same retry.
  HRESULT OpenWithin(const char16_t* root, const char16_t* path);
  // Takes a duplicate of `file` (the caller keeps and closes its own); the
  // two share one position.
  HRESULT AttachHandle(plat::FileHandle file);

  void Close() override;
  HRESULT GetSize(FileOffset64* out) override;
  HRESULT GetSize64(u64* out) override;
  HRESULT GetSize32(u32* out) override;
  HRESULT GetPosition(FileOffset64* out) override;
  HRESULT GetPosition64(u64* out) override;
  HRESULT GetPosition32(u32* out) override;
  HRESULT SeekTo(const i64* offset, u32 method) override;
  HRESULT Seek(i64 offset, u32 method) override;
  HRESULT Read(void* buffer, u32 n) override;
  HRESULT ReadCrc16(void* buffer, u32 n, u16* crc) override;
  HRESULT ReadMd5(void* buffer, u32 n, CMD5* md5) override;
  plat::FileHandle GetHandle() override { return handle_; }
  plat::FileHandle GetHandle() const override { return handle_; }
  HRESULT Write(const void* data, u32 n) override;
  HRESULT WriteCrc16(const void* data, u32 n, u16* crc) override;
  HRESULT WriteMd5(const void* data, u32 n, CMD5* md5) override;

 private:
  plat::FileHandle handle_ = plat::kInvalidFile;
};

class CPartialFile : public IRFile {
 public:
  CPartialFile() = default;
  ~CPartialFile() override;

  // The window of the next n bytes at `file`'s current position. E_INVALIDARG
  // when fewer than n bytes remain; the caller keeps its own handle.
  HRESULT Open(plat::FileHandle file, u32 n);

  void Close() override;
  HRESULT GetSize(FileOffset64* out) override;
  HRESULT GetSize64(u64* out) override;
  HRESULT GetSize32(u32* out) override;
  HRESULT GetPosition(FileOffset64* out) override;
  HRESULT GetPosition64(u64* out) override;
  HRESULT GetPosition32(u32* out) override;
  // Relative to the window; a target outside it is refused without moving.
  HRESULT SeekTo(const i64* offset, u32 method) override;
  HRESULT Seek(i64 offset, u32 method) override;
  // Refused (nothing read) when it would pass the window's end.
  HRESULT Read(void* buffer, u32 n) override;
  HRESULT ReadCrc16(void* buffer, u32 n, u16* crc) override;
  HRESULT ReadMd5(void* buffer, u32 n, CMD5* md5) override;
  plat::FileHandle GetHandle() override { return handle_; }
  plat::FileHandle GetHandle() const override { return handle_; }

 private:
  plat::FileHandle handle_ = plat::kInvalidFile;
  u64 offset_ = 0;
  u32 size_ = 0;
};
