/*
 * Copies the boot fields between the settings record and BootSettings, in both directions. The
 * window size, the extra size and the two mode flags are left as they are in either direction.
 */
#include "Common/BootSettings.h"

#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/Trace.h"

bool FillBootSettings(const CSystemInf* record, BootSettings* out) {
  if (!record || !out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  out->adapter = record->adapter;
  out->deviceType = record->deviceType;
  out->screenFormat = record->screenFormat;
  out->textureFormat = record->textureFormat;
  out->textureFilter = record->textureFilter;
  out->antialias = record->antialias;
  out->hardwareTnL = record->hardwareTnL;
  out->vsync = record->vsync;
  out->pixelShader = record->pixelShader;
  out->vertexShader = record->vertexShader;
  out->mipmap = record->mipmap;
  // Fixed values, not taken from the record; StoreBootSettings does not write them back.
  out->pixelShaderLimit = 0xFFFF0200u;
  out->vertexShaderLimit = 0xFFFE0200u;
  return true;
}

bool StoreBootSettings(CSystemInf* record, const BootSettings& s) {
  if (!record) return false;
  // Edits a copy and hands it over whole, so the record itself is changed only through
  // CopyBootBlock, whose answer is returned.
  CSystemInf copy = *record;
  copy.adapter = s.adapter;
  copy.deviceType = s.deviceType;
  copy.screenFormat = s.screenFormat;
  copy.textureFormat = s.textureFormat;
  copy.textureFilter = s.textureFilter;
  copy.antialias = s.antialias;
  copy.hardwareTnL = s.hardwareTnL;
  copy.vsync = s.vsync;
  copy.pixelShader = s.pixelShader;
  copy.vertexShader = s.vertexShader;
  copy.mipmap = s.mipmap;
  return record->CopyBootBlock(&copy);
}
