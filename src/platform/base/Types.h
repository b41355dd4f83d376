#pragma once
// Basic types shared by every layer: result codes, Win32-compatible error
// numbers, and the small geometry records. The numbers that leave the program
// (result codes in traces and dialogs, error numbers) keep the values the
// original platform gave them, so logs and stored data stay comparable.
#include <cstddef>
#include <cstdint>

using HRESULT = std::int32_t;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

constexpr bool Succeeded(HRESULT h) { return h >= 0; }
constexpr bool Failed(HRESULT h) { return h < 0; }

// Win32 error numbers, as kept in the per-thread last error.
namespace win32err {
constexpr u32 Success = 0;
constexpr u32 InvalidFunction = 1;
constexpr u32 FileNotFound = 2;
constexpr u32 PathNotFound = 3;
constexpr u32 TooManyOpenFiles = 4;
constexpr u32 AccessDenied = 5;
constexpr u32 InvalidHandle = 6;
constexpr u32 NotEnoughMemory = 8;
constexpr u32 InvalidData = 13;
constexpr u32 OutOfMemory = 14;
constexpr u32 WriteFault = 29;
constexpr u32 ReadFault = 30;
constexpr u32 SharingViolation = 32;
constexpr u32 HandleEof = 38;
constexpr u32 NotSupported = 50;
constexpr u32 FileExists = 80;
constexpr u32 InvalidParameter = 87;
constexpr u32 DiskFull = 112;
constexpr u32 InsufficientBuffer = 122;
constexpr u32 InvalidName = 123;
constexpr u32 NegativeSeek = 131;
constexpr u32 DirNotEmpty = 145;
constexpr u32 AlreadyExists = 183;
constexpr u32 NoUnicodeTranslation = 1113;
constexpr u32 Timeout = 1460;
}  // namespace win32err

// Result codes, named once. Values are the platform's own.
namespace hr {
constexpr HRESULT Ok = 0;
constexpr HRESULT False = 1;
constexpr HRESULT NotImpl = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT NoInterface = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT Pointer = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT Abort = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT Fail = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT Unexpected = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT AccessDenied = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT Handle = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT OutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT InvalidArg = static_cast<HRESULT>(0x80070057u);
// "no HRESULT" marker of the trace calls.
constexpr HRESULT None = static_cast<HRESULT>(0xFFFFFFFFu);

// The HRESULT of a Win32 error number: 0 stays 0.
constexpr HRESULT FromWin32(u32 e) {
  return e == 0 ? Ok : static_cast<HRESULT>(0x80070000u | (e & 0xFFFFu));
}
constexpr HRESULT FileNotFound = FromWin32(win32err::FileNotFound);
constexpr HRESULT PathNotFound = FromWin32(win32err::PathNotFound);
constexpr HRESULT SharingViolation = FromWin32(win32err::SharingViolation);
constexpr HRESULT HandleEof = FromWin32(win32err::HandleEof);
constexpr HRESULT NegativeSeek = FromWin32(win32err::NegativeSeek);
constexpr HRESULT InsufficientBuffer = FromWin32(win32err::InsufficientBuffer);
constexpr HRESULT Cancelled = static_cast<HRESULT>(0x800704C7u);  // cancelled by the user

// The program's own codes.
constexpr HRESULT Busy = static_cast<HRESULT>(0x80040200u);         // a modal or system screen runs
constexpr HRESULT WrongThread = static_cast<HRESULT>(0x80040202u);  // wrong thread, or refused
constexpr HRESULT NotReady = static_cast<HRESULT>(0x80040203u);     // absent or not ready
constexpr HRESULT BadCast = static_cast<HRESULT>(0x80040204u);      // a work of another class
constexpr HRESULT SaveBroken = static_cast<HRESULT>(0x80040205u);
constexpr HRESULT SharingRead = static_cast<HRESULT>(0x80040206u);   // in use: cannot read
constexpr HRESULT SharingWrite = static_cast<HRESULT>(0x80040207u);  // in use: cannot write
constexpr HRESULT ReadDenied = static_cast<HRESULT>(0x80040208u);
constexpr HRESULT WriteDenied = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT SaveVersion = static_cast<HRESULT>(0x8004020Au);  // unsupported save version
}  // namespace hr

struct Rect {
  i32 left = 0, top = 0, right = 0, bottom = 0;
  constexpr i32 Width() const { return right - left; }
  constexpr i32 Height() const { return bottom - top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  i32 x = 0, y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
  i32 cx = 0, cy = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Local time as the trace log and the save files store it (eight u16).
struct SystemTime {
  u16 year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
  friend constexpr bool operator==(const SystemTime&, const SystemTime&) = default;
};
