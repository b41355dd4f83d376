#pragma once
// Renderers of skinned windows: one CWindowRender per window (message
// window, name plate, face window) draws the window's skin record as a stack
// of layers in the skin file's order, the first at the bottom. A variable
// layer is a nine-part frame that follows the window's size; a fixed layer is
// one picture cell placed at an anchor of the window. Layers take their
// textures from the window's video texture list, follow the player's
// message-window opacity and the window's fade alpha, and rebuild their
// geometry only when something changed. Main thread only.
#include <memory>
#include <vector>

#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/AdvWindowSkinInfo.h"
#include "Common/WindowControl/PolyWindow.h"

namespace AdvWindow {

// The opacity of a layer's opacity code: 0 the base (player) opacity, 1 the
// frame opacity, 2..257 code - 2, above that 255.
u8 SkinLayerOpacity(u32 code, u8 base, u8 frame);

class CWindowLayerRender {
 public:
  virtual ~CWindowLayerRender() = default;
  virtual u32 GetKind() const = 0;
  virtual HRESULT Draw(CGraphics* graphics, const Rect* viewport) = 0;
  virtual HRESULT Update(const Point* position, const Size* size, u8 base, u8 frame, u8 alpha) = 0;
  virtual HRESULT SetMask(CTexture* texture, const Rect* source) = 0;
};

class CWindowRender_VariableLayer : public CWindowLayerRender {
 public:
  HRESULT Setup(const SkinLayerRecord* record, CVTexture* texture);
  u32 GetKind() const override { return skinlayer::Variable; }
  HRESULT Draw(CGraphics* graphics, const Rect* viewport) override;
  HRESULT Update(const Point* position, const Size* size, u8 base, u8 frame, u8 alpha) override;
  HRESULT SetMask(CTexture* texture, const Rect* source) override;
  const CPolyWindow& Window() const { return window_; }

 private:
  CPolyWindow window_;
  SkinAlignRecord left_, top_, right_, bottom_;
  u32 opacity_ = 0, blend_ = 0;
  u8 alpha_ = 255;
};

class CWindowRender_FixedLayer : public CWindowLayerRender {
 public:
  HRESULT Setup(const SkinLayerRecord* record, CVTexture* texture);
  u32 GetKind() const override { return skinlayer::Fixed; }
  HRESULT Draw(CGraphics* graphics, const Rect* viewport) override;
  HRESULT Update(const Point* position, const Size* size, u8 base, u8 frame, u8 alpha) override;
  HRESULT SetMask(CTexture* texture, const Rect* source) override;
  Point Placed() const { return {x_, y_}; }
  u16 DrawAlpha() const { return alpha_; }

 private:
  SkinAlignRecord left_, top_;
  u32 opacity_ = 0, blend_ = 0;
  Point offsets_[skinlayer::kStateCount];
  CVTexture* texture_ = nullptr;
  Rect cell_;
  i32 x_ = 0, y_ = 0;
  u16 alpha_ = 0xFFFF;
  CTexture* mask_ = nullptr;
  Rect maskRect_;
  u8 maskAlpha_ = 255;
};

class CWindowRender {
 public:
  static constexpr u32 kMarkPosition = 1, kMarkSize = 2, kMarkAlpha = 4;

  CWindowRender() = default;
  virtual ~CWindowRender() = default;
  CWindowRender(const CWindowRender&) = delete;
  CWindowRender& operator=(const CWindowRender&) = delete;

  HRESULT SetSkin(const CWindowSkinInfo* skin, CSkinVTextureList* textures);
  HRESULT AddLayer(const SkinLayerRecord* record);
  HRESULT AddVariableLayer(const SkinLayerRecord* record);
  HRESULT AddFixedLayer(const SkinLayerRecord* record);
  void Clear() { layers_.clear(); }
  HRESULT SetPositionFrom(const Point* p);
  HRESULT SetPosition(i32 x, i32 y);
  HRESULT SetSizeFrom(const Size* s);
  HRESULT SetSize(i32 width, i32 height);
  HRESULT SetAlpha(u32 alpha);
  HRESULT SetMask(CTexture* texture, const Rect* source);
  HRESULT Update();
  HRESULT Draw(CGraphics* graphics, const Rect* viewport);

  u32 LayerCount() const { return static_cast<u32>(layers_.size()); }
  CWindowLayerRender* LayerAt(u32 i) const { return i < layers_.size() ? layers_[i].get() : nullptr; }
  u32 Marks() const { return marks_; }
  u32 Alpha() const { return alpha_; }

 private:
  std::vector<std::unique_ptr<CWindowLayerRender>> layers_;
  CSkinVTextureList* textures_ = nullptr;
  u32 marks_ = 0;
  Point position_;
  Size size_;
  i32 lastOpacity_ = -1;
  i32 frameOpacity_ = -1;
  u32 alpha_ = 256;
};

}  // namespace AdvWindow
