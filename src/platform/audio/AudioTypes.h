#pragma once
// Shared vocabulary of the sound layer: the PCM format record, buffer flags,
// status bits and the result codes. The numbers that reach traces keep the
// values the program's sound code has always used.
#include "platform/base/Types.h"

namespace plat::audio {

// The mixer's output: 44100 Hz, two channels, signed 16-bit.
constexpr u32 kOutputRate = 44100;
constexpr u32 kOutputChannels = 2;
constexpr u32 kOutputBits = 16;

constexpr u16 kFormatPcm = 1;

// A PCM format as a sound buffer is created with.
struct PcmFormat {
  u16 formatTag = kFormatPcm;
  u16 channels = 0;
  u32 samplesPerSec = 0;
  u32 avgBytesPerSec = 0;
  u16 blockAlign = 0;
  u16 bitsPerSample = 0;
  u16 extraSize = 0;
};

constexpr PcmFormat MakePcmFormat(u32 rate, u16 channels, u16 bits) {
  PcmFormat f;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<u16>(channels * (bits / 8));
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

// Buffer creation flags.
namespace bufflag {
constexpr u32 kPrimary = 0x1;
constexpr u32 kStatic = 0x2;
constexpr u32 kLocSoftware = 0x8;
constexpr u32 kCtrlFrequency = 0x20;
constexpr u32 kCtrlPan = 0x40;
constexpr u32 kCtrlVolume = 0x80;
constexpr u32 kCtrlPositionNotify = 0x100;
constexpr u32 kGetCurrentPosition2 = 0x10000;
constexpr u32 kGlobalFocus = 0x8000;
}  // namespace bufflag

// Play flags and status bits.
constexpr u32 kPlayLooping = 0x1;
constexpr u32 kStatusPlaying = 0x1;
constexpr u32 kStatusLooping = 0x4;

// Notification offset that fires when the buffer stops (at its end or by Stop).
constexpr u32 kOffsetStop = 0xFFFFFFFFu;

// Volume and pan ranges, in hundredths of a decibel.
constexpr i32 kVolumeMin = -10000;
constexpr i32 kVolumeMax = 0;
constexpr i32 kPanLeft = -10000;
constexpr i32 kPanRight = 10000;

namespace audiohr {
constexpr HRESULT Allocated = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT ControlUnavailable = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT InvalidCall = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT BadFormat = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT NoDriver = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT Uninitialized = static_cast<HRESULT>(0x887800AAu);
}  // namespace audiohr

}  // namespace plat::audio
