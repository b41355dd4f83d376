#pragma once
// The checked down-cast with which script commands reach a wait object or a
// module as its concrete class: 1 (no output) for null, 0 on success,
// 0x80040204 for an object of another class.
#include "platform/base/Types.h"

template <class To, class From>
HRESULT DynamicCastOrFail(From* pointer, To** out) {
  if (pointer == nullptr) return hr::False;
  To* cast = dynamic_cast<To*>(pointer);
  if (cast == nullptr) return hr::BadCast;
  *out = cast;
  return hr::Ok;
}
