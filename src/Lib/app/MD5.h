#pragma once
// MD5 digests (RFC 1321), used to identify scenario files, hash variable
// names and check fonts and save data.
#include "platform/base/Types.h"

struct Md5Context {
  u32 state[4];
  u8 buffer[64];
  u32 waiting;
  u32 total;  // bytes taken in; one digest covers at most 0xFFFFFFFF bytes
};

bool Md5Init(Md5Context* context);
bool Md5Update(Md5Context* context, const void* data, u32 n);
bool Md5Final(u8 digest[16], const Md5Context* context);
void Md5Compress(u32 state[4], const u8 block[64]);
bool Md5ToHex(char16_t* out, const u8 digest[16]);
HRESULT Md5FromHex(u8 digest[16], const char16_t* text);
// One-shot digest of a heap buffer that it grows in place (malloc/realloc).
void Md5OfBuffer(u8** buffer, u32 n, u32 state[4]);

// MD5 over the name's UTF-16 units (little-endian) and the value (u32
// little-endian): the digest that ties a name to a number.
bool ComputeNameDigest(u32 value, const char16_t* name, u8 digest[16]);
class CMD5 {
 public:
  CMD5() = default;
  virtual ~CMD5() = default;
  void Init();
  bool Update(const void* data, u32 n);
  bool Final(u8 digest[16]) const;
  const char16_t* FinalHex();

 private:
  Md5Context context_{};
  char16_t text_[33] = {};
};
