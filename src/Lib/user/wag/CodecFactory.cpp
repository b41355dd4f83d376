/*
 * Creates codec objects behind their interfaces and deletes them again. The typed create functions
 * pass their concrete class to one template, which tests the caller's version first, then the out
 * pointer, and only then allocates. A version error therefore wins over a null out pointer and
 * leaves the caller's pointer as it was.
 */
#include "Lib/user/wag/CodecFactory.h"

#include <new>

namespace {

template <class Codec, class Interface>
u32 CreateCodec(u32 version, Interface** out) {
  const u32 e = CheckCodecInterfaceVersion(version);
  if (e) return e;
  if (!out) return wagerr::BadArgument;
  *out = new (std::nothrow) Codec();
  // Nothrow new gives null on failure, so *out is then null and no longer holds its old value.
  return *out ? wagerr::Ok : wagerr::OutOfMemory;
}

}  // namespace

u32 CreateGaf004Loader(u32 version, IGaf004Loader** out) { return CreateCodec<CGaf004Loader>(version, out); }
u32 CreatePngLoader(u32 version, IPngLoader** out) { return CreateCodec<CPngLoader>(version, out); }
u32 CreatePngWriter(u32 version, IPngWriter** out) { return CreateCodec<CPngWriter>(version, out); }
u32 CreatePng(u32 version, IPng** out) { return CreateCodec<CPng>(version, out); }
u32 CreateJpegLoader(u32 version, IJpegLoader** out) { return CreateCodec<CJpegLoader>(version, out); }
u32 CreateJpegWriter(u32 version, IJpegWriter** out) { return CreateCodec<CJpegWriter>(version, out); }

// Runs the same two checks in the same order, but *out is not written.
u32 CreateReservedCodec(u32 version, void** out) {
  const u32 e = CheckCodecInterfaceVersion(version);
  if (e) return e;
  return out ? wagerr::NotImplemented : wagerr::BadArgument;
}

void DeleteGaf004Loader(IGaf004Loader* codec) { delete codec; }
void DeletePngLoader(IPngLoader* codec) { delete codec; }
void DeletePngWriter(IPngWriter* codec) { delete codec; }
void DeletePng(IPng* codec) { delete codec; }
void DeleteJpegLoader(IJpegLoader* codec) { delete codec; }
void DeleteJpegWriter(IJpegWriter* codec) { delete codec; }
void DeleteReservedCodec(void*) {}
