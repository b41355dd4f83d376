#pragma once
// The global save's record is one per process, as the settings records are,
// and pages and screens show what it holds (a character's name once a voice
// of theirs was heard): a test or fixture that changes it, by a voice it
// plays or a reset to the record a new save starts with, holds a guard,
// which puts it back as it found it.
#include "Common/SaveControl/GlobalSave.h"

namespace lwtest {

class GlobalRecordGuard {
 public:
  GlobalRecordGuard() : saved_(GetGlobalSaveRecord()) {}
  ~GlobalRecordGuard() { GetGlobalSaveRecord() = saved_; }
  GlobalRecordGuard(const GlobalRecordGuard&) = delete;
  GlobalRecordGuard& operator=(const GlobalRecordGuard&) = delete;

 private:
  GlobalSaveRecord saved_;
};

}  // namespace lwtest
