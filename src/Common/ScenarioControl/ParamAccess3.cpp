/*
 * Turns the parameter records behind a script command into arrays of typed cells and resolves
 * those cells to values, texts or writable addresses. The cursor supplies the records; a fetched
 * array either serves one command through CParamCtrl3 or becomes a call frame at the front of the
 * stack. Variables and integer arguments stay ids and indexes until they are used, so the arrays
 * and frames bound at that moment decide the result. The stack can also be copied, and saved to or
 * loaded from a file with a CRC trailer.
 */
#include "Common/ScenarioControl/ParamAccess3.h"

#include <cstring>
#include <new>

#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

// The longest string cell a saved frame may hold: a pool string's length is
// a 16-bit word.
constexpr u32 kSavedStringMax = 0xFFFF;

// The multiplication repeats a key byte in all four bytes (0x12 would give 0x12121212). XOR undoes
// itself, so the same call serves writing and reading.
u32 Scramble32(u32 v) { return v ^ (0x01010101u * fmtkey::kScenario); }

}  // namespace

// ---- binding and seeking ----

void CParamAccess3::Reset() {
  stack_.clear();
  cursor_.Unbind();
  globals_ = locals_ = nullptr;
  globalCount_ = localCount_ = 0;
  boundary_ = kUnbound;
}

// The arrays are borrowed and must outlive the binding. A null array gets count 0, so that every
// id aimed at it fails the range check. Existing frames are dropped, but the cursor keeps its
// place.
void CParamAccess3::BindVariables(i32* globals, u32 globalCount, u32 boundary, i32* locals, u32 localCount) {
  stack_.clear();
  globals_ = globals;
  globalCount_ = globals ? globalCount : 0;
  boundary_ = boundary;
  locals_ = locals;
  localCount_ = locals ? localCount : 0;
}

void CParamAccess3::BindFile(const CCdReader3Factor* file) { cursor_.Bind(file); }

void CParamAccess3::Seek(u32 offset) { cursor_.SeekRecord(offset); }

bool CParamAccess3::SeekIn(const CdLabel* table, u32 count, const char16_t* label) {
  const i32 at = CCdReader3Factor::FindLabel(table, count, label);
  // A missing label leaves the cursor where it was.
  if (at < 0) return false;
  cursor_.SeekRecord(static_cast<u32>(at));
  return true;
}

bool CParamAccess3::SeekLabel(const char16_t* label) { return SeekJumpLabel(label); }

bool CParamAccess3::SeekJumpLabel(const char16_t* label) {
  const CCdReader3Factor* f = cursor_.File();
  return f && SeekIn(f->TableA(), f->CountA(), label);
}

bool CParamAccess3::SeekCallLabel(const char16_t* label) {
  const CCdReader3Factor* f = cursor_.File();
  return f && SeekIn(f->TableB(), f->CountB(), label);
}

bool CParamAccess3::SeekReturnLabel(const char16_t* label) {
  const CCdReader3Factor* f = cursor_.File();
  return f && SeekIn(f->TableC(), f->CountC(), label);
}

HRESULT GetCurrentParamCount(const CParamAccess3* access, u32* count) {
  if (!access || !count) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *count = access->Cursor().Word1();
  return hr::Ok;
}

// ---- fetching ----

