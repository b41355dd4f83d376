#pragma once
// The record a child task hands its parent with task message 16 when it
// ends or asks for something: the reporting task, a code and what the code
// needs. Each sender fills the fields its codes use; the parent answers an
// int (0, or a failure code).
#include "Common/TaskSystem/TaskInfo.h"

struct ChildNotice {
  CTaskInfo* task = nullptr;            // the reporting task
  u32 code = 0;
  i32 value = 0;
  const char16_t* valueText = nullptr;  // for codes whose value is a text
  const char16_t* text = nullptr;
  const char16_t* label = nullptr;
};
