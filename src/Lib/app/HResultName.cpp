/*
 * Turns a 32-bit result code into its symbolic name for the trace log, by searching a constant
 * table from front to back.
 */
#include <iterator>

#include "Lib/app/Trace.h"

namespace {

struct NamedCode {
  // Failure codes have bit 31 set. As an unsigned field it takes such literals inside the braces
  // without a narrowing conversion.
  u32 code;
  const char16_t* name;
};

// Symbolic names of the result codes the program uses, for the trace log.
constexpr NamedCode kNames[] = {
    {0x00000000u, u"S_OK"},
    {0x00000001u, u"S_FALSE"},
    {0x8000000Au, u"E_PENDING"},
    {0x80004001u, u"E_NOTIMPL"},
    {0x80004002u, u"E_NOINTERFACE"},
    {0x80004003u, u"E_POINTER"},
    {0x80004004u, u"E_ABORT"},
    {0x80004005u, u"E_FAIL"},
    {0x8000FFFFu, u"E_UNEXPECTED"},
    {0x80040200u, u"LW_E_BUSY"},
    {0x80040202u, u"LW_E_WRONG_THREAD"},
    {0x80040203u, u"LW_E_NOT_READY"},
    {0x80040204u, u"LW_E_BAD_CAST"},
    {0x80040205u, u"LW_E_SAVE_BROKEN"},
    {0x80040206u, u"LW_E_IN_USE_READ"},
    {0x80040207u, u"LW_E_IN_USE_WRITE"},
    {0x80040208u, u"LW_E_READ_DENIED"},
    {0x80040209u, u"LW_E_WRITE_DENIED"},
    {0x8004020Au, u"LW_E_SAVE_VERSION"},
    {0x80070002u, u"ERROR_FILE_NOT_FOUND"},
    {0x80070003u, u"ERROR_PATH_NOT_FOUND"},
    {0x80070005u, u"E_ACCESSDENIED"},
    {0x80070006u, u"E_HANDLE"},
    {0x8007000Du, u"ERROR_INVALID_DATA"},
    {0x8007000Eu, u"E_OUTOFMEMORY"},
    {0x80070019u, u"ERROR_SEEK"},
    {0x8007001Du, u"ERROR_WRITE_FAULT"},
    {0x8007001Eu, u"ERROR_READ_FAULT"},
    {0x80070020u, u"ERROR_SHARING_VIOLATION"},
    {0x80070026u, u"ERROR_HANDLE_EOF"},
    {0x80070057u, u"E_INVALIDARG"},
    {0x8007006Eu, u"ERROR_OPEN_FAILED"},
    {0x80070070u, u"ERROR_DISK_FULL"},
    {0x8007007Au, u"ERROR_INSUFFICIENT_BUFFER"},
    {0x80070083u, u"ERROR_NEGATIVE_SEEK"},
    {0x80070103u, u"ERROR_NO_MORE_ITEMS"},
    {0x80070307u, u"ERROR_INVALID_OPERATION"},
    {0x80070490u, u"ERROR_NOT_FOUND"},
    {0x8007049Cu, u"E_BROKEN_DATA"},
    {0x800704C7u, u"ERROR_CANCELLED"},
    {0x80071392u, u"ERROR_OBJECT_ALREADY_EXISTS"},
    {0x8876017Cu, u"D3DERR_OUTOFVIDEOMEMORY"},
    {0x88760827u, u"D3DERR_DRIVERINTERNALERROR"},
    {0x88760868u, u"D3DERR_DEVICELOST"},
    {0x88760869u, u"D3DERR_DEVICENOTRESET"},
    {0x8876086Au, u"D3DERR_NOTAVAILABLE"},
    {0x8876086Cu, u"D3DERR_INVALIDCALL"},
    {0x8878000Au, u"DSERR_ALLOCATED"},
    {0x8878001Eu, u"DSERR_CONTROLUNAVAIL"},
    {0x88780032u, u"DSERR_INVALIDCALL"},
    {0x88780064u, u"DSERR_BADFORMAT"},
    {0x88780078u, u"DSERR_NODRIVER"},
    {0x887800AAu, u"DSERR_UNINITIALIZED"},
};

}  // namespace

// The answer points to a string literal, so it stays valid for the whole run and must not be
// freed. It is never null: a code that the table lacks gives "Unknown", which lets callers pass
// the result straight to a text format.
const char16_t* HResultName(HRESULT hrValue) {
  // The search compares each entry and stops at the first match, so it does not rely on the
  // table's ascending order; a new code may stand anywhere, but a second entry for the same code
  // would never be found. The cast matters for failures, which are negative as a signed value:
  // -2147467259 becomes 0x80004005 and is found as E_FAIL.
  for (const auto& n : kNames)
    if (n.code == static_cast<u32>(hrValue)) return n.name;
  return u"Unknown";
}
