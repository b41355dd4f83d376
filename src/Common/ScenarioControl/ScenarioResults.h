#pragma once
// Result codes that the scenario's name-keyed stores share.
#include "platform/base/Types.h"

// ERROR_OBJECT_ALREADY_EXISTS: a name or key that is taken (a variable of
// the list, a flag, a flag set).
constexpr HRESULT kHrAlreadyExists = static_cast<HRESULT>(0x80071392u);
