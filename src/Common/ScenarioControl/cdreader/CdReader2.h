#pragma once
// Older compiled-scenario file with a label table sorted by name:
//   header   {u32 label-area size h0; u32 label count N; u32 command size h2;
//             u32 pool size h3}
//   labels   h0 bytes: N records {u32 command offset; u32 L; L bytes of name}
//   commands h2 bytes of 8-byte records
//   pool     h3 bytes of parameters
// In the checked form each section is followed by a CRC-16 trailer (the
// header is not checked); the plain form has none. Counts, sizes and label
// records are checked against the file and their sections either way.
#include <string>
#include <vector>

#include "Common/ScenarioControl/cdreader/CdCommandArea.h"
#include "platform/posix/File.h"

constexpr u32 kCd2HeaderSize = 16;

struct Cd2Label {
  u32 offset = 0;    // into the command area
  std::string name;  // code page 932
};

class CCdReader2 {
 public:
  CCdReader2() = default;
  virtual ~CCdReader2() = default;
  CCdReader2(const CCdReader2&) = delete;
  CCdReader2& operator=(const CCdReader2&) = delete;

  // The plain form: `size` bytes from the handle's position.
  virtual HRESULT Load(plat::FileHandle file, u32 size);
  // The second load form: resets and answers E_NOTIMPL.
  virtual HRESULT LoadOther(u32 unused);
  virtual void Reset();
  // The checked form.
  HRESULT LoadChecked(plat::FileHandle file, u32 size);
  HRESULT LoadFromMemory(const u8* data, u32 size, bool checked);

  bool IsLoaded() const { return loaded_; }
  bool Next() { return area_.Next(); }
  HRESULT ReadWideText(char16_t* out, int n) { return area_.ReadWideText(out, n); }
  // Finds the label (binary search: bytes over the shorter length, then the
  // shorter name first) and puts the cursor on its command; false when the
  // table does not hold it.
  bool JumpToLabel(const char16_t* name);
  static int FindLabel(const std::vector<Cd2Label>& labels, const std::string& name);

  const std::vector<Cd2Label>& Labels() const { return labels_; }
  CdCommandArea& Area() { return area_; }
  const CdCommandArea& Area() const { return area_; }

 private:
  HRESULT LoadHandle(plat::FileHandle file, u32 size, bool checked);

  std::vector<u8> buffer_;
  std::vector<Cd2Label> labels_;
  CdCommandArea area_;
  bool loaded_ = false;
};
