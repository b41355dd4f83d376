#pragma once
// The confirmation page: one check box per confirmation question of the
// settings record.
#include "platform/base/Types.h"

struct ConfirmPageRow {
  int control;
  u32 confirmation;
  const char16_t* description;  // null: none
};

// The controls in the order the working copy loads and commits their bits.
constexpr u32 kConfirmPageRowCount = 18;
extern const ConfirmPageRow kConfirmPageRows[kConfirmPageRowCount];
// The bit of the confirmation bits that greys the option E2 radios and 1062.
constexpr u32 kConfirmGateBit = 14;
