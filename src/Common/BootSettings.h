#pragma once
// The display mode on its way from the settings record through the start-up
// settings dialog to the graphics device's creation.
#include "platform/base/Types.h"

class CSystemInf;

struct BootSettings {
  u8 fullScreenOnly = 0;  // the desktop cannot hold the window (at the time of the dialog)
  u32 width = 1280;
  u32 height = 720;
  u32 extraWidth = 0;  // handed to the device's creation and logged; the dialog may set them
  u32 extraHeight = 0;
  u32 pixelShaderLimit = 0xFFFF0200u;  // pixel shader model 2.0
  u32 vertexShaderLimit = 0xFFFE0200u;  // vertex shader model 2.0
  u32 adapter = 0;
  u32 deviceType = 0;
  u32 screenFormat = 0;  // 0: windowed
  u32 textureFormat = 0;
  u32 textureFilter = 0;
  u32 antialias = 0;
  u8 hardwareTnL = 0;
  u8 vsync = 0;
  u8 pixelShader = 0;
  u8 vertexShader = 0;
  u8 mipmap = 0;
  u8 windowedOnly = 0;  // the device may only run windowed (set by the dialog)
};

// The boot block of the settings record (adapter, device type, formats,
// filter, antialias, the five switches) into `out`, with the two shader
// limits. False with a null record or output.
bool FillBootSettings(const CSystemInf* record, BootSettings* out);
// The same fields back into the record; false when it refuses them.
bool StoreBootSettings(CSystemInf* record, const BootSettings& settings);
