/*
 * Loads a script file with named entry points and moves the command cursor to a label on request.
 * Load and LoadChecked share LoadHandle and differ only in whether the sections carry CRC
 * trailers. LoadFromMemory empties the reader first and fills the members once all checks have
 * passed, so a refused file leaves no labels or commands behind. JumpToLabel then searches the
 * label table and sets the cursor that Next reads from.
 */
#include "Common/ScenarioControl/cdreader/CdReader2.h"

#include <cstring>
#include <new>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"

void CCdReader2::Reset() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  labels_.clear();
  area_.Unbind();
  // A separate flag is needed because a file with neither commands nor pool loads successfully
  // with an empty buffer.
  loaded_ = false;
}

HRESULT CCdReader2::LoadOther(u32) {
  Reset();
  return hr::NotImpl;
}

HRESULT CCdReader2::Load(plat::FileHandle file, u32 size) { return LoadHandle(file, size, false); }

HRESULT CCdReader2::LoadChecked(plat::FileHandle file, u32 size) {
  HRESULT h = LoadHandle(file, size, true);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CCdReader2::LoadHandle(plat::FileHandle file, u32 size, bool checked) {
  Reset();
  std::vector<u8> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  }
  u32 done = 0;
  if (size != 0 && (!plat::ReadFile(file, bytes.data(), size, &done) || done != size)) {
    HRESULT h = plat::HResultFromLastError();
    return TraceLogHr(Failed(h) ? h : hr::HandleEof, LW_HERE, kTraceError, u"error");
  }
  return LoadFromMemory(bytes.data(), size, checked);
}

HRESULT CCdReader2::LoadFromMemory(const u8* data, u32 size, bool checked) {
  Reset();
  if (size < kCd2HeaderSize) return TraceLogHr(hr::HandleEof, LW_HERE, kTraceError, u"error : no header");
  const u32 h0 = CdGetU32(data), count = CdGetU32(data + 4), h2 = CdGetU32(data + 8), h3 = CdGetU32(data + 12);
  const u32 trailer = checked ? 2 : 0;
  // In the checked form, sizes 20, 16 and 0 need 16 + 36 + 4 = 56 bytes; the empty pool adds no
  // trailer.
  const u64 need = kCd2HeaderSize + static_cast<u64>(h0) + h2 + h3 + (h0 ? trailer : 0) + (h2 ? trailer : 0) +
                   (h3 ? trailer : 0);
  if (need > size) return TraceLogHr(hr::HandleEof, LW_HERE, kTraceError, u"error : sections pass the end of the file");
  // Each label takes at least 8 bytes, so this bounds the count by the real table size before the
  // vector is allocated.
  if (static_cast<u64>(count) * 8 > h0 || h2 % kCdRecordSize != 0)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : %u labels in %u bytes, commands %u", count, h0, h2);
  u32 at = kCd2HeaderSize;
  const u32 labelAt = at;
  HRESULT h = ReadCdSection(data, size, &at, h0, checked);
  const u32 commandAt = at;
  // After a failure the later sections are skipped, and the offsets noted for them are not used.
  if (Succeeded(h)) h = ReadCdSection(data, size, &at, h2, checked);
  const u32 poolAt = at;
  if (Succeeded(h)) h = ReadCdSection(data, size, &at, h3, checked);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  std::vector<Cd2Label> labels(count);
  u32 p = labelAt;
  const u32 labelEnd = labelAt + h0;
  for (u32 i = 0; i < count; ++i) {
    // The count check alone is not enough, since names take room too: with two labels in 20 bytes,
    // a first name of 10 bytes ends at 18 and leaves 2 for the second record. As p never passes
    // labelEnd, the subtraction cannot wrap.
    if (labelEnd - p < 8) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : label %u passes its area", i);
    labels[i].offset = CdGetU32(data + p);
    const u32 length = CdGetU32(data + p + 4);
    p += 8;
    if (length > labelEnd - p) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : label %u passes its area", i);
    if (labels[i].offset % kCdRecordSize != 0 || labels[i].offset >= h2)
      return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error : label %u outside the commands", i);
    labels[i].name.assign(reinterpret_cast<const char*>(data + p), length);
    p += length;
  }
  buffer_.assign(data + commandAt, data + commandAt + h2);
  buffer_.insert(buffer_.end(), data + poolAt, data + poolAt + h3);
  labels_ = std::move(labels);
  // Bound only after both sections are in the buffer, because the area keeps raw pointers into it.
  area_.Bind(buffer_.data(), h2, buffer_.data() + h2, h3);
  loaded_ = true;
  return hr::Ok;
}

int CCdReader2::FindLabel(const std::vector<Cd2Label>& labels, const std::string& name) {
  int lo = 0, hi = static_cast<int>(labels.size()) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const std::string& l = labels[static_cast<size_t>(mid)].name;
    const size_t n = l.size() < name.size() ? l.size() : name.size();
    int c = n ? std::memcmp(l.data(), name.data(), n) : 0;
    // Equal up to the shorter length, so the length decides: \"ab\" sorts before \"abc\". The
    // table must be sorted in this same byte order or the halving goes the wrong way. Among equal
    // names the one hit first is returned, not necessarily the first in the table.
    if (c == 0) c = l.size() < name.size() ? -1 : (l.size() > name.size() ? 1 : 0);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

bool CCdReader2::JumpToLabel(const char16_t* name) {
  if (name == nullptr) return false;
  // Labels are stored in code page 932, so the name is converted before its bytes are compared.
  const int i = FindLabel(labels_, plat::Utf16ToCp932(name));
  if (i < 0) return false;
  // Only the cursor moves; CurrentOpcode keeps its old value until Next is called. The offset was
  // checked against the commands while loading.
  return area_.SetCursor(labels_[static_cast<size_t>(i)].offset);
}
