/*
 * Keeps one sound device open for the program and makes buffers on it. Initialize has to succeed
 * first: CreateBuffer and DuplicateBuffer fail without the device and its lock, and both hold that
 * lock during the device call. Terminate drops both, after which Initialize can open a device
 * again.
 */
#include "Lib/dx/DS2.h"

#include <mutex>

#include "Lib/app/Trace.h"
#include "platform/posix/Sync.h"

std::unique_ptr<plat::audio::VoiceBuffer> DsPrimaryBuffer;

namespace {

std::unique_ptr<plat::audio::SoundDevice> g_device;
// The module lock exists while the device does.
std::unique_ptr<plat::CriticalSection> g_moduleLock;

}  // namespace

bool CDS2::Initialize(void*) {
  if (g_device) return true;
  // Held locally until Open succeeds, so a failed start leaves g_device null and a later call
  // tries again.
  auto device = std::make_unique<plat::audio::SoundDevice>();
  const HRESULT h = device->Open(plat::audio::ConfiguredSink());
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  g_device = std::move(device);
  plat::audio::SetCurrentDevice(g_device.get());
  g_moduleLock = std::make_unique<plat::CriticalSection>();
  return true;
}

// A device failure is logged here and becomes plain false; DuplicateBuffer hands its HRESULT back
// instead.
bool CDS2::CreateBuffer(std::unique_ptr<plat::audio::VoiceBuffer>* out, u32 bytes,
                        const plat::audio::PcmFormat* format, u32 flags) {
  if (!g_device || !g_moduleLock) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (!(flags & plat::audio::bufflag::kPrimary)) {
    flags |= plat::audio::bufflag::kGlobalFocus | plat::audio::bufflag::kLocSoftware;
  }
  plat::audio::BufferDesc desc{flags, bytes, format};
  HRESULT h;
  {
    std::lock_guard<plat::CriticalSection> lock(*g_moduleLock);
    h = g_device->CreateBuffer(desc, out);
  }
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  return true;
}

HRESULT CDS2::DuplicateBuffer(plat::audio::VoiceBuffer* source, std::unique_ptr<plat::audio::VoiceBuffer>* out) {
  if (!g_device || !g_moduleLock) return TraceLogHr(static_cast<HRESULT>(0x8000000Au), LW_HERE, kTraceError, u"error");
  std::lock_guard<plat::CriticalSection> lock(*g_moduleLock);
  return g_device->Duplicate(source, out);
}

void CDS2::Terminate() {
  if (g_device) {
    g_device->Close();
    g_device.reset();
  }
  g_moduleLock.reset();
}

// Logs a failure and passes the code through unchanged, so a device call can be wrapped in place.
HRESULT CDS2::CheckResult(HRESULT hr) {
  if (Failed(hr)) LogHResultError(LW_HERE, hr);
  return hr;
}

bool CDS2::IsInitialized() { return g_device != nullptr; }

plat::audio::SoundDevice* CDS2::Device() { return g_device.get(); }

bool SetPrimaryBufferFormat() {
  // The format is set on an existing primary buffer, so that has to be created first.
  if (!DsPrimaryBuffer) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const plat::audio::PcmFormat f = plat::audio::MakePcmFormat(44100, 2, 16);
  return Succeeded(CDS2::CheckResult(DsPrimaryBuffer->SetFormat(&f)));
}
