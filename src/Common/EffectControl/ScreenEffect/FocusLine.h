#pragma once
// Focus lines: manga-style speed lines that start just off the screen's edge
// and point at a focus centre, each growing during the first half of its
// life and fading during the second, with an optional zoom blur of the
// whole screen around the focus centre that can blink.
//
// CFocusLine keeps the lines and draws them in one call from a vertex array
// allocated once for its capacity; the task around it is in
// FocusLineTask.h.
#include <list>
#include <memory>

#include "Common/DirectGraphics/DrawSprite.h"
#include "platform/base/Types.h"

// The focus lines' parameter block as the adventure part keeps and saves it.
struct FocusLineParams {
  u32 flags;          // kFocusLineBlur | kFocusLineBlink
  i32 centerX;        // the focus point in pixels
  i32 centerY;
  u32 spawnInterval;  // ms, 1..1000
  u32 linesPerSpawn;  // 1..100
  u32 life;           // ms of one line, 1..1000
  float lengthMin;    // fractions of the way from a line's outer point to the centre
  float lengthMax;
  i32 widthMin;       // pixels
  i32 widthMax;
  u8 alpha;           // the lines' maximum opacity
  u8 reserved0[3];
  u32 color;          // 0x00BBGGRR
  u8 blurStrength;    // opacity scale of the zoom blur
  u8 reserved1[3];
};
static_assert(sizeof(FocusLineParams) == 52);

constexpr u32 kFocusLineBlur = 0x1;   // zoom blur of the screen around the focus point
constexpr u32 kFocusLineBlink = 0x2;  // the blur's scale step alternates

constexpr u32 kFocusLinePresetCount = 12;
extern const FocusLineParams FocusLinePresetTable[kFocusLinePresetCount];

// Copies preset `row` with the centre (the screen's middle for null), the
// colour, and the blur flag; blink is set only together with blur.
HRESULT SetFocusLinePreset(FocusLineParams* out, u32 row, const Point* center, u32 color, bool blur, bool blink);

// Non-negative pseudo-random integers; the program's generator by default.
using FocusLineRandom = u32 (*)();

// One visible line.
struct FocusLineRecord {
  float length;  // fraction f of the way to the centre
  float width;   // pixels
  float angle;   // radians
  float outerX, outerY;        // O
  float tipX, tipY;            // D: from O toward the centre
  float sideX, sideY;          // S
  float negSideX, negSideY;    // -S
  u32 elapsed;                 // ms
  u8 red, green, blue;
  float progress;              // 0 <= t < 1
  bool finished;
};

// The opacity of copy i (1..6) of the zoom blur at strength S.
u32 FocusLineBlurOpacity(u32 i, u32 strength);

// The six vertices of a line at its progress, with the maximum opacity A.
void BuildFocusLineVertices(const FocusLineRecord& line, u8 alpha, RectVertex* out);

class CFocusLine {
 public:
  static constexpr u32 kMaxCapacity = 4000;
  static constexpr u32 kMaxInterval = 1000;
  static constexpr u32 kMaxLinesPerSpawn = 100;
  static constexpr u32 kMaxLife = 1000;
  static constexpr u32 kBlinkMs = 30;
  static constexpr u32 kBlurSprites = 10;

  CFocusLine();
  virtual ~CFocusLine();
  CFocusLine(const CFocusLine&) = delete;
  CFocusLine& operator=(const CFocusLine&) = delete;

  // ---- settings (E_INVALIDARG with "error" for values out of range; nothing changes) ----
  HRESULT SetSpawning(bool on);
  HRESULT SetFlags(u32 flags);
  HRESULT SetSpawnInterval(u32 ms);
  HRESULT SetLinesPerSpawn(u32 n);
  HRESULT SetLife(u32 ms);
  // Stored in thousandths: min x 1000 and (max - min) x 1000, truncated.
  HRESULT SetLengthRange(float min, float max);
  HRESULT SetWidthRange(i32 min, i32 max);
  HRESULT SetBlendMode(u32 mode);
  HRESULT SetAlpha(u8 alpha);
  HRESULT SetColor(u32 color);
  // Null: the whole screen. Left must lie below right and top below bottom.
  HRESULT SetArea(const Rect* area);
  HRESULT SetCenter(const Point* center);
  HRESULT SetCenter(i32 x, i32 y);
  HRESULT SetBlurStrength(u8 strength);
  HRESULT SetCapacity(u32 n);
  void ReleaseVertices();
  void SetRandom(FocusLineRandom random) { random_ = random; }

  // ---- per frame ----
  // Ages, removes and spawns lines and runs the blink.
  HRESULT Update(u32 elapsedMs);
  // One new line; S_FALSE when the list is full or the line would have no
  // length (such a line has no direction to draw in).
  HRESULT SpawnLine();
  // Draws blur and lines inside the caller's scene.
  HRESULT Draw();

  // ---- state ----
  u32 GetFlags() const { return flags_; }
  u32 GetCapacity() const { return capacity_; }
  u32 GetLineCount() const { return static_cast<u32>(lines_.size()); }
  const std::list<FocusLineRecord>& Lines() const { return lines_; }
  bool IsSpawning() const { return spawning_; }
  u32 GetSpawnTimer() const { return spawnTimer_; }
  float GetBlurStep() const { return blurStep_; }
  bool GetBlinkState() const { return blinkOn_; }
  u32 GetBlurStrength() const { return blurStrength_; }
  u8 GetAlpha() const { return alpha_; }
  u32 GetLife() const { return life_; }
  float GetCenterX() const { return centerX_; }
  float GetCenterY() const { return centerY_; }

 private:
  // Outer point, tip and sides of a line from its length, width and angle;
  // false (and no sides) when the tip vector has no length.
  bool ComputeLineGeometry(FocusLineRecord* line) const;
  HRESULT DrawRadialBlur();
  HRESULT DrawLines();
  u32 NextRandom() const;

  u32 flags_ = 0;
  float areaLeft_ = 0, areaTop_ = 0, areaRight_ = 0, areaBottom_ = 0;
  float centerX_ = 0, centerY_ = 0;
  u32 spawnInterval_ = 0;
  u32 linesPerSpawn_ = 0;
  u32 capacity_ = 0;
  u32 blendMode_ = 0;  // kept for callers; the lines always draw with normal blending
  u8 alpha_ = 255;
  u8 red_ = 255, green_ = 255, blue_ = 255;
  i32 lengthMin_ = 0, lengthRange_ = 1;  // thousandths
  i32 widthMin_ = 0, widthRange_ = 1;
  u32 life_ = 1;
  u32 blurStrength_ = 0;
  float blurStep_ = 1.0f;
  u32 blinkTimer_ = 0;
  bool blinkOn_ = false;
  std::list<FocusLineRecord> lines_;
  bool geometryDirty_ = true;
  bool spawning_ = true;
  std::unique_ptr<RectVertex[]> vertices_;
  CGsSprite blur_;
  u32 spawnTimer_ = 0;
  FocusLineRandom random_ = nullptr;
};
