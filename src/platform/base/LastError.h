#pragma once
// The per-thread last error, holding Win32 error numbers.
#include "platform/base/Types.h"

namespace plat {
u32 GetLastError();
void SetLastError(u32 error);
// The HRESULT of the current last error (0 stays 0).
inline HRESULT HResultFromLastError() { return hr::FromWin32(GetLastError()); }
// Maps an errno value to the nearest Win32 error number.
u32 Win32ErrorFromErrno(int err);
}  // namespace plat
