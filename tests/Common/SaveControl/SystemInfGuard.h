#pragma once
// The settings records are one per process and every suite in a test binary
// reads them: a test or fixture that changes one holds a guard, which puts it
// back as it found it.
#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/SystemInf.h"

namespace lwtest {

class SystemInfGuard {
 public:
  SystemInfGuard() : saved_(g_SystemInf) {}
  ~SystemInfGuard() { g_SystemInf = saved_; }
  SystemInfGuard(const SystemInfGuard&) = delete;
  SystemInfGuard& operator=(const SystemInfGuard&) = delete;

 private:
  CSystemInf saved_;
};

// All that the system file loads and saves: the record, the key assignment
// and the analog thresholds.
class SystemSettingsGuard {
 public:
  SystemSettingsGuard() : analog_(g_AnalogKeySettingPack) { keys_.CopyFrom(&g_KeyAssignInfo); }
  ~SystemSettingsGuard() {
    g_KeyAssignInfo.CopyFrom(&keys_);
    g_AnalogKeySettingPack = analog_;
  }
  SystemSettingsGuard(const SystemSettingsGuard&) = delete;
  SystemSettingsGuard& operator=(const SystemSettingsGuard&) = delete;

 private:
  SystemInfGuard record_;
  CKeyAssignInfo keys_;
  CAnalogKeySettingPack analog_;
};

}  // namespace lwtest
