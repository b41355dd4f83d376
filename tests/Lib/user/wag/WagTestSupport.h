#pragma once
// Memory sources and sinks for the codec tests, and a temp-folder helper.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Lib/user/wag/WagCodec.h"
#include "platform/base/Text.h"
#include "platform/base/Types.h"
#include "lwfixture/lib/TempDir.h"

namespace wagtest {

// A direct target with the bytes R, G, B, A in memory order over w pixels a row.
inline ImageTarget RgbaTarget(std::vector<u8>& buffer, u32 width) {
  ImageTarget t;
  t.bits = buffer.data();
  t.pitch = static_cast<i32>(width * 4);
  t.bytesPerPixel = 4;
  t.mask[0] = 0xFF, t.mask[1] = 0xFF00, t.mask[2] = 0xFF0000, t.mask[3] = 0xFF000000;
  return t;
}

struct MemorySource {
  std::vector<u8> bytes;
  size_t pos = 0;
  u32 reads = 0;
  int lastPhase = -1;
};

// Exact reads (PNG).
inline int MemRead(void* buffer, u32 length, int phase, void* user) {
  auto* s = static_cast<MemorySource*>(user);
  s->lastPhase = phase;
  ++s->reads;
  if (s->bytes.size() - s->pos < length) return 10;
  std::memcpy(buffer, s->bytes.data() + s->pos, length);
  s->pos += length;
  return 0;
}

// Partial reads (JPEG): *length holds the wish on entry and the count on return.
inline int MemReadSome(void* buffer, u32* length, int phase, void* user) {
  auto* s = static_cast<MemorySource*>(user);
  s->lastPhase = phase;
  ++s->reads;
  const size_t n = std::min<size_t>(*length, s->bytes.size() - s->pos);
  if (n != 0) std::memcpy(buffer, s->bytes.data() + s->pos, n);
  s->pos += n;
  *length = static_cast<u32>(n);
  return 0;
}

inline int MemRewind(void* user) {
  static_cast<MemorySource*>(user)->pos = 0;
  return 0;
}

struct MemorySink {
  std::vector<u8> bytes;
  u32 writes = 0;
  u32 flushes = 0;
  bool fail = false;
};

inline int MemWrite(const void* data, u32 length, int, void* user) {
  auto* s = static_cast<MemorySink*>(user);
  ++s->writes;
  if (s->fail) return 11;
  s->bytes.insert(s->bytes.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
  return 0;
}

inline int MemFlush(void* user) {
  ++static_cast<MemorySink*>(user)->flushes;
  return 0;
}

// Files of the codec tests live in one fixture folder, removed at exit; every
// call gives a fresh name in it.
inline const lwfix::TempDir& Dir() {
  static const lwfix::TempDir dir;
  return dir;
}

inline std::u16string TempPath(const std::u16string& name) {
  static int counter = 0;
  return Dir() / (plat::Utf8ToUtf16(std::to_string(counter++)) + u"_" + name);
}

inline bool WriteTemp(const std::u16string& path, const std::vector<u8>& bytes) {
  return Dir().WriteFile(std::u16string_view(path).substr(Dir().Path().size()), bytes);
}

}  // namespace wagtest
