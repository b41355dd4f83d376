#pragma once
// The system mixer (the desktop's volume controls) as the settings dialogs
// reach it: devices, their lines by destination and source, each line's
// controls, and the controls' values. Results are the mixer API's own codes
// (0 = success).
//
// The program binds the "no mixer" backend: a game does not change the
// desktop's volume, so there is no device and the dialogs skip the step.
// Tests bind a fake of their own.
#include "platform/base/Types.h"

namespace plat::audio {

using MixerHandle = uintptr_t;

namespace mmr {
constexpr u32 Ok = 0;
constexpr u32 Error = 1;
constexpr u32 BadDeviceId = 2;
constexpr u32 Allocated = 4;
constexpr u32 InvalidHandle = 5;
constexpr u32 NoDriver = 6;
constexpr u32 NoMem = 7;
constexpr u32 InvalidFlag = 10;
constexpr u32 InvalidParam = 11;
constexpr u32 InvalidLine = 1024;
constexpr u32 InvalidControl = 1025;
}  // namespace mmr

constexpr u32 kMixerObjectHandle = 0x80000000u;
namespace mixerline {
constexpr u32 kDstSpeakers = 0x00000004u;
constexpr u32 kSrcSynthesizer = 0x00001004u;
constexpr u32 kSrcCompactDisc = 0x00001005u;
constexpr u32 kSrcWaveOut = 0x00001008u;
}  // namespace mixerline
namespace mixerctl {
constexpr u32 kMute = 0x20010002u;
constexpr u32 kVolume = 0x50030001u;
}  // namespace mixerctl

struct MixerCaps {
  char16_t name[32] = {};
  u32 destinations = 0;
};

struct MixerLineInfo {
  u32 destination = 0;
  u32 source = 0;
  u32 lineId = 0;
  u32 componentType = 0;
  u32 channels = 0;
  u32 connections = 0;
  u32 controls = 0;
  char16_t name[64] = {};
};

struct MixerControlInfo {
  u32 controlId = 0;
  u32 controlType = 0;
  u32 multipleItems = 0;
  char16_t name[64] = {};
  i32 minimum = 0;
  i32 maximum = 0;
};

class MixerDeviceApi {
 public:
  virtual ~MixerDeviceApi() = default;
  virtual u32 CountDevices() = 0;
  virtual u32 GetCaps(u32 id, MixerCaps* caps) = 0;
  virtual u32 Open(u32 id, MixerHandle* handle) = 0;
  virtual u32 Close(MixerHandle handle) = 0;
  virtual u32 GetDestinationLine(MixerHandle handle, u32 destination, MixerLineInfo* line) = 0;
  virtual u32 GetSourceLine(MixerHandle handle, u32 destination, u32 source, MixerLineInfo* line) = 0;
  // All `count` controls of the line.
  virtual u32 GetLineControls(MixerHandle handle, u32 lineId, u32 count, MixerControlInfo* controls) = 0;
  // One value per channel (times items) of a control.
  virtual u32 GetControlDetails(MixerHandle handle, u32 controlId, u32 channels, u32 items, u32* values) = 0;
  virtual u32 SetControlDetails(MixerHandle handle, u32 controlId, u32 channels, u32 items, const u32* values) = 0;
};

// The device the mixer classes use: the "no mixer" backend unless another was bound.
MixerDeviceApi& CurrentMixerDevice();
// Binds a backend (the caller keeps it); null goes back to "no mixer".
void SetMixerDevice(MixerDeviceApi* device);
MixerDeviceApi& NoMixerDevice();

}  // namespace plat::audio
