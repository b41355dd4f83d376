#pragma once
// The face window's saved state: not the faces themselves but the face
// commands that built them, in order, replayed when a message is shown or a
// game restored. Written as the block "FAMs": magic and count under one CRC,
// then the 24-byte commands under a second CRC (each CRC stored high byte
// first). After a failed read the list is always empty.
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace AdvFaceWindow {

// 24 bytes, the same in memory and in the file. a1..a4 by kind: see the
// face script commands (floats are stored as their single-precision bits).
struct FaceCommand {
  u32 kind = 0;  // 0 create, 1 wait, 2 type wait, 3 position, 4 scale, 5 angle, 6 opacity, 7 vibration
  i32 a0 = 0;    // face id
  u32 a1 = 0, a2 = 0, a3 = 0, a4 = 0;
};
static_assert(sizeof(FaceCommand) == 24);

class CFaceSaveData {
 public:
  CFaceSaveData() = default;
  virtual ~CFaceSaveData() = default;

  void Clear();
  HRESULT Add(const FaceCommand* command);
  HRESULT Assign(const CFaceSaveData* other);
  // Walk: the first, then each following command; null at the end.
  const FaceCommand* First();
  const FaceCommand* Next();
  HRESULT Write(plat::FileHandle file) const;
  HRESULT Read(plat::FileHandle file);

  u32 Count() const { return static_cast<u32>(commands_.size()); }
  const std::vector<FaceCommand>& Commands() const { return commands_; }

 private:
  std::vector<FaceCommand> commands_;
  size_t cursor_ = 0;
};

}  // namespace AdvFaceWindow