HRESULT CParamAccess3::ParamSetup(std::unique_ptr<SParamStackFactor>* out, u32 n) {
  // Cleared here and filled after the last record, so every failure leaves the caller with null.
  // The cursor is not put back.
  out->reset();
  auto array = std::unique_ptr<SParamStackFactor>(new (std::nothrow) SParamStackFactor);
  if (!array) {
    TraceLog(LW_HERE, kTraceError, u"第 %d 引数 : long __thiscall CParamAccess3::ParamSetup(struct SParamStackFactor **,int)", 0);
    return hr::OutOfMemory;
  }
  if (n > 0) array->cells.resize(n);
  for (u32 k = 0; k < n; ++k) {
    // The records of one command never wrap to the start of the section.
    if (cursor_.NextRecord() != 0) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return kHrBrokenData;
    }
    SParamCell& cell = array->cells[k];
    const u16 type = cursor_.Word0();
    const u32 value = cursor_.Value();
    switch (type) {
      case scnparam::Raw:
        cell.kind = paramkind::Raw;
        cell.address = cursor_.AuxAddress();
        break;
      case scnparam::PoolAddress:
        // The seek is the range check for the address taken below, and it also moves the pool
        // position that a following string may continue from.
        if (!cursor_.SeekPool(value)) {
          TraceLog(LW_HERE, kTraceError, u"error");
          return kHrBrokenData;
        }
        cell.kind = paramkind::Pool;
        cell.address = cursor_.File()->StartE() + value;
        break;
      case scnparam::Integer:
      case scnparam::RefInteger:
        cell.kind = type == scnparam::Integer ? paramkind::Integer : paramkind::RefInteger;
        cell.value = static_cast<i32>(value);
        break;
      case scnparam::String:
        cell.kind = paramkind::String;
        // With kScenarioPoolContinue there is no seek and the text is read from where the pool
        // position already stands, so the records must be handled in file order. Word1 is the
        // length.
        if ((value != kScenarioPoolContinue && !cursor_.SeekPool(value)) || !cursor_.ReadString(&cell.text, cursor_.Word1())) {
          TraceLog(LW_HERE, kTraceError, u"error");
          return kHrBrokenData;
        }
        break;
      case scnparam::Variable:
        cell.kind = paramkind::Variable;
        // The id sits in the second word, not in the value field. Its range is checked in
        // VariableAddress when the cell is used.
        cell.value = cursor_.Word1();
        break;
      case scnparam::Argument:
        cell.kind = paramkind::Argument;
        cell.value = static_cast<i32>(value);
        break;
      case scnparam::StringArgument: {
        // Only a string cell of the current frame is copied; anything else
        // (or no frame at all) gives an empty string.
        cell.kind = paramkind::String;
        // One look at the top frame is enough: a string argument passed down through several calls
        // was already turned into a String cell with its own text when each frame was fetched.
        const SParamCell* from = FrameCell(0, static_cast<i32>(value));
        if (from && from->kind == paramkind::String) cell.text = from->text;
        break;
      }
      default:
        cell.kind = paramkind::None;
        break;
    }
  }
  *out = std::move(array);
  return hr::Ok;
}

// Gives null for a negative index, an index at or past the frame's count, and a depth below the
// last frame.
const SParamCell* CParamAccess3::FrameCell(u32 depth, i32 index) const {
  if (index < 0) return nullptr;
  auto it = stack_.begin();
  for (u32 d = 0; d < depth && it != stack_.end(); ++d) ++it;
  if (it == stack_.end() || static_cast<u32>(index) >= (*it)->Count()) return nullptr;
  return &(*it)->cells[index];
}

// Ids below the boundary are global and the rest are local, counted from the boundary. With
// boundary 100, id 103 is locals_[3] and needs at least four locals. The subtraction cannot wrap,
// because the first branch has taken every smaller id.
i32* CParamAccess3::VariableAddress(u32 id) const {
  if (id < boundary_) {
    if (id < globalCount_) return globals_ + id;
  } else if (id - boundary_ < localCount_) {
    return locals_ + (id - boundary_);
  }
  TraceLog(LW_HERE, kTraceError, u"シナリオ変数 ix=%u は存在していません。（インデックスが範囲外です）", id);
  return nullptr;
}

// For example, element 7 of 10 globals gives 3: elements 7, 8 and 9.
u32 CParamAccess3::RoomFrom(const i32* value) const {
  if (globals_ && value >= globals_ && value < globals_ + globalCount_) return static_cast<u32>(globals_ + globalCount_ - value);
  if (locals_ && value >= locals_ && value < locals_ + localCount_) return static_cast<u32>(locals_ + localCount_ - value);
  return 1;
}

i32* CParamAccess3::ResolveReference(u32 depth, const SParamCell* cell) const {
  // Each argument step moves one frame down, so the walk ends with the stack.
  while (cell) {
    switch (cell->kind) {
      case paramkind::Variable:
        return VariableAddress(static_cast<u32>(cell->value));
      case paramkind::RefInteger:
        // Points into the cell itself, so a write changes the caller's parameter and the address
        // is good only while the array holding that cell exists. A plain Integer falls to the
        // default and cannot be written.
        return const_cast<i32*>(&cell->value);
      case paramkind::Argument:
        cell = FrameCell(depth, cell->value);
        ++depth;
        break;
      default:
        return nullptr;
    }
  }
  return nullptr;
}

