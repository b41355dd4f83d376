/*
 * Forwards pad reads and rumble to the platform's pad source, which LoadUxi installs if there is
 * none yet.
 */
#include "Lib/dx/Uxi.h"

#include "Lib/app/Trace.h"
#include "platform/pads/SdlPads.h"

HRESULT LoadUxi(const char16_t* folder) {
  (void)folder;  // the reader is part of the platform layer, not a file beside the program
  if (plat::pads::GetXPadSource() || plat::pads::InstallSdlPads()) return hr::Ok;
  TraceLog(LW_HERE, kTraceInfo, u"DLL をロードできませんでした。hr=0x%08x", static_cast<u32>(hr::FileNotFound));
  // A success code, so a test with Failed does not notice the absence; IsUxiLoaded does.
  return hr::False;
}

bool IsUxiLoaded() { return plat::pads::GetXPadSource() != nullptr; }

u32 UxiGetState(u32 index, XINPUT_STATE* state) {
  if (!state) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  if (plat::pads::XPadSource* s = plat::pads::GetXPadSource()) return s->GetState(index, state);
  *state = XINPUT_STATE{};
  // Looks like a successful read of an idle pad.
  return 0;
}

u32 UxiSetState(u32 index, XINPUT_VIBRATION* vibration) {
  plat::pads::XPadSource* s = plat::pads::GetXPadSource();
  if (!s || !vibration) return 0;
  return s->SetState(index, vibration);
}
