#pragma once
// One PNG or JPEG image into a system texture or surface, from an open file
// handle positioned on the image's first byte (an archive entry or a loose
// file) or from a file under the data root. With `create` the target is made
// to fit (a texture that already has the right side and format is kept);
// without it the image lands at (0, 0) of a target large enough for it
// (else 0x8007000D, target untouched). A load that fails after it started
// writing into a target it was to create releases that target.
//
// Formats: a texture format selector (0 the start-up texture format, -1 the
// back buffer's) or a surface format (0 and -1 the back buffer's).
// `length` is the stream's byte count when known (0 when not): the stream is
// then read once into memory and decoded from there.
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/File.h"
#include "Lib/user/wag/WagCodec.h"
#include "platform/posix/File.h"

HRESULT LoadPngToTexture(CSTexture* texture, u32* size, plat::FileHandle file, u32 length, const char16_t* name,
                         D3DFORMAT format, u8 create, CodecCancelFn cancel, void* cancelData);
HRESULT LoadPngToSurface(CSurface* surface, u32* size, plat::FileHandle file, u32 length, const char16_t* name,
                         D3DFORMAT format, u8 create, CodecCancelFn cancel, void* cancelData);
HRESULT LoadJpegToTexture(CSTexture* texture, u32* size, plat::FileHandle file, u32 length, const char16_t* name,
                          D3DFORMAT format, u8 create, CodecCancelFn cancel, void* cancelData);
HRESULT LoadJpegToSurface(CSurface* surface, u32* size, plat::FileHandle file, const char16_t* name,
                          D3DFORMAT format, u8 create, CodecCancelFn cancel, void* cancelData);

// The same from an opened data file (IRFile&, as the data openers give it),
// read whole from its first byte: one with nothing in it is refused as empty,
// and a failure of the stream's own bytes (cut, overwritten, not a picture)
// names the file and what ails it; the target's failure and a cancel do not.
Result LoadPngToTexture(CSTexture* texture, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                        CodecCancelFn cancel, void* cancelData);
Result LoadPngToSurface(CSurface* surface, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                        CodecCancelFn cancel, void* cancelData);
Result LoadJpegToTexture(CSTexture* texture, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                         CodecCancelFn cancel, void* cancelData);
Result LoadJpegToSurface(CSurface* surface, u32* size, IRFile& file, D3DFORMAT format, u8 create,
                         CodecCancelFn cancel, void* cancelData);

// A file under the data root, by name, as the forms above.
Result LoadPngFileToTexture(CSTexture* texture, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                            CodecCancelFn cancel, void* cancelData);
Result LoadPngFileToSurface(CSurface* surface, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                            CodecCancelFn cancel, void* cancelData);
Result LoadJpegFileToTexture(CSTexture* texture, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                             CodecCancelFn cancel, void* cancelData);
Result LoadJpegFileToSurface(CSurface* surface, u32* size, const char16_t* name, D3DFORMAT format, u8 create,
                             CodecCancelFn cancel, void* cancelData);

class CAlphaSurface;

// A PNG's header values.
struct PngInfo {
  u32 width = 0, height = 0, bitDepth = 0, colorType = 0, interlace = 0, compression = 0, filter = 0;
};

// A PNG at the handle's position into an 8-bit map, top-down, rows aligned
// to 4 bytes: the grey value of a grey PNG, the red value of a colour one.
bool LoadPngToAlphaSurface(CAlphaSurface* surface, plat::FileHandle file);
bool LoadPngToAlphaSurfaceFile(CAlphaSurface* surface, const char16_t* path);
bool ReadPngInfo(plat::FileHandle file, PngInfo* out);
bool ReadPngInfoFile(const char16_t* path, PngInfo* out);