// Takes the same walk as ResolveReference, but accepts plain integers too. If parameter 0 is
// argument 2, the top frame's cell 2 is argument 0, and cell 0 of the frame below is Integer 7,
// the result is 7.
i32 CParamAccess3::GetParamValue(u32 i, const SParamStackFactor* array) const {
  if (!array || i >= array->Count()) return 0;
  const SParamCell* cell = &array->cells[i];
  u32 depth = 0;
  while (cell) {
    switch (cell->kind) {
      case paramkind::Integer:
      case paramkind::RefInteger:
        return cell->value;
      case paramkind::Variable: {
        const i32* v = VariableAddress(static_cast<u32>(cell->value));
        return v ? *v : 0;
      }
      case paramkind::Argument:
        cell = FrameCell(depth, cell->value);
        // Raised after the lookup: an argument found in the frame at this depth refers to the
        // frame of the call outside it.
        ++depth;
        break;
      default:
        return 0;
    }
  }
  return 0;
}

// The pointer leads into the cell's own text and ends with the array, for instance at the next
// Fetch.
const char* CParamAccess3::GetParamString(u32 i, const SParamStackFactor* array) const {
  if (!array || i >= array->Count() || array->cells[i].kind != paramkind::String) return "";
  return array->cells[i].text.c_str();
}

HRESULT CParamCtrl3::Fetch(u32 n) {
  // The old parameters go even if the new fetch fails; Count is then 0.
  array_.reset();
  return access_->ParamSetup(&array_, n);
}

std::u16string CParamCtrl3::WideString(u32 i) const {
  std::u16string w = plat::Cp932ToUtf16(String(i));
  if (w.size() > 1024) w.resize(1024);
  return w;
}

// ---- call frames ----

HRESULT CParamAccess3::PushParamFrame() {
  std::unique_ptr<SParamStackFactor> frame;
  // Fetched before the push, so that string arguments are taken from the caller's frame, which is
  // still at the top. A failure leaves the stack as it was.
  HRESULT h = ParamSetup(&frame, cursor_.Word1());
  if (Failed(h)) return h;
  stack_.push_front(std::move(frame));
  return hr::Ok;
}

void CParamAccess3::PopParamFrame() {
  if (!stack_.empty()) stack_.pop_front();
}

void CParamAccess3::ClearCallStack(ParamStack* stack) {
  if (stack) stack->clear();
}

HRESULT CParamAccess3::CopyCallStack(ParamStack* destination, const ParamStack* source) {
  if (!destination || !source) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  return CopyParamStack(destination, *source);
}

HRESULT CParamAccess3::CopyParamStack(ParamStack* destination, const ParamStack& source) {
  // The copies are gathered aside and spliced in front of whatever the destination already holds,
  // in source order. To get just the copy, pass an empty destination. Running out of memory for a
  // frame empties it.
  ParamStack copies;
  for (const auto& frame : source) {
    auto copy = std::unique_ptr<SParamStackFactor>(new (std::nothrow) SParamStackFactor(*frame));
    if (!copy) {
      destination->clear();
      TraceLog(LW_HERE, kTraceError, u"第 %d 引数 : void __cdecl CParamAccess3::CopyParamStack(class std::list<struct SParamStackFactor *,class std::allocator<struct SParamStackFactor *> > &,const class std::list<struct SParamStackFactor *,class std::allocator<struct SParamStackFactor *> > &)", 0);
      return hr::OutOfMemory;
    }
    copies.push_back(std::move(copy));
  }
  destination->splice(destination->begin(), copies);
  return hr::Ok;
}

// ---- the saved form ----
// Every value and string byte is scrambled with the scenario key; the CRC
// trailer covers the bytes as stored and is itself plain.

