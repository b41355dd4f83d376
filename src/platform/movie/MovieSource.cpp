// The byte sources a movie is read from, and the decoders' step mode.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/movie/MovieDecoder.h"
#include "platform/posix/File.h"

namespace plat::movie {

namespace {

// Gives the decoder one way to read a movie, from an open file or from memory, and holds the
// process-wide step mode flag. The decoder's I/O callbacks turn a negative read or seek into an
// I/O error and a read of 0 into the end of the file, so both sources must keep those answers
// apart.
std::atomic<bool> g_stepMode{false};

class FileSource : public ByteSource {
 public:
  explicit FileSource(FileHandle file) : file_(file) {}
  i64 Read(u8* buffer, u32 n) override {
    u32 got = 0;
    if (!ReadFile(file_.Get(), buffer, n, &got)) return -1;
    return got;
  }
  i64 Seek(i64 offset, u32 method) override {
    i64 position = 0;
    return SetFilePointer(file_.Get(), offset, method, &position) ? position : -1;
  }
  i64 Size() override {
    i64 size = 0;
    return GetFileSize(file_.Get(), &size) ? size : -1;
  }

 private:
  File file_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const u8* data, size_t size) : data_(data), size_(static_cast<i64>(size)) {}
  i64 Read(u8* buffer, u32 n) override {
    // Negative after a seek past the end, which then reads as the end. With 10 bytes left, a
    // request for 32 gets 10.
    const i64 count = std::min<i64>(n, size_ - position_);
    if (count <= 0) return 0;
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
  }
  i64 Seek(i64 offset, u32 method) override {
    const i64 base = method == kSeekBegin ? 0 : method == kSeekCurrent ? position_ : size_;
    // Only a positive offset can overflow, since the base is never negative. A refused seek leaves
    // the position as it was.
    if (offset > 0 && base > INT64_MAX - offset) return -1;
    const i64 target = base + offset;
    if (target < 0) return -1;
    position_ = target;
    return position_;
  }
  i64 Size() override { return size_; }

 private:
  const u8* data_;
  i64 size_;
  i64 position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> MakeFileSource(FileHandle file) { return std::make_unique<FileSource>(file); }

std::unique_ptr<ByteSource> MakeMemorySource(const u8* data, size_t size) {
  return std::make_unique<MemorySource>(data, size);
}

void SetMovieStepMode(bool on) { g_stepMode = on; }
bool MovieStepMode() { return g_stepMode.load(); }

}  // namespace plat::movie
