#include <iterator>

#include "Lib/app/Trace.h"

namespace {

struct NamedCode {
  u32 code;
  const char16_t* name;
};

// Symbolic names of the result codes the program uses, for the trace log.
constexpr NamedCode kNames[] = {
    {0x00000000u, u"S_OK"},
    {0x00000001u, u"S_FALSE"},
    {0x80004001u, u"E_NOTIMPL"},
    {0x80004002u, u"E_NOINTERFACE"},
    {0x80004003u, u"E_POINTER"},
    {0x80004004u, u"E_ABORT"},
    {0x80004005u, u"E_FAIL"},
    {0x8000FFFFu, u"E_UNEXPECTED"},
    {0x80070002u, u"ERROR_FILE_NOT_FOUND"},
    {0x80070003u, u"ERROR_PATH_NOT_FOUND"},
    {0x80070005u, u"E_ACCESSDENIED"},
    {0x80070006u, u"E_HANDLE"},
    {0x8007000Du, u"ERROR_INVALID_DATA"},
    {0x8007000Eu, u"E_OUTOFMEMORY"},
    {0x8007001Du, u"ERROR_WRITE_FAULT"},
    {0x80070020u, u"ERROR_SHARING_VIOLATION"},
    {0x80070026u, u"ERROR_HANDLE_EOF"},
    {0x80070057u, u"E_INVALIDARG"},
    {0x80070070u, u"ERROR_DISK_FULL"},
    {0x8007007Au, u"ERROR_INSUFFICIENT_BUFFER"},
    {0x80070083u, u"ERROR_NEGATIVE_SEEK"},
    {0x8007049Cu, u"E_BROKEN_DATA"},
};

}  // namespace

const char16_t* HResultName(HRESULT hrValue) {
  for (const auto& n : kNames)
    if (n.code == static_cast<u32>(hrValue)) return n.name;
  return u"Unknown";
}
