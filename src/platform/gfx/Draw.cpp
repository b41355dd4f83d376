// Drawing: vertex fetch, transformation, clipping and the pipeline snapshot
// handed to the rasteriser.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/DrawCache.h"
#include "platform/gfx/Raster.h"
#include "platform/gfx/fast/QuadPath.h"
#include "platform/gfx/FrameRecord.h"

namespace plat::gfx {

bool DescribeFvf(u32 code, VertexLayout* out) {
  VertexLayout l;
  const u32 pos = code & fvf::PositionMask;
  if (pos == fvf::XyzRhw) {
    l.pretransformed = true;
    l.size = 16;
  } else if (pos == fvf::Xyz) {
    l.size = 12;
  } else {
    return false;
  }
  if (code & fvf::Diffuse) {
    l.hasDiffuse = true;
    l.diffuseOffset = l.size;
    l.size += 4;
  }
  if (code & fvf::Specular) l.size += 4;
  l.texOffset = l.size;
  l.texCount = std::min<u32>((code & fvf::TexCountMask) >> fvf::TexCountShift, raster::kMaxTexCoords);
  l.size += 8 * ((code & fvf::TexCountMask) >> fvf::TexCountShift);
  *out = l;
  return true;
}

namespace {

using raster::RasterVertex;

float LoadFloat(const u8* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// Distance of a vertex to a clip plane; >= 0 is inside.
using PlaneFn = double (*)(const RasterVertex&);

RasterVertex Lerp(const RasterVertex& a, const RasterVertex& b, double t) {
  RasterVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.rhw = a.rhw + (b.rhw - a.rhw) * t;
  for (int c = 0; c < 4; ++c) r.color[c] = a.color[c] + (b.color[c] - a.color[c]) * t;
  for (u32 i = 0; i < raster::kMaxTexCoords; ++i) {
    r.u[i] = a.u[i] + (b.u[i] - a.u[i]) * t;
    r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
  }
  return r;
}

void ClipPolygon(std::vector<RasterVertex>& poly, PlaneFn plane) {
  if (poly.empty()) return;
  std::vector<RasterVertex> out;
  out.reserve(poly.size() + 2);
  for (size_t i = 0; i < poly.size(); ++i) {
    const RasterVertex& a = poly[i];
    const RasterVertex& b = poly[(i + 1) % poly.size()];
    const double da = plane(a), db = plane(b);
    if (da >= 0) out.push_back(a);
    if ((da >= 0) != (db >= 0)) out.push_back(Lerp(a, b, da / (da - db)));
  }
  poly.swap(out);
}

// Guard band: beyond it the fixed-point edge functions could overflow.
constexpr double kGuard = 65536.0;

// The clip-space planes of transformed geometry (w still in rhw): near, far,
// in front of the eye, and the guard band.
const PlaneFn kClipPlanes[] = {
    [](const RasterVertex& v) { return v.z; },
    [](const RasterVertex& v) { return v.rhw - v.z; },
    [](const RasterVertex& v) { return v.rhw - 1e-7; },
    [](const RasterVertex& v) { return kGuard / 640.0 * v.rhw - v.x; },
    [](const RasterVertex& v) { return kGuard / 640.0 * v.rhw + v.x; },
    [](const RasterVertex& v) { return kGuard / 360.0 * v.rhw - v.y; },
    [](const RasterVertex& v) { return kGuard / 360.0 * v.rhw + v.y; },
};

// Cuts a segment to the clip planes; false when nothing of it is left.
bool ClipSegment(RasterVertex& a, RasterVertex& b) {
  for (PlaneFn plane : kClipPlanes) {
    const double da = plane(a), db = plane(b);
    if (da < 0 && db < 0) return false;
    if (da < 0) a = Lerp(a, b, da / (da - db));
    else if (db < 0) b = Lerp(b, a, db / (db - da));
  }
  return true;
}

// How many vertices a draw of `count` primitives reads.
u32 VerticesUsed(PrimitiveType type, u32 count) {
  if (count == 0) return 0;
  switch (type) {
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return count + 2;
    case PrimitiveType::LineList: return count * 2;
    case PrimitiveType::LineStrip: return count + 1;
    default: return 0;
  }
}

}  // namespace

HRESULT Device::DrawPrimitiveUP(PrimitiveType type, u32 count, const void* vertices, u32 stride) {
  if (!vertices || stride == 0) return gerr::InvalidCall;
  if (inScene_ == false && loss_ == LossState::Operational) {
    // Drawing outside a scene is a caller error on the original platform.
    return gerr::InvalidCall;
  }
  if (loss_ != LossState::Operational) return hr::Ok;
  if (type == PrimitiveType::PointList) return hr::Ok;
  if (Records()) {
    // A pixel program's parameters change between draws: not kept.
    if (!pixelProgram_) return RecordDraw(type, count, VerticesUsed(type, count), vertices, stride, nullptr, 0);
    FlushFrameRecord();
  }
  if (type == PrimitiveType::LineList || type == PrimitiveType::LineStrip)
    return DrawLines(type, count, vertices, stride, nullptr);
  return DrawTriangles(type, count, vertices, stride, nullptr);
}

HRESULT Device::DrawIndexedPrimitiveUP(PrimitiveType type, u32, u32 vertexCount, u32 count, const u16* indices,
                                       const void* vertices, u32 stride) {
  if (!vertices || !indices || stride == 0) return gerr::InvalidCall;
  if (!inScene_ && loss_ == LossState::Operational) return gerr::InvalidCall;
  if (loss_ != LossState::Operational) return hr::Ok;
  // Indices must stay inside the vertex array.
  u32 n = 0;
  switch (type) {
    case PrimitiveType::TriangleList: n = count * 3; break;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: n = count + 2; break;
    case PrimitiveType::LineList: n = count * 2; break;
    case PrimitiveType::LineStrip: n = count + 1; break;
    default: return hr::Ok;
  }
  for (u32 i = 0; i < n; ++i)
    if (indices[i] >= vertexCount) return gerr::InvalidCall;
  if (Records()) {
    if (!pixelProgram_) return RecordDraw(type, count, n == 0 ? 0 : vertexCount, vertices, stride, indices, n);
    FlushFrameRecord();
  }
  if (type == PrimitiveType::LineList || type == PrimitiveType::LineStrip)
    return DrawLines(type, count, vertices, stride, indices);
  return DrawTriangles(type, count, vertices, stride, indices);
}

namespace {

RasterVertex Fetch(const DrawSetup& ds, const u8* p) {
  RasterVertex r;
  const VertexLayout& l = ds.layout;
  r.x = LoadFloat(p);
  r.y = LoadFloat(p + 4);
  r.z = LoadFloat(p + 8);
  r.rhw = l.pretransformed ? LoadFloat(p + 12) : 1.0;
  u32 c = 0xFFFFFFFFu;
  if (l.hasDiffuse) std::memcpy(&c, p + l.diffuseOffset, 4);
  r.color[0] = c & 0xFF;
  r.color[1] = (c >> 8) & 0xFF;
  r.color[2] = (c >> 16) & 0xFF;
  r.color[3] = c >> 24;
  for (u32 i = 0; i < l.texCount; ++i) {
    r.u[i] = LoadFloat(p + l.texOffset + 8 * i);
    r.v[i] = LoadFloat(p + l.texOffset + 8 * i + 4);
  }
  if (!l.pretransformed) {
    const xmath::Vec4 h = xmath::Transform({static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z), 1.0f}, ds.wvp);
    r.x = h.x;
    r.y = h.y;
    r.z = h.z;
    r.rhw = h.w;  // w, until the divide
    // No lights exist: a lit vertex keeps only its alpha.
    if (ds.lit) r.color[0] = r.color[1] = r.color[2] = 0;
  }
  return r;
}

// Whether two vertices hold the same bytes (a vertex is a few words long).
inline bool SameBytes(const u8* a, const u8* b, u32 size) {
  u32 i = 0;
  for (; i + 8 <= size; i += 8) {
    u64 x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  if (i + 4 <= size) {
    u32 x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    if (x != y) return false;
    i += 4;
  }
  for (; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Clips one triangle and appends the screen-space fan to `out`.
void ClipAndProject(const DrawSetup& ds, const RasterVertex tri[3], std::vector<RasterVertex>& poly) {
  poly.assign(tri, tri + 3);
  if (!ds.layout.pretransformed) {
    for (PlaneFn plane : kClipPlanes) ClipPolygon(poly, plane);
    for (RasterVertex& v : poly) {
      const double w = v.rhw;
      v.x = ds.vp.x + (v.x / w + 1.0) * ds.vp.width / 2.0;
      v.y = ds.vp.y + (1.0 - v.y / w) * ds.vp.height / 2.0;
      v.z = ds.vp.minZ + v.z / w * (ds.vp.maxZ - ds.vp.minZ);
      v.rhw = 1.0 / w;
    }
    return;
  }
  bool far = false;
  for (const RasterVertex& v : poly)
    if (std::fabs(v.x) > kGuard || std::fabs(v.y) > kGuard) far = true;
  if (!far) return;
  ClipPolygon(poly, [](const RasterVertex& v) { return kGuard - v.x; });
  ClipPolygon(poly, [](const RasterVertex& v) { return kGuard + v.x; });
  ClipPolygon(poly, [](const RasterVertex& v) { return kGuard - v.y; });
  ClipPolygon(poly, [](const RasterVertex& v) { return kGuard + v.y; });
}

}  // namespace

// The pipeline of the states; the target's and depth surface's pixels and
// the clip are the caller's to fill in at each draw.
static bool BuildSetup(const DeviceState& st, const Surface* target, const Surface* depth, DrawSetup* ds) {
  if (!DescribeFvf(st.fvf, &ds->layout)) return false;
  auto rs = [&](RS k) { return st.rs[static_cast<size_t>(k)]; };
  ds->lit = !ds->layout.pretransformed && rs(RS::Lighting) != 0;
  // Pre-transformed vertices skip the transforms.
  if (!ds->layout.pretransformed)
    ds->wvp = xmath::Multiply(xmath::Multiply(st.transforms[static_cast<size_t>(TS::World)],
                                              st.transforms[static_cast<size_t>(TS::View)]),
                              st.transforms[static_cast<size_t>(TS::Projection)]);
  ds->vp = st.viewport;
  raster::Pipeline& pl = ds->pl;
  const bool zOn = rs(RS::ZEnable) != 0 && depth;
  if (zOn) {
    if (depth->Pixels().Width() < target->Pixels().Width() || depth->Pixels().Height() < target->Pixels().Height())
      return false;
    pl.zTest = true;
    pl.zWrite = rs(RS::ZWriteEnable) != 0;
    pl.zFunc = rs(RS::ZFunc);
  }
  pl.stageCount = 0;
  for (u32 i = 0; i < kMaxStages; ++i) {
    auto tss = [&](TSS k) { return st.tss[i][static_cast<size_t>(k)]; };
    auto ss = [&](SS k) { return st.ss[i][static_cast<size_t>(k)]; };
    if (tss(TSS::ColorOp) == top::Disable) break;
    raster::StageSetup& s = pl.stages[i];
    s.colorOp = tss(TSS::ColorOp);
    s.colorArg1 = tss(TSS::ColorArg1);
    s.colorArg2 = tss(TSS::ColorArg2);
    s.alphaOp = tss(TSS::AlphaOp);
    s.alphaArg1 = tss(TSS::AlphaArg1);
    s.alphaArg2 = tss(TSS::AlphaArg2);
    s.texCoord = tss(TSS::TexCoordIndex) & 0xFFFF;
    s.texture = st.textures[i].Get();
    // Coordinates the vertices do not carry read as 0.
    if (s.texCoord >= ds->layout.texCount) s.texCoord = raster::kMaxTexCoords - 1;
    s.addressU = ss(SS::AddressU);
    s.addressV = ss(SS::AddressV);
    s.magFilter = ss(SS::MagFilter);
    s.minFilter = ss(SS::MinFilter);
    s.mipFilter = ss(SS::MipFilter);
    const u32 bias = ss(SS::MipMapLodBias);
    std::memcpy(&s.lodBias, &bias, 4);
    s.border = ss(SS::BorderColor);
    pl.stageCount = i + 1;
  }
  pl.textureFactor = rs(RS::TextureFactor);
  pl.alphaTest = rs(RS::AlphaTestEnable) != 0;
  pl.alphaFunc = rs(RS::AlphaFunc);
  pl.alphaRef = rs(RS::AlphaRef);
  pl.blendOn = rs(RS::AlphaBlendEnable) != 0;
  pl.srcBlend = rs(RS::SrcBlend);
  pl.destBlend = rs(RS::DestBlend);
  pl.blendOp = rs(RS::BlendOp);
  pl.writeMask = rs(RS::ColorWriteEnable) & 0xF;
  pl.cullMode = rs(RS::CullMode);
  return true;
}

HRESULT Device::CheckDraw(u32 stride, u32* vertexSize) const {
  if (!renderTarget_) return gerr::InvalidCall;
  VertexLayout layout;
  if (!DescribeFvf(state_.fvf, &layout)) return gerr::InvalidCall;
  const Surface* depth = depthStencil_.Get();
  const Surface* target = renderTarget_.Get();
  if (state_.rs[static_cast<size_t>(RS::ZEnable)] != 0 && depth &&
      (depth->Pixels().Width() < target->Pixels().Width() || depth->Pixels().Height() < target->Pixels().Height()))
    return gerr::InvalidCall;
  if (layout.size > stride) return gerr::InvalidCall;
  *vertexSize = layout.size;
  return hr::Ok;
}

DrawSetup* Device::ResolveDraw() {
  if (!renderTarget_) return nullptr;
  if (!drawCache_) drawCache_ = std::make_unique<DrawCache>();
  DrawCache& c = *drawCache_;
  if (c.stateVersion != stateVersion_ || c.target != renderTarget_.Get() || c.depth != depthStencil_.Get() ||
      c.program != pixelProgram_) {
    c.setup = DrawSetup{};
    c.valid = BuildSetup(state_, renderTarget_.Get(), depthStencil_.Get(), &c.setup);
    c.setup.pl.program = pixelProgram_;
    c.stateVersion = stateVersion_;
    c.target = renderTarget_.Get();
    c.depth = depthStencil_.Get();
    c.program = pixelProgram_;
    c.textureVersion = textureVersion_;
    c.quadsReady = false;
    c.viewClip = ViewportInTarget();
  } else if (c.textureVersion != textureVersion_) {
    // The same states with other textures bound.
    raster::Pipeline& pl = c.setup.pl;
    for (u32 i = 0; i < pl.stageCount; ++i) pl.stages[i].texture = state_.textures[i].Get();
    c.textureVersion = textureVersion_;
    c.quadsReady = false;
  }
  if (!c.valid) return nullptr;
  // What can change without a change of state: the pixel blocks (a write
  // may first give a surface a block of its own) and the clip of a kept
  // frame drawn again where it changed.
  raster::Pipeline& pl = c.setup.pl;
  pl.target = &renderTarget_->WritePixels();
  if (pl.zTest) pl.depth = &depthStencil_->WritePixels();
  // The viewport and the target are the states' (a new target changes
  // them); only a kept frame drawn again where it changed clips further.
  pl.clip = record_ && record_->clipOn ? ViewportRect() : c.viewClip;
  return &c.setup;
}

HRESULT Device::DrawTriangles(PrimitiveType type, u32 count, const void* vertices, u32 stride, const u16* indices) {
  DrawSetup* setup = ResolveDraw();
  if (!setup) return gerr::InvalidCall;
  const DrawSetup& ds = *setup;
  if (ds.layout.size > stride) return gerr::InvalidCall;
  if (ds.pl.depth && ds.pl.zWrite) depthUniform_ = nullptr;
  const u8* base = static_cast<const u8*>(vertices);
  auto vertexAt = [&](u32 i) { return Fetch(ds, base + static_cast<size_t>(indices ? indices[i] : i) * stride); };
  ++stats_.draws;
  std::vector<RasterVertex> poly;
  // One triangle through clipping and the rasteriser.
  auto drawTriangle = [&](u32 t) {
    RasterVertex tri[3];
    switch (type) {
      case PrimitiveType::TriangleList:
        tri[0] = vertexAt(3 * t);
        tri[1] = vertexAt(3 * t + 1);
        tri[2] = vertexAt(3 * t + 2);
        break;
      case PrimitiveType::TriangleStrip:
        // Every second triangle is flipped to keep the winding.
        tri[0] = vertexAt(t);
        tri[1] = vertexAt(t % 2 ? t + 2 : t + 1);
        tri[2] = vertexAt(t % 2 ? t + 1 : t + 2);
        break;
      default:
        tri[0] = vertexAt(0);
        tri[1] = vertexAt(t + 1);
        tri[2] = vertexAt(t + 2);
        break;
    }
    ++stats_.triangles;
    ClipAndProject(ds, tri, poly);
    for (size_t i = 1; i + 1 < poly.size(); ++i)
      stats_.pixels += raster::RasteriseTriangle(ds.pl, poly[0], poly[i], poly[i + 1]);
  };
  if (count > 0 && type != PrimitiveType::TriangleList && type != PrimitiveType::TriangleStrip &&
      type != PrimitiveType::TriangleFan)
    return gerr::InvalidCall;
  u32 t = 0;
  // Sprite quads go through the quad path when they qualify; a pair of
  // triangles that does not is drawn as triangles, and the batch goes on.
  if (type == PrimitiveType::TriangleList && ds.layout.pretransformed && !referenceOnly_) {
    DrawCache& cache = *drawCache_;
    if (!cache.quadsReady) {
      fast::PrepareQuadStates(ds.pl, &cache.quads);
      cache.quadsReady = true;
    }
    const fast::QuadStates& quadStates = cache.quads;
    fast::QuadVertexBytes bytes;
    bytes.hasDiffuse = ds.layout.hasDiffuse;
    bytes.diffuseOffset = ds.layout.diffuseOffset;
    bytes.coords = quadStates.texCoord < ds.layout.texCount;
    bytes.coordOffset = ds.layout.texOffset + 8 * quadStates.texCoord;
    auto rawAt = [&](u32 i) { return base + static_cast<size_t>(indices ? indices[i] : i) * stride; };
    u64 cornerQuads = 0;
    // Quads that lie over each other, drawn row by row.
    const u32 quads = count / 2;
    if (quads >= 2 && quads <= fast::kMaxOverlappingQuads) {
      thread_local std::vector<RasterVertex> batch;
      batch.resize(static_cast<size_t>(quads) * 6);
      for (u32 i = 0; i < quads * 6; ++i) batch[i] = vertexAt(i);
      u64 written = 0;
      if (fast::TryDrawOverlappingQuads(ds.pl, batch.data(), quads, &written)) {
        stats_.spanQuads += quads;
        stats_.fastQuads += quads;
        stats_.triangles += 2 * quads;
        stats_.pixels += written;
        t = 2 * quads;
      }
    }
    for (; t + 2 <= count; t += 2) {
      // The sprite pattern repeats two vertices: fetched once when their bytes match.
      const bool repeats = SameBytes(rawAt(3 * t + 1), rawAt(3 * t + 3), ds.layout.size) &&
                           SameBytes(rawAt(3 * t + 2), rawAt(3 * t + 5), ds.layout.size);
      if (repeats && quadStates.use == fast::QuadStates::Use::OneStage) {
        // One-stage sprites straight from the vertices' bytes.
        const u8* const corner[4] = {rawAt(3 * t), rawAt(3 * t + 1), rawAt(3 * t + 2), rawAt(3 * t + 4)};
        u64 written = 0;
        if (fast::TryDrawQuadBytes(ds.pl, quadStates, bytes, corner, &written)) {
          ++cornerQuads;
          ++stats_.spanQuads;
          ++stats_.fastQuads;
          stats_.triangles += 2;
          stats_.pixels += written;
          continue;
        }
      }
      RasterVertex q[6];
      if (repeats) {
        q[0] = vertexAt(3 * t);
        q[1] = q[3] = vertexAt(3 * t + 1);
        q[2] = q[5] = vertexAt(3 * t + 2);
        q[4] = vertexAt(3 * t + 4);
      } else {
        for (u32 i = 0; i < 6; ++i) q[i] = vertexAt(3 * t + i);
      }
      bool inGuard = true;
      for (const RasterVertex& v : q)
        if (std::fabs(v.x) > kGuard || std::fabs(v.y) > kGuard) inGuard = false;
      u64 written = 0;
      // The vector blend spans for the common states first, then the quad
      // path of the rasteriser.
      bool span = false;
      if (inGuard && fast::TryDrawSpriteQuad(ds.pl, q, &written, repeats)) {
        span = true;
      } else if (!inGuard || !raster::RasteriseAxisQuad(ds.pl, q, &written, ds.pl.program != nullptr, &span)) {
        drawTriangle(t);
        drawTriangle(t + 1);
        continue;
      }
      if (span) ++stats_.spanQuads;
      stats_.triangles += 2;
      stats_.pixels += written;
      ++stats_.fastQuads;
    }
    if (cornerQuads) fast::CountFastQuads(cornerQuads);
  }
  for (; t < count; ++t) drawTriangle(t);
  return hr::Ok;
}

HRESULT Device::DrawLines(PrimitiveType type, u32 count, const void* vertices, u32 stride, const u16* indices) {
  DrawSetup* setup = ResolveDraw();
  if (!setup) return gerr::InvalidCall;
  const DrawSetup& ds = *setup;
  if (ds.layout.size > stride) return gerr::InvalidCall;
  if (ds.pl.depth && ds.pl.zWrite) depthUniform_ = nullptr;
  const u8* base = static_cast<const u8*>(vertices);
  auto vertexAt = [&](u32 i) { return Fetch(ds, base + static_cast<size_t>(indices ? indices[i] : i) * stride); };
  ++stats_.draws;
  for (u32 k = 0; k < count; ++k) {
    RasterVertex a = type == PrimitiveType::LineList ? vertexAt(2 * k) : vertexAt(k);
    RasterVertex b = type == PrimitiveType::LineList ? vertexAt(2 * k + 1) : vertexAt(k + 1);
    if (!ds.layout.pretransformed) {
      // Clipped against the same planes as triangles; only what lies wholly outside is dropped.
      if (!ClipSegment(a, b)) continue;
      for (RasterVertex* v : {&a, &b}) {
        const double w = v->rhw;
        v->x = ds.vp.x + (v->x / w + 1.0) * ds.vp.width / 2.0;
        v->y = ds.vp.y + (1.0 - v->y / w) * ds.vp.height / 2.0;
        v->z = ds.vp.minZ + v->z / w * (ds.vp.maxZ - ds.vp.minZ);
        v->rhw = 1.0 / w;
      }
    }
    stats_.pixels += raster::RasteriseLine(ds.pl, a, b);
  }
  return hr::Ok;
}

}  // namespace plat::gfx
