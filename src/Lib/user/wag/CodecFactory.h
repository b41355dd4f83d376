#pragma once
// Heap creation of every codec behind its interface, after a check of the
// caller's interface version: 3 (major), 25 (minor), 5 (no out pointer),
// 2 (no memory). The delete functions accept null.
#include "Lib/user/wag/Gaf004Loader.h"
#include "Lib/user/wag/JpegLoader.h"
#include "Lib/user/wag/JpegWriter.h"
#include "Lib/user/wag/Png.h"
#include "Lib/user/wag/PngLoader.h"
#include "Lib/user/wag/PngWriter.h"

u32 CreateGaf004Loader(u32 version, IGaf004Loader** out);
u32 CreatePngLoader(u32 version, IPngLoader** out);
u32 CreatePngWriter(u32 version, IPngWriter** out);
u32 CreatePng(u32 version, IPng** out);
u32 CreateJpegLoader(u32 version, IJpegLoader** out);
u32 CreateJpegWriter(u32 version, IJpegWriter** out);
// A slot kept for a codec this library does not have: 38 with an out pointer.
u32 CreateReservedCodec(u32 version, void** out);

void DeleteGaf004Loader(IGaf004Loader* codec);
void DeletePngLoader(IPngLoader* codec);
void DeletePngWriter(IPngWriter* codec);
void DeletePng(IPng* codec);
void DeleteJpegLoader(IJpegLoader* codec);
void DeleteJpegWriter(IJpegWriter* codec);
void DeleteReservedCodec(void* codec);
