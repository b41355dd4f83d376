/*
 * Shared ground for the image codecs: version check, error translation, target preparation, cancel
 * polling and failure tracing. PrepareImageTarget validates a target and fills in the shifts, keep
 * mask and column that the row converters rely on, so it has to run before a converter is looked
 * up.
 */
#include "Lib/user/wag/WagCodec.h"

#include "Lib/app/ChannelMask.h"

#include "Lib/app/Trace.h"

u32 GetCodecInterfaceVersion() { return kCodecInterfaceVersion; }

u32 CheckCodecInterfaceVersion(u32 version) {
  // The upper 16 bits must equal 1, and bits 8 to 15 may be at most 1; the low byte is ignored. So
  // 0x101FF passes, 0x10200 fails on the minor part and 0x20000 on the major.
  if ((version & 0xFFFF0000u) != 0x10000u) return wagerr::MajorVersion;
  if ((version & 0xFF00u) > 0x100u) return wagerr::MinorVersion;
  return wagerr::Ok;
}

HRESULT WagErrorToHresult(u32 error) {
  // Indexed directly by error code, so entries must keep the order of the codes. A missing last
  // entry would be zero, which reads as success.
  static constexpr u32 kTable[wagerr::Last + 1] = {
      0x00000000u, 0x80004005u, 0x8007000Eu, 0x80004005u, 0x80070057u, 0x8007000Du,  // 0-5
      0x8007006Eu, 0x8007049Cu, 0x8007049Cu, 0x8007049Cu, 0x8007001Eu, 0x8007001Du,  // 6-11
      0x80004005u, 0x80004005u, 0x80004005u, 0x80004005u, 0x80004005u, 0x8007049Cu,  // 12-17
      0x80004005u, 0x8007049Cu, 0x80004004u, 0x80070019u, 0x8007000Du, 0x80004005u,  // 18-23
      0x80004005u, 0x80004005u, 0x8007049Cu, 0x80004005u, 0x8007000Du, 0x80004005u,  // 24-29
      0x80004005u, 0x8007049Cu, 0x8007049Cu, 0x80004005u, 0x8007000Du, 0x8007049Cu,  // 30-35
      0x8007049Cu, 0x80004005u, 0x80004001u, 0x80070005u, 0x80070020u, 0x80070002u,  // 36-41
      0x80070003u,                                                                   // 42
  };
  if (error > wagerr::Last) return hr::Fail;
  return static_cast<HRESULT>(kTable[error]);
}

u32 Win32ErrorToCodecError(u32 win32Error) {
  switch (win32Error) {
    case win32err::FileNotFound: return wagerr::FileNotFound;
    case win32err::PathNotFound: return wagerr::PathNotFound;
    case win32err::AccessDenied: return wagerr::AccessDenied;
    case win32err::SharingViolation: return wagerr::SharingViolation;
    default: return wagerr::OpenFailed;
  }
}

void ComputeChannelShifts(u32 mask, u32 bytesPerPixel, u8* rightShift, u8* leftShift) {
  GetMaskShiftWidth(mask, static_cast<i32>(bytesPerPixel), rightShift, leftShift, nullptr);
}

u32 PrepareImageTarget(ImageTarget* t) {
  if (t->size != sizeof(ImageTarget)) return wagerr::BadRecordSize;
  if (!t->bits || t->pitch == 0) return wagerr::BadArgument;
  if (t->bytesPerPixel < 1 || t->bytesPerPixel > 4) return wagerr::BadArgument;
  if (t->kind < imgkind::Direct || t->kind > imgkind::Ignored) return wagerr::BadArgument;
  if (t->kind == imgkind::Indexed && t->bytesPerPixel != 1) return wagerr::BadArgument;
  if (t->kind == imgkind::Direct || t->kind == imgkind::Palette) {
    for (int c = 0; c < 4; ++c) ComputeChannelShifts(t->mask[c], t->bytesPerPixel, &t->rightShift[c], &t->leftShift[c]);
    // Bits no channel owns keep their old value when a pixel is stored. Masks 0xFF0000, 0xFF00,
    // 0xFF and 0 leave 0xFF000000.
    t->keepMask = ~(t->mask[0] | t->mask[1] | t->mask[2] | t->mask[3]);
  }
  // Picks the converter table column: 1 to 4 pack by pixel size, 5 copies index bytes, 0 writes
  // nothing.
  switch (t->kind) {
    case imgkind::Direct: t->column = t->bytesPerPixel; break;
    case imgkind::Indexed: t->column = 5; break;
    default: t->column = 0; break;
  }
  return wagerr::Ok;
}

int NeverCancel(void*) { return 0; }
int IgnoreRow(u32, u32, void*) { return 0; }
int NoOperation() { return 0; }

u32 CodecCancelTest(CodecCancelFn cancel, void* user) {
  // A null callback means the operation cannot be cancelled; a non-zero answer stops it.
  if (cancel && cancel(user) != 0) {
    TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    return wagerr::Cancelled;
  }
  return wagerr::Ok;
}

// Hands the code back unchanged, so a caller can trace and return in one statement.
u32 CodecFail(const SourcePos* where, u32 error) {
  TraceLog(where, kTraceError, u"error");
  return error;
}
