#pragma once
// What every image codec of the library shares: the interface version that
// the factories check, the codec error numbers and their HRESULTs, the pixel
// target record the PNG and JPEG readers write through, and the default
// callbacks that stand in when a caller passes none.
//
// Inside the library operations answer codec error numbers (0 = success);
// callers outside turn them into HRESULTs with WagErrorToHresult before they
// trace or return them.
#include "Lib/app/SourcePos.h"
#include "platform/base/Types.h"

// Codec error numbers.
namespace wagerr {
constexpr u32 Ok = 0;
constexpr u32 Generic = 1;
constexpr u32 OutOfMemory = 2;
constexpr u32 MajorVersion = 3;
constexpr u32 NullPointer = 4;
constexpr u32 BadArgument = 5;
constexpr u32 OpenFailed = 6;
constexpr u32 BadHeader = 7;        // wrong signature, broken header, impossible length
constexpr u32 Unsupported = 8;      // unsupported image layout
constexpr u32 BrokenRecord = 9;     // CRC mismatch, wrong tag, reserved bits, record too short
constexpr u32 ReadFailed = 10;
constexpr u32 WriteFailed = 11;
constexpr u32 BufferTooSmall = 12;
constexpr u32 PngReadStruct = 13;
constexpr u32 PngWriteStruct = 14;
constexpr u32 PngInfoStruct = 15;
constexpr u32 NotInitialised = 16;
constexpr u32 EmptyRect = 17;
constexpr u32 PngLibrary = 18;
constexpr u32 NoImage = 19;
constexpr u32 Cancelled = 20;
constexpr u32 SeekFailed = 21;
constexpr u32 BadRecordSize = 22;
constexpr u32 NotOpen = 23;
constexpr u32 IndexRange = 24;
constexpr u32 MinorVersion = 25;
constexpr u32 ContainerVersion = 26;
constexpr u32 NoSuchChunk = 30;
constexpr u32 UnsupportedEncoding = 31;
constexpr u32 NoPalette = 32;
constexpr u32 JpegLibrary = 33;
constexpr u32 Absent = 34;
constexpr u32 NotImplemented = 38;
constexpr u32 AccessDenied = 39;
constexpr u32 SharingViolation = 40;
constexpr u32 FileNotFound = 41;
constexpr u32 PathNotFound = 42;
constexpr u32 Last = 42;
}  // namespace wagerr

// The interface version every caller passes: major 1, minor 1.
constexpr u32 kCodecInterfaceVersion = 0x10101;
u32 GetCodecInterfaceVersion();
// 3 for a major version other than 1, 25 for a minor version above 1, else 0.
u32 CheckCodecInterfaceVersion(u32 version);

// The HRESULT of a codec error number; numbers above 42 give E_FAIL.
HRESULT WagErrorToHresult(u32 error);
// Win32 file errors of an open by name: not found 41, path 42, access 39,
// sharing 40, anything else 6.
u32 Win32ErrorToCodecError(u32 win32Error);

// The shift pair that moves an 8-bit channel value into the field of `mask`
// in a pixel of `bytesPerPixel` bytes: ((v >> right) << left) & mask. A field
// wider than 8 bits, or an empty one, gives 0 and 0.
void ComputeChannelShifts(u32 mask, u32 bytesPerPixel, u8* rightShift, u8* leftShift);

// Channel order of the four-entry arrays below.
enum ImageChannel : u32 { kChanR = 0, kChanG = 1, kChanB = 2, kChanA = 3 };

// Kinds of ImageTarget.
namespace imgkind {
constexpr u32 Direct = 7;    // pixels through the four masks
constexpr u32 Palette = 8;   // a palette image's palette, converted through the masks
constexpr u32 Reserved = 9;  // refused
constexpr u32 Indexed = 10;  // a palette image's indices copied as they are (1 byte)
constexpr u32 Ignored = 11;  // skipped
}  // namespace imgkind

// Where and how the PNG and JPEG readers put decoded pixels. The caller fills
// the fields up to `channel`; the reader fills the rest (PrepareImageTarget).
struct ImageTarget {
  u32 size = sizeof(ImageTarget);
  u8* bits = nullptr;      // first byte of the first row
  i32 pitch = 0;           // bytes from one row to the next; negative = bottom-up
  u32 kind = imgkind::Direct;
  u32 bytesPerPixel = 4;   // 1 to 4; a pixel is a little-endian integer of that many bytes
  u32 mask[4] = {};        // R, G, B, A; 0 = no such channel
  i32 channel = -1;        // -1 = all channels; else one source sample into every channel
  u8 leftShift[4] = {};
  u8 rightShift[4] = {};
  u32 keepMask = 0;        // bits of the old pixel that stay
  u32 reserved = 0;
  u32 column = 0;          // converter column of the row converters
};

// Checks a target and fills its shifts, keep mask and converter column:
// 22 for a wrong size, 5 for a null `bits`, a zero pitch, a bytes-per-pixel
// outside 1..4 or a kind outside 7..11.
u32 PrepareImageTarget(ImageTarget* target);

// Callbacks shared by the codecs.
using CodecCancelFn = int (*)(void* user);             // nonzero = stop (error 20)
using CodecRowFn = int (*)(u32 y, u32 height, void* user);  // a finished row; answer ignored
int NeverCancel(void* user);
int IgnoreRow(u32 y, u32 height, void* user);
int NoOperation();

// Runs a cancel callback (null never cancels); traces "cancel" at the
// callback-only level and answers 20 when it asks to stop, else 0.
u32 CodecCancelTest(CodecCancelFn cancel, void* user);

// Traces "error" at `where` and answers `error`; for the codecs' failure paths.
u32 CodecFail(const SourcePos* where, u32 error);

// The nibble swap of the image container: each byte's halves exchanged.
inline u8 SwapNibbles(u8 b) { return static_cast<u8>((b << 4) | (b >> 4)); }
