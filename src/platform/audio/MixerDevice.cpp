#include "platform/audio/MixerDevice.h"

#include <atomic>

namespace plat::audio {
namespace {

// No mixer device at all: the count is 0 and every call is refused as the
// mixer API refuses a device id that does not exist.
class NoMixer : public MixerDeviceApi {
 public:
  u32 CountDevices() override { return 0; }
  u32 GetCaps(u32, MixerCaps*) override { return mmr::BadDeviceId; }
  u32 Open(u32, MixerHandle*) override { return mmr::BadDeviceId; }
  u32 Close(MixerHandle) override { return mmr::InvalidHandle; }
  u32 GetDestinationLine(MixerHandle, u32, MixerLineInfo*) override { return mmr::InvalidHandle; }
  u32 GetSourceLine(MixerHandle, u32, u32, MixerLineInfo*) override { return mmr::InvalidHandle; }
  u32 GetLineControls(MixerHandle, u32, u32, MixerControlInfo*) override { return mmr::InvalidHandle; }
  u32 GetControlDetails(MixerHandle, u32, u32, u32, u32*) override { return mmr::InvalidHandle; }
  u32 SetControlDetails(MixerHandle, u32, u32, u32, const u32*) override { return mmr::InvalidHandle; }
};

std::atomic<MixerDeviceApi*> g_device{nullptr};

}  // namespace

MixerDeviceApi& NoMixerDevice() {
  static NoMixer none;
  return none;
}

MixerDeviceApi& CurrentMixerDevice() {
  MixerDeviceApi* d = g_device;
  return d ? *d : NoMixerDevice();
}

void SetMixerDevice(MixerDeviceApi* device) { g_device = device; }

}  // namespace plat::audio
