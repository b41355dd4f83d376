#pragma once
// The screen plane: one textured quad drawn in clip space with two sets of
// texture coordinates, so that a pixel program can combine two textures (a
// picture and a rule image) on one quad. The 1280x720 screen is mapped onto
// x and y from -1 to 1 with y upwards; the caller restores the device's
// default states (identity transforms) just before drawing. The plane binds
// no texture itself: the caller (or the effect) does.
//
// Beside the quad the unit has an outline and a triangle form and a sine
// table in tenths of a degree.
#include "platform/base/Types.h"
#include "platform/gfx/Device.h"

class CVTexture;

// One corner of the plane: position, colour (ARGB) and two coordinate sets.
struct MMPlaneVertex {
  float x, y, z;
  u32 diffuse;
  float u0, v0, u1, v1;
};
static_assert(sizeof(MMPlaneVertex) == 32);
constexpr u32 kMMPlaneFvf = 0x242;  // XYZ | DIFFUSE | TEX2

class CMMPlane {
 public:
  CMMPlane();

  // Stores the device and sets Gouraud shading, no culling, no fog, depth
  // test (less-or-equal) and writes on, stage 0 = texture x diffuse, and the
  // normal blend.
  void BindDevice(plat::gfx::Device* device);
  void Reset() { device_ = nullptr; }
  plat::gfx::Device* Device() const { return device_; }

  // Blend presets; 0, also when no device is bound (nothing is set then).
  HRESULT SetBlendNormal();
  HRESULT SetBlendAdd();
  HRESULT SetBlendMultiply();

  // Corner colours (ARGB): whole or per corner, colour or alpha alone.
  void SetColor(u32 argb);
  void SetRgb(u32 rgb);
  void SetAlpha(u32 alpha);
  void SetVertexColor(u32 corner, u32 argb);
  void SetVertexRgb(u32 corner, u32 rgb);
  void SetVertexAlpha(u32 corner, u32 alpha);
  u32 GetColor() const { return colors_[0]; }
  u32 GetRgb() const { return colors_[0] & 0xFFFFFFu; }
  u32 GetAlpha() const { return colors_[0] >> 24; }
  void SetDepth(float z) { depth_ = z; }
  float GetDepth() const { return depth_; }
  // One-shot offset in pixels read by the next position build.
  void SetPivot(i32 x, i32 y) {
    pivotX_ = x;
    pivotY_ = y;
  }

  // The quad at (x, y) of rect0's size (the whole first texture without a
  // rectangle), scaled (a negative scale mirrors) and turned by whole degrees.
  HRESULT Draw(i32 x, i32 y, const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1,
               const Rect* rect1, float scaleX, float scaleY, i32 angle);
  // The same about the quad's centre.
  HRESULT DrawCentered(i32 x, i32 y, const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1,
                       const Rect* rect1, float scaleX, float scaleY, i32 angle);
  // At a destination rectangle's corner with its size.
  HRESULT DrawInRect(const Rect* dest, const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1,
                     const Rect* rect1, float scaleX, float scaleY, i32 angle);
  HRESULT DrawInRectCentered(const Rect* dest, const CVTexture* texture0, const Rect* rect0,
                             const CVTexture* texture1, const Rect* rect1, float scaleX, float scaleY, i32 angle);
  // The quad's outline as four lines, untextured.
  HRESULT DrawOutline(i32 x, i32 y, const Rect* rect, float scaleX, float scaleY, i32 angle);
  HRESULT DrawOutlineCentered(i32 x, i32 y, const Rect* rect, float scaleX, float scaleY, i32 angle);
  // An untextured triangle with its apex at the top middle, coloured with
  // corner colours 0..2.
  HRESULT DrawTriangle(i32 x, i32 y, i32 width, i32 height, float scaleX, float scaleY, i32 angle);
  HRESULT DrawTriangleCentered(i32 x, i32 y, i32 width, i32 height, float scaleX, float scaleY, i32 angle);

  // The parts of a draw: corner positions (reads and clears the pivot) and
  // texture coordinates; the explicit forms set one set from values when
  // `apply` is nonzero.
  void BuildPositions(i32 x, i32 y, float width, float height, float scaleX, float scaleY, i32 angle);
  void BuildTexCoords(const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1, const Rect* rect1);
  void SetTexCoords(int apply, float u0, float v0, float u1, float v1);
  void SetTexCoords2(int apply, float u0, float v0, float u1, float v1);
  const MMPlaneVertex* Vertices() const { return vertices_; }

 private:
  HRESULT SetBlend(u32 source, u32 dest, u32 alphaRef);
  HRESULT DrawList(plat::gfx::PrimitiveType type, u32 vertices, u32 primitives, const u16* indices);

  plat::gfx::Device* device_ = nullptr;
  float depth_ = 0.0f;
  u32 colors_[4];
  i32 pivotX_ = 0, pivotY_ = 0;
  MMPlaneVertex vertices_[4] = {};
};

// Sine of whole degrees (any integer) and of tenths of a degree, from a
// table of 901 entries over 0..90 degrees.
double TableSin(i32 degrees);
double TableSinF(float degrees);
// Reductions into 0..359 and 0..3599.
i32 NormalizeDegrees(i32 degrees);
i32 NormalizeDeciDegrees(i32 deciDegrees);
float DegreesToRadians(float degrees);
float RadiansToDegrees(float radians);
// Lower-cases A-Z of a string in place.
void AsciiToLowerW(char16_t* text);
