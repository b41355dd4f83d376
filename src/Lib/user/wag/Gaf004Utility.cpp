/*
 * Derives container keys from text and loads the mosaic areas of one image. A key comes either
 * from a given text or from a file name, which is first cut from its path, lower-cased and
 * converted to code page 932. The mosaic load opens the container, checks its product tag, sets a
 * key, reads the image record and its mosaic block, and passes the parsed shapes to the caller's
 * object. The variant that takes a path opens the file and delegates to the one that takes a
 * handle.
 */
#include "Lib/user/wag/Gaf004Utility.h"

#include <cstring>
#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/Trace.h"
#include "Lib/user/wag/Gaf004Loader.h"
#include "platform/base/Text.h"

namespace {

constexpr char16_t kCaption[] = u"lanternwake";

// Each covered range has its lower-case letters 32 places up, for example 0x410 to 0x430. 0xD7 is
// the multiplication sign and 0x3A2 is unassigned, so both stay as they are.
char16_t LowerChar(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);  // full-width Latin
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace

bool IsValidWagProductTag(const char* tag) {
  if (tag && (std::strcmp(tag, "lanternwake") == 0 || std::strcmp(tag, "generic") == 0)) return true;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

bool InitGaf004Utility() { return true; }
void TermGaf004Utility() {}

bool IsZeroByte(u32 word) { return (word & 0xFF) == 0; }

u32 DeriveWagKey(const char* text, u8* out) {
  if (!text || !*text) return 64;  // callers never pass an empty text; the shortest key
  const u32 length = static_cast<u32>(std::strlen(text));
  // Signed bytes matter: values from 0x80 up, as in code page 932 text, enter the sums as negative
  // numbers, and reading them unsigned would give other keys.
  const auto* bytes = reinterpret_cast<const i8*>(text);
  u16 acc = 0;
  for (u32 i = 0; i < length; ++i) acc = static_cast<u16>(((bytes[i] + static_cast<i32>(i)) ^ acc) + length);
  // For the text "A" the loop gives (65 ^ 0) + 1 = 66, so the key has 66 + 64 = 130 bytes. The
  // largest length is 255 + 64 = 319, which is kWagKeyBufferSize.
  const u32 keyLength = (acc & 0xFF) + 64;
  if (!out) return keyLength;
  for (u32 i = 0; i < length; ++i) acc = static_cast<u16>(acc + bytes[i]);
  u8 key[kWagKeyBufferSize];
  key[0] = static_cast<u8>(acc & 0x0F);
  key[1] = static_cast<u8>(acc >> 8);
  key[2] = static_cast<u8>(fmtkey::kWagKeyConstant);
  key[3] = static_cast<u8>(fmtkey::kWagKeyConstant >> 8);
  u8 previous = key[0];
  // Each byte depends on the one before it, so the order is fixed. For "A" the accumulator is now
  // 131, key[0] is 3, and key[4] becomes 3 + (3 ^ 65) + 4 = 73.
  for (u32 i = 4; i + 1 < keyLength; ++i) {
    previous = static_cast<u8>(previous + ((previous ^ static_cast<u8>(bytes[i % length])) + i));
    key[i] = previous;
  }
  key[keyLength - 1] = 0;
  std::memcpy(out, key, keyLength);
  return keyLength;
}

u32 DeriveWagKeyFromFileName(const char16_t* path, u8* out) {
  std::u16string_view p = path ? path : u"";
  // A slash counts as a separator only when the path has no backslash: "x\a/B" yields "a/b".
  size_t cut = p.rfind(u'\\');
  if (cut == std::u16string_view::npos) cut = p.rfind(u'/');
  std::u16string name(cut == std::u16string_view::npos ? p : p.substr(cut + 1));
  if (name.size() > 259) name.resize(259);
  for (char16_t& c : name) c = LowerChar(c);
  std::string sjis = plat::Utf16ToCp932(name);
  if (sjis.size() > 1024) sjis.resize(1024);
  return DeriveWagKey(sjis.c_str(), out);
}

bool KeyChecksumPair(const u8* bytes, u32 length, u32* first, u32* second) {
  if (!bytes || length == 0) return false;
  u32 a = 0, b = 0;
  u32 i = 0;
  // Before the bias, a and b are negatives of each other modulo 2^32: bytes 1 and 3 give 2 and -2.
  // An odd last byte has no partner and goes into the bias instead.
  for (; i + 1 < length; i += 2) {
    a = a - bytes[i] + bytes[i + 1];
    b = b + bytes[i] - bytes[i + 1];
  }
  u32 bias = fmtkey::kWagKeyChecksumBias;
  if (i < length) bias ^= bytes[i];
  a += bias;
  b += bias;
  for (u32 k = 0; k < length; ++k) a = ((a << 5) | (a >> 27)) ^ bytes[k];
  for (u32 k = 0; k < length; ++k) b = ((b << 11) | (b >> 21)) + bytes[k];
  if (first) *first = a % fmtkey::kWagKeyChecksumModulus;
  if (second) *second = b % fmtkey::kWagKeyChecksumModulus;
  return true;
}

bool ExpandKeyBytes(u8* out, u32 n, const u8* text, u32 m) {
  if (!out || !text || m == 0) return false;
  // Fills 4 * n bytes, reading the text cyclically. With n = 2 and text bytes 1, 2 the first byte
  // is 2 + ((0 + 1) ^ 2) = 5 and the second 2 + ((1 + 2) ^ 1) = 4.
  for (u32 i = 0; i < 4 * n; ++i) out[i] = static_cast<u8>(n + ((i + text[i % m]) ^ text[(i + 1) % m]));
  return true;
}

HRESULT LoadWagMosaicAreasFromHandle(plat::FileHandle file, u32 index, const u8*, u32, COxMosaicArea* areas) {
  if (!areas) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CGaf004Loader reader;
  u32 e = reader.OpenFromHandle(file, nullptr, 0);
  if (e) {
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    return WagErrorToHresult(e);
  }
  Gaf004Info info;
  reader.GetInfo(&info);
  // The extra byte keeps the tag terminated even when the product block is full.
  char tag[kGaf004ProductBlockSize + 1] = {};
  std::memcpy(tag, info.product, kGaf004ProductBlockSize);
  if (!IsValidWagProductTag(tag)) return hr::Fail;
  u8 key[kWagKeyBufferSize];
  const u32 keyLength = DeriveWagKey(tag, key);
  reader.SetKey(key, keyLength);
  Gaf004ImageRecord record;
  if ((e = reader.ReadImage(index, &record))) {
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    return WagErrorToHresult(e);
  }
  // No mosaic is a success: the caller's areas are emptied and hr::False tells this case apart.
  if (record.directory.mosaicOrdinal < 0) {
    areas->ReleaseAreas();
    return hr::False;
  }
  // The length was bounded by the container when the directory was read.
  std::vector<u8> data(record.directory.mosaic.length);
  if ((e = reader.ReadMosaicData(index, data.data(), static_cast<u32>(data.size())))) {
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    return WagErrorToHresult(e);
  }
  CMosaicArea set;
  if (set.LoadFromMemory(data.data(), static_cast<u32>(data.size())) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  // One entry of another kind rejects the whole set, before the caller's areas are touched.
  for (u32 i = 0; i < set.GetCount(); ++i) {
    if (set.GetEntry(i)->kind != 0) {
      LogMessageBox(LW_HERE, nullptr, mb::IconError, kCaption,
                    u"モザイク情報にサポートしない形状が含まれています。: index=%u  size=%u\n", index,
                    static_cast<u32>(data.size()));
      return kHrBrokenData;
    }
  }
  if (areas->SetFromMosaicArea(&set, nullptr) != 0) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  reader.Close();
  return hr::Ok;
}

HRESULT LoadWagMosaicAreas(const char16_t* path, u32 index, const u8* key, u32 keyLength, COxMosaicArea* areas) {
  if (!areas) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile file;
  HRESULT h = file.Open(path, true, false, false);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  u8 derived[kWagKeyBufferSize];
  if (!key) {
    keyLength = DeriveWagKeyFromFileName(path, derived);
    key = derived;
  }
  h = LoadWagMosaicAreasFromHandle(file.GetHandle(), index, key, keyLength, areas);
  file.Close();
  return h == hr::False ? hr::Ok : h;
}