HRESULT CParamAccess3::WriteCallStack(plat::FileHandle file, const ParamStack* stack) {
  if (!stack) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The layout is a frame count, then per frame a cell count and its cells, each a kind word
  // followed by a value, or by a length and bytes. One frame with the single Integer 5 becomes the
  // words 1, 1, 3, 5 and the trailer, 18 bytes in all.
  std::vector<u8> out;
  auto put = [&out](u32 v) {
    v = Scramble32(v);
    // Low byte first on any host, matching how Read puts the word together.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<u8>(v >> (8 * k)));
  };
  put(static_cast<u32>(stack->size()));
  for (const auto& frame : *stack) {
    put(frame->Count());
    for (const SParamCell& cell : frame->cells) {
      switch (cell.kind) {
        case paramkind::Integer:
        case paramkind::Variable:
        case paramkind::Argument:
        case paramkind::RefInteger:
          put(cell.kind);
          put(static_cast<u32>(cell.value));
          break;
        case paramkind::String:
          put(cell.kind);
          put(static_cast<u32>(cell.text.size()));
          for (char ch : cell.text) out.push_back(static_cast<u8>(ch) ^ fmtkey::kScenario);
          break;
        default:
          // The kind alone: an address into a loaded file means nothing after
          // a load, and reading one back gives the integer 0.
          put(cell.kind);
          break;
      }
    }
  }
  u16 crc = 0;
  for (size_t at = 0; at < out.size(); at += 1024) {
    const u32 n = static_cast<u32>(std::min<size_t>(1024, out.size() - at));
    if (!WriteFileCrc16(file, out.data() + at, n, &crc)) return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  }
  if (!WriteCrc16Trailer(file, crc)) return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CParamAccess3::Read(plat::FileHandle file, ParamStack* stack) {
  if (!stack) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  u16 crc = 0;
  auto get = [&](u32* v) {
    u8 b[4];
    if (!ReadFileCrc16(file, b, 4, &crc)) return false;
    *v = Scramble32(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24));
    return true;
  };
  auto readFailed = [] { return TraceLogHr(plat::HResultFromLastError(), LW_HERE, kTraceError, u"error"); };
  u32 frames = 0;
  if (!get(&frames)) return readFailed();
  // Frames are stored top first and appended in that order, after anything already on the stack.
  // They are added before the trailer is checked, so on failure the caller must discard what was
  // read.
  for (u32 f = 0; f < frames; ++f) {
    u32 cells = 0;
    if (!get(&cells)) return readFailed();
    auto frame = std::make_unique<SParamStackFactor>();
    // Cells are added as they are read, so a huge count ends at the file's end.
    for (u32 c = 0; c < cells; ++c) {
      SParamCell cell;
      if (!get(&cell.kind)) return readFailed();
      // No writer stores a kind it does not know.
      if (cell.kind > paramkind::RefInteger) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
      u32 v = 0;
      // Kinds 3 to 7 carry one more word, which for String is the byte length. Kinds 0 to 2 stand
      // alone, as WriteCallStack stores them.
      if (cell.kind >= paramkind::Integer && cell.kind <= paramkind::RefInteger) {
        if (!get(&v)) return readFailed();
      }
      if (cell.kind == paramkind::String) {
        // Checked before the resize, so a damaged length cannot ask for more than 65535 bytes.
        if (v > kSavedStringMax) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
        cell.text.resize(v);
        if (v > 0 && !ReadFileCrc16(file, cell.text.data(), v, &crc)) return readFailed();
        // Unscrambled after the read, because the CRC has to run over the bytes as stored.
        for (char& ch : cell.text) ch = static_cast<char>(static_cast<u8>(ch) ^ fmtkey::kScenario);
      } else if (cell.kind == paramkind::Raw || cell.kind == paramkind::Pool) {
        cell.kind = paramkind::Integer;  // an address cannot come back
      } else {
        cell.value = static_cast<i32>(v);
      }
      frame->cells.push_back(std::move(cell));
    }
    stack->push_back(std::move(frame));
  }
  u8 trailer[2];
  // The trailer goes through the CRC as well, which brings an intact file to 0.
  if (!ReadFileCrc16(file, trailer, 2, &crc)) return readFailed();
  if (crc != 0) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}
