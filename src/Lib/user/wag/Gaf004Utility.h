#pragma once
// What every user of an image container needs around the reader: the
// product-tag check, the key buffers handed to the reader, the start-up and
// shut-down hooks, and the load of an image's mosaic areas.
#include "platform/base/Types.h"
#include "platform/posix/File.h"

class COxMosaicArea;

// A caller's key buffer must hold this many bytes.
constexpr u32 kWagKeyBufferSize = 319;

bool IsValidWagProductTag(const char* tag);
bool InitGaf004Utility();
void TermGaf004Utility();
// Key of 64..319 bytes (last byte 0) derived from a text; without an output
// buffer only its length.
u32 DeriveWagKey(const char* text, u8* out);
// The key of a container's file name: the part behind the last separator,
// lower-cased, in code page 932.
u32 DeriveWagKeyFromFileName(const char16_t* path, u8* out);
// Mosaic areas of image `index` into `areas`: 0 also when the image has none.
HRESULT LoadWagMosaicAreas(const char16_t* path, u32 index, const u8* key, u32 keyLength, COxMosaicArea* areas);
// As above on an open file at the container's start; 1 (S_FALSE) when the image has no mosaic.
HRESULT LoadWagMosaicAreasFromHandle(plat::FileHandle file, u32 index, const u8* key, u32 keyLength, COxMosaicArea* areas);
bool IsZeroByte(u32 word);

// Further key routines offered beside the derivation.
bool KeyChecksumPair(const u8* bytes, u32 length, u32* first, u32* second);
bool ExpandKeyBytes(u8* out, u32 n, const u8* text, u32 m);
