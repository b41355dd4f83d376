#pragma once
// The clears and draws of one frame kept for later (Device::BeginFrameRecord),
// and what is needed to tell whether the frame draws what the last one drew.
#include <vector>

#include "platform/gfx/Device.h"

namespace plat::gfx {

// Where a vertex of a flexible vertex format holds what the draws read.
struct VertexLayout {
  bool pretransformed = false;
  u32 diffuseOffset = 0;
  bool hasDiffuse = false;
  u32 texOffset = 0;
  u32 texCount = 0;
  u32 size = 0;
};
// False for a format without a position the device draws from.
bool DescribeFvf(u32 code, VertexLayout* out);

// The pixels of a copy of `sr` into `dr` (Device::StretchRect) that may read
// source pixels inside `changed` (empty when none do), and the source pixels
// that the destination pixels inside `part` read.
Rect CopyPixelsReading(const Rect& sr, const Rect& dr, const Rect& changed);
Rect CopySourceOf(const Rect& sr, const Rect& dr, const Rect& part);

struct RecordedCommand {
  enum class Kind : u8 { Clear, Triangles, Lines } kind = Kind::Clear;
  u32 state = 0;  // index into FrameRecord::states
  PrimitiveType type = PrimitiveType::TriangleList;
  u32 count = 0;
  u32 stride = 0;
  u32 vertexCount = 0;
  // Offsets into FrameRecord::bytes: the vertices, the indices (indexed
  // draws) or the rectangles (clears).
  size_t vertices = 0, indices = 0;
  bool indexed = false;
  u32 flags = 0;
  Argb color = 0;
  float z = 0;
  // Where in FrameRecord::bytes the command is described: its state and its
  // own values; and the pixels it may touch.
  size_t stateAt = 0, stateLength = 0, ownAt = 0, ownLength = 0;
  Rect area;
};

struct FrameRecord {
  std::vector<RecordedCommand> commands;
  std::vector<DeviceState> states;
  // Where each state is described in `bytes`.
  std::vector<std::pair<size_t, size_t>> stateBytes;
  // Every value that decides the frame's picture, in order: the targets,
  // each new state with the versions of its textures' pixels, each command
  // with its vertices, indices and rectangles. Replaying reads the
  // vertices, indices and rectangles from here too.
  std::vector<u8> bytes;
  // The same for the last frame drawn from a record.
  std::vector<u8> lastBytes;
  std::vector<RecordedCommand> lastCommands;
  // Room for the next frame's copy of its commands.
  std::vector<RecordedCommand> spareCommands;
  // While set, drawing and clearing stay inside `clip` (a frame that changed
  // in one place is drawn again there only).
  bool clipOn = false;
  Rect clip;
  // The places apart that a frame changed in (room kept from frame to frame).
  std::vector<Rect> places;
  // The picture inside `clip` as the commands before `from` leave it, kept
  // from a frame drawn again there: the next frame that changes in the same
  // place, at `from` or later, starts from it instead of drawing everything
  // under its change again (a lit button blinking over a still screen draws
  // only the button's own layers). Valid while the target holds the picture
  // of version `version`, which the frame that kept or used it left.
  struct Under {
    bool valid = false;
    const Surface* target = nullptr;
    Rect clip;
    size_t from = 0;
    u64 version = 0;
    std::vector<u8> pixels;
  } under;
  // The next replay starts at command `replayFrom` and keeps the picture
  // under the change before command `keepUnderAt` runs (both put back after).
  size_t replayFrom = 0;
  size_t keepUnderAt = ~size_t{0};
  bool lastValid = false;
  const Surface* lastTarget = nullptr;
  u64 lastTargetVersion = 0;
  // This frame: drawn at once from some point on (nothing can be left out).
  bool flushed = false;
  // The first command clears the whole target (and the depth surface when
  // any draw tests depth): the picture depends on nothing drawn before.
  bool startsClean = false;
  bool usesDepth = false;
  bool depthCleared = false;
  Ref<Surface> target, depth;
  // The copies out of the target taken while the frame was kept, one slot
  // for each copy in the order the frame takes them (a question's band shows
  // a half-size copy of the screen under it, taken each frame; a question
  // over a question takes two): the frame's bytes up to it, what went where,
  // and the destination's pixel versions once it was made. A later frame
  // that draws the same up to the same copy finds the destination holding it
  // already, and goes on being kept instead of being drawn at once from
  // there. With one slot the second copy took the first one's place, so
  // neither was ever held and every frame was drawn whole.
  static constexpr size_t kCopySlots = 4;
  struct Copy {
    bool valid = false;
    std::vector<u8> before;
    const Surface* src = nullptr;
    const Surface* dst = nullptr;
    Rect srcRect, dstRect;
    u32 filter = 0;
    u64 dstVersion = 0, dstTextureVersion = 0;
    // The commands up to the copy (their values are in `before`): a frame
    // that draws the same up to it but in one small place takes the copy
    // again in that place only (see `retaken`).
    std::vector<RecordedCommand> commands;
  } copies[kCopySlots];
  // This frame's copies taken again only where the screen under them
  // changed (the wait icon's cell under a question's band): the texture,
  // its pixel versions before and after, and the texels written. A later
  // draw whose only difference from the last frame is such a version
  // changed where it samples those texels, not all over.
  struct Retaken {
    const Texture* texture = nullptr;
    u64 from = 0, to = 0;
    Rect texels;
  };
  std::vector<Retaken> retaken;
  // Taking them drew the frame so far into the target inside `scratch`
  // (the copy's source there), while the rest held the last frame's
  // picture: the frame is drawn again there too. The target's version
  // before the first such drawing and after the last.
  bool scratchOn = false;
  Rect scratch;
  u64 scratchFrom = 0, scratchTo = 0;
  // The copies this frame took so far, and the slot of the one being taken.
  size_t copiesSeen = 0, copyTaking = kCopySlots;
  // The frame's values up to each asking of PictureAsWhenLastAsked, per
  // asker (the last few askers only).
  struct Asked {
    const void* asker = nullptr;
    std::vector<u8> before;
  };
  std::vector<Asked> asked;
  // The last texture asked whether all its texels (or those of a part of
  // its level 0) are opaque, at which version of its pixels, and the answer.
  const Texture* opaqueTexture = nullptr;
  u64 opaqueVersion = 0;
  Rect opaquePart;
  bool opaqueAnswer = false;
};

}  // namespace plat::gfx
