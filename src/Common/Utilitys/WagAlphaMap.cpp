/*
 * Decodes one image of a picture set into a heap array holding one alpha byte per pixel, and tests
 * points against such an array. Both loaders open a reader, from a path or a handle, and share one
 * decoding step that checks the set's product tag, sets the key derived from it and only then
 * reads the image. The caller owns the resulting map and gives it back through FreeWagAlphaMap. On
 * failure the output arguments stay unwritten.
 */
#include "Common/Utilitys/WagAlphaMap.h"

#include <cstring>
#include <new>

#include "Lib/app/Trace.h"
#include "Lib/user/wag/Gaf004Loader.h"
#include "Lib/user/wag/Gaf004Utility.h"

namespace {

bool Fail(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return false;
}

// Decodes image `index` of an open reader into a new map.
bool DecodeAlphaMap(CGaf004Loader* reader, u8** out, u32 index, bool bottomUp, u32* width, u32* height) {
  Gaf004Info info;
  reader->GetInfo(&info);
  // One byte longer than the block and zero-filled, so the copied tag is always terminated.
  char tag[kGaf004ProductBlockSize + 1] = {};
  std::memcpy(tag, info.product, kGaf004ProductBlockSize);
  if (!IsValidWagProductTag(tag)) return Fail(LW_HERE);
  u8 key[kWagKeyBufferSize];
  reader->SetKey(key, DeriveWagKey(tag, key));
  Gaf004ImageRecord rec;
  u32 e = reader->ReadImage(index, &rec);
  if (e) {
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    return false;
  }
  const u32 w = rec.colour.width, h = rec.colour.height;
  // Sizes come from the file: bounded before they are multiplied.
  if (w == 0 || h == 0 || w > kWagAlphaMapMaxSide || h > kWagAlphaMapMaxSide) return Fail(LW_HERE);
  u8* map = new (std::nothrow) u8[static_cast<size_t>(w) * h];
  if (!map) return Fail(LW_HERE);
  Gaf004Target target;
  target.kind = gafkind::Direct;
  target.bytesPerPixel = 1;
  target.mask[3] = 0xFF;
  // Bottom-up output starts at the last row and steps backwards: with w = 4 and h = 3, bits is map
  // + 8 and the rows land at 8, 4 and 0. The zero-height check above keeps h - 1 from wrapping.
  target.pitch = bottomUp ? -static_cast<i32>(w) : static_cast<i32>(w);
  target.bits = bottomUp ? map + static_cast<size_t>(w) * (h - 1) : map;
  if ((e = reader->DecodeImage(index, &target, 1, nullptr, nullptr))) {
    delete[] map;
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    return false;
  }
  *out = map;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

}  // namespace

bool LoadWagAlphaMap(u8** out, const char16_t* path, u32 index, const u8* key, u32 keyLength, bool bottomUp,
                     u32* width, u32* height) {
  if (!out || !path) return Fail(LW_HERE);
  CGaf004Loader reader;
  const u32 e = reader.OpenFile(path, key, keyLength);
  if (e) {
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    return false;
  }
  const bool ok = DecodeAlphaMap(&reader, out, index, bottomUp, width, height);
  reader.Close();
  return ok;
}

bool LoadWagAlphaMapFromHandle(u8** out, plat::FileHandle file, u32 index, const u8* key, u32 keyLength, bool bottomUp,
                               u32* width, u32* height) {
  if (!out || file == plat::kInvalidFile) return Fail(LW_HERE);
  CGaf004Loader reader;
  const u32 e = reader.OpenFromHandle(file, key, keyLength);
  if (e) {
    LogHResultError(LW_HERE, WagErrorToHresult(e));
    return false;
  }
  const bool ok = DecodeAlphaMap(&reader, out, index, bottomUp, width, height);
  reader.Close();
  return ok;
}

void FreeWagAlphaMap(u8* map) { delete[] map; }

bool AlphaMapHitTest(const u8* map, u32 rowLength, const Rect& rect, i32 x, i32 y, u8 low, u8 high) {
  // The sign tests stand apart from the rectangle's because its left or top may be negative, and
  // the casts below would turn a negative coordinate into a huge index. The map's size is unknown
  // here, so the rectangle must not reach past it.
  if (!map || x < 0 || y < 0 || x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return false;
  const u8 v = map[static_cast<size_t>(rowLength) * static_cast<u32>(y) + static_cast<u32>(x)];
  return v >= low && v <= high;
}
