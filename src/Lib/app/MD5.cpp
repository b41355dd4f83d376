/*
 * Computes MD5 digests over data fed in pieces. Init sets the four state words, Update runs each
 * full 64-byte block through Md5Compress and keeps the remainder in the context's buffer, and
 * Final pads a copy of that remainder and writes the state words out low byte first. Init must
 * come before the first Update, and between calls waiting stays below 64, which the copies into
 * the buffer rely on. Md5OfBuffer reaches the same state in one pass by padding the caller's
 * buffer in place, and CMD5 wraps a context for callers that prefer an object.
 */
#include "Lib/app/MD5.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 kInit[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

constexpr u32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// c must be 1 to 31, since a shift by 32 is undefined; the amounts in kShift run from 4 to 23.
inline u32 Rotl(u32 x, int c) { return (x << c) | (x >> (32 - c)); }

void PutLe32(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
  p[2] = static_cast<u8>(v >> 16);
  p[3] = static_cast<u8>(v >> 24);
}

}  // namespace

void Md5Compress(u32 state[4], const u8 block[64]) {
  u32 m[16];
  // The words are read low byte first on any host. The top byte is widened to u32 before its
  // shift, because a shift by 24 in int could reach the sign bit.
  for (int i = 0; i < 16; ++i)
    m[i] = block[i * 4] | (block[i * 4 + 1] << 8) | (block[i * 4 + 2] << 16) | (static_cast<u32>(block[i * 4 + 3]) << 24);
  u32 a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    u32 f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    u32 t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

bool Md5Init(Md5Context* context) {
  if (!context) return false;
  std::memcpy(context->state, kInit, sizeof kInit);
  context->waiting = 0;
  context->total = 0;
  return true;
}

bool Md5Update(Md5Context* context, const void* data, u32 n) {
  if (!context || !data) return false;
  // Tested by subtraction because total + n could wrap. A refused call leaves the context as it
  // was.
  if (n > 0xFFFFFFFFu - context->total) return false;
  context->total += n;
  const u8* p = static_cast<const u8*>(data);
  if (context->waiting > 0) {
    // Tops up a partly filled block first. With 60 bytes waiting and n = 10, 4 bytes complete the
    // block, it is compressed, and the last 6 end up in the buffer.
    u32 take = 64 - context->waiting;
    if (take > n) take = n;
    std::memcpy(context->buffer + context->waiting, p, take);
    context->waiting += take;
    p += take;
    n -= take;
    // Without this return the copy at the end would overwrite the bytes already waiting.
    if (context->waiting < 64) return true;
    Md5Compress(context->state, context->buffer);
    context->waiting = 0;
  }
  while (n >= 64) {
    Md5Compress(context->state, p);
    p += 64;
    n -= 64;
  }
  std::memcpy(context->buffer, p, n);
  context->waiting = n;
  return true;
}

bool Md5Final(u8 digest[16], const Md5Context* context) {
  if (!digest || !context) return false;
  Md5Context c = *context;  // padding works on a copy so the digest can go on
  u8 block[128] = {};
  std::memcpy(block, c.buffer, c.waiting);
  block[c.waiting] = 0x80;
  // The 0x80 byte and the 8 length bytes must fit behind the data: 55 waiting bytes fill one block
  // exactly (55 + 1 + 8 = 64), 56 need a second.
  u32 blocks = c.waiting >= 56 ? 2 : 1;
  u8* len = block + blocks * 64 - 8;
  // The length is stored in bits as 64 bits, low word first; total >> 29 holds the bits that total
  // * 8 pushes out of the low word.
  PutLe32(len, c.total << 3);
  PutLe32(len + 4, c.total >> 29);
  for (u32 i = 0; i < blocks; ++i) Md5Compress(c.state, block + i * 64);
  for (int i = 0; i < 4; ++i) PutLe32(digest + i * 4, c.state[i]);
  return true;
}

// out must have room for 33 units: 32 digits and the terminator.
bool Md5ToHex(char16_t* out, const u8 digest[16]) {
  if (!out || !digest) return false;
  static const char16_t kHex[] = u"0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 0xF];
  }
  out[32] = 0;
  return true;
}

HRESULT Md5FromHex(u8 digest[16], const char16_t* text) {
  if (!digest || !text) return hr::InvalidArg;
  // Each digit is ORed into its byte, high half first, so the bytes must start at zero. "a7" gives
  // 0xA0, then 0xA7. A shorter string fails at its terminator, leaving the digest partly filled,
  // and text after 32 digits is ignored.
  std::memset(digest, 0, 16);
  for (int i = 0; i < 32; ++i) {
    char16_t c = text[i];
    u32 v;
    if (c >= u'0' && c <= u'9') v = c - u'0';
    else if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
    else return hr::FromWin32(win32err::InvalidData);
    digest[i / 2] |= static_cast<u8>((i % 2 == 0) ? v << 4 : v);
  }
  return hr::Ok;
}

void Md5OfBuffer(u8** buffer, u32 n, u32 state[4]) {
  if (!buffer || !state || n > 0xFFFFFFFFu - 128) return;
  // Rounds up to whole blocks with room for the 0x80 byte and the length: n = 55 gives 64, n = 56
  // gives 128. The limit on n above keeps this sum from wrapping.
  u32 padded = ((n + 8) / 64 + 1) * 64;
  u8* grown = static_cast<u8*>(std::realloc(*buffer, padded));
  // When the buffer cannot grow, the caller's pointer stays valid and state is not written.
  if (!grown) return;
  *buffer = grown;
  std::memset(grown + n, 0, padded - n);
  grown[n] = 0x80;
  PutLe32(grown + padded - 8, n << 3);
  PutLe32(grown + padded - 4, n >> 29);
  u32 s[4] = {kInit[0], kInit[1], kInit[2], kInit[3]};
  for (u32 off = 0; off < padded; off += 64) Md5Compress(s, grown + off);
  std::memcpy(state, s, sizeof s);
}

void CMD5::Init() { Md5Init(&context_); }
bool CMD5::Update(const void* data, u32 n) { return Md5Update(&context_, data, n); }
bool CMD5::Final(u8 digest[16]) const { return Md5Final(digest, &context_); }

// The result points into this object and is overwritten by the next call. The running digest is
// unchanged, so Update may follow.
const char16_t* CMD5::FinalHex() {
  u8 digest[16];
  if (Final(digest)) Md5ToHex(text_, digest);
  return text_;
}

bool ComputeNameDigest(u32 value, const char16_t* name, u8 digest[16]) {
  CMD5 md5;
  md5.Init();
  // A null name counts as an empty one, leaving just the four value bytes to hash.
  for (const char16_t* p = name; p && *p; ++p) {
    const u8 b[2] = {static_cast<u8>(*p), static_cast<u8>(*p >> 8)};
    md5.Update(b, 2);
  }
  const u8 v[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                   static_cast<u8>(value >> 24)};
  md5.Update(v, 4);
  return md5.Final(digest);
}
