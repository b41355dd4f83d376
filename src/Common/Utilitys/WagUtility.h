#pragma once
// Pictures out of image sets (".wag"): one image decoded straight into level
// 0 of a system texture, into a system surface or into a device surface,
// either creating the target to fit or writing into an existing one at an
// offset; questions about an image that need no decode (size, centre point,
// source name, the image carrying a name); picture ids of the scenario
// turned into set names; and whole sets loaded into arrays of textures.
//
//   CSTexture tex;
//   u32 size[2];
//   LoadBgWagToTexture(&tex, id, true, size, nullptr, nullptr);  // now
//   LoadBgWagToTexture(&tex, id, true, size, nullptr, &jobId);   // on the worker
//
// Picture ids: set file number = id >> 9, image index = id & 0x1FF. Names
// that are not full paths are joined to the data root. Every call opens,
// uses and closes its own reader; the caller's file handle stays the
// caller's, with its position moved. A created target that fails to load is
// released; an existing one may keep part of the image.
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/File.h"
#include "Lib/user/wag/Gaf004Loader.h"
#include "platform/base/Types.h"

class COxMosaicArea;
class IThreadJobHandlerInterface;

// Picture ids.
constexpr u32 kWagIdImageBits = 9;
constexpr u32 kWagIdImageMask = 0x1FF;
// Sets are named with four digits ("bg%04d.wag"): a picture id past the
// last of them is a script's mistake, not a file the data lacks.
constexpr u32 kWagSetLimit = 10000;
// Whether the 0-based picture id lies in a set that may exist.
constexpr bool WagIdInSets(u32 id) { return (id >> kWagIdImageBits) < kWagSetLimit; }
// Wide buffers for set names and paths (with the terminator).
constexpr u32 kWagNameUnits = 261;
// Source names are read into this many bytes (so at most 259 of them).
constexpr u32 kWagSourceNameBytes = 260;
constexpr u32 kWagKeyCapacity = 1024;

constexpr HRESULT kHrWagNotFound = static_cast<HRESULT>(0x80070490u);   // no such name, no centre record
constexpr HRESULT kHrWagNoMoreItems = static_cast<HRESULT>(0x80070103u);  // source-name index past the end
constexpr HRESULT kHrWagInvalidData = static_cast<HRESULT>(0x8007000Du);
constexpr HRESULT kHrWagPathTooLong = static_cast<HRESULT>(0x800700CEu);

// ---- Building blocks shared by the direct loads and the jobs ----

// The data root joined with `name` ("%s%s") into out[0..capacity). A name
// that could leave the data root, or a path that does not fit, is refused.
HRESULT MakeDataRootPath(char16_t* out, u32 capacity, const char16_t* name);

// Opens `reader` on `file` (at the set's first byte), checks the product tag
// (a refused tag gives `badTag`) and hands over the tag's key. Without a key
// one is derived from `setName`. The set is `length` bytes long (an entry of
// an archive), or runs to the file's end. Traced; reader errors as HRESULTs.
HRESULT OpenWagSet(CGaf004Loader* reader, plat::FileHandle file, const char16_t* setName, const u8* key,
                   u32 keyLength, HRESULT badTag, u64 length = kGaf004ToFileEnd);
// The same on an opened data file (the set is the whole file, or window): a
// set that cannot be opened (a foreign product tag among them) is the file's
// failure, by the name it is shown by.
Result OpenWagSet(CGaf004Loader* reader, IRFile& file, const char16_t* setName, const u8* key, u32 keyLength);

// Where one image goes: a system texture, a system surface or a device
// surface (exactly one of them), created to fit or placed at (x, y).
struct WagImageTarget {
  CSTexture* texture = nullptr;
  CSurface* surface = nullptr;
  plat::gfx::Surface* device = nullptr;
  bool create = false;
  i32 x = 0, y = 0;
  D3DFORMAT format = 0;  // texture format selector or surface format
  // A texture made by the load is fitted to the picture (TextureSideFor).
  bool fitted = false;
  // Not 0: a queued load of a texture also backs the blocks of a canvas of
  // tiles of at most this side over the picture (CDividedTexture::BackTilesFor).
  u32 backTileSide = 0;
};

// Locks `r` (null: all) of level 0 of the target; traced.
HRESULT LockImageTarget(const WagImageTarget& t, const Rect* r, u32 flags, void** bits, i32* pitch);
void UnlockImageTarget(const WagImageTarget& t);
// Releases a system texture or surface (not a device surface).
void ReleaseImageTarget(const WagImageTarget& t);

// The codes that differ between the direct loads and the background jobs.
struct WagLoadCodes {
  HRESULT unknownFormat;
  HRESULT noFit;
  bool describeFailureIsNoFit;  // else the description's own failure is returned
};
constexpr WagLoadCodes kWagDirectCodes{hr::Fail, hr::Fail, true};
constexpr WagLoadCodes kWagJobCodes{kHrWagInvalidData, hr::InvalidArg, false};

// Reads image `index` of an open reader and decodes it into the target:
// creates or checks the target (creation inside the worker's lock when
// `entry` is given), writes {width, height} to `size`, locks the image's
// rectangle and decodes with the cancel test. A target created here is
// released when a later step fails. 0x800704C7 when the cancel test stopped it.
// `readFault` (optional) tells whether the failure was the set's: its image
// could not be read or decoded (rather than the target failing).
HRESULT DecodeWagImageInto(CGaf004Loader* reader, u32 index, const WagImageTarget& target, u32* size,
                           CodecCancelFn cancel, void* cancelData, IThreadJobHandlerInterface* entry,
                           const WagLoadCodes& codes, bool* readFault = nullptr);

// ---- Loads into textures and surfaces ----

// `fitted`: a texture the load makes is fitted to the picture where the
// device takes any side (TextureSideFor), for an owner that reads only the
// picture's own pixels, or filters at its edges against the transparent
// margin.
//
// The forms on an opened data file (IRFile&, as the data openers give it;
// read from its first byte, wherever the file stands) and the forms by name
// answer a Result: a failure of the set's own bytes
// (it cannot be opened as a set, a picture's record or its pixels cannot be
// read) names the file and what ails it; the target's failure (the device,
// a picture that does not fit) and a picture a readable set lacks do not.
HRESULT LoadWagToTexture(CSTexture* texture, u32* size, plat::FileHandle file, u32 index, bool create, i32 x, i32 y,
                         D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength,
                         bool fitted = false);
Result LoadWagToTexture(CSTexture* texture, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                        D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength, bool fitted = false);
Result LoadWagFileToTexture(CSTexture* texture, u32* size, const char16_t* name, u32 index, bool create, i32 x, i32 y,
                            D3DFORMAT format, const u8* key, u32 keyLength, bool fitted = false);
HRESULT LoadWagToSurface(CSurface* surface, u32* size, plat::FileHandle file, u32 index, bool create, i32 x, i32 y,
                         D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength);
Result LoadWagToSurface(CSurface* surface, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                        D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength);
Result LoadWagFileToSurface(CSurface* surface, u32* size, const char16_t* name, u32 index, bool create, i32 x, i32 y,
                            D3DFORMAT format, const u8* key, u32 keyLength);
HRESULT LoadWagToD3DSurface(plat::gfx::Surface* surface, u32* size, plat::FileHandle file, u32 index, i32 x, i32 y,
                            const char16_t* setName, const u8* key, u32 keyLength);
Result LoadWagFileToD3DSurface(plat::gfx::Surface* surface, u32* size, const char16_t* name, u32 index, i32 x, i32 y,
                               const u8* key, u32 keyLength);
HRESULT LoadWagToD3DTexture(plat::gfx::Texture* texture, u32* size, plat::FileHandle file, u32 index, i32 x, i32 y,
                            const char16_t* setName, const u8* key, u32 keyLength);
Result LoadWagFileToD3DTexture(plat::gfx::Texture* texture, u32* size, const char16_t* name, u32 index, i32 x, i32 y,
                               const u8* key, u32 keyLength);

// ---- Picture ids ----

// With a job id the load is queued on the background worker instead
// (WagLoadJob.h) and the id is stored once it is queued.
// `fitted` as for LoadWagToTexture; `backTileSide` as in WagImageTarget.
Result LoadBgWagToTexture(CSTexture* texture, u32 id, bool create, u32* size, COxMosaicArea* mosaic, u32* jobId,
                           bool fitted = false, u32 backTileSide = 0);
Result LoadBustupWagToTexture(CSTexture* texture, u32 id, bool create, u32* size, COxMosaicArea* mosaic, u32* jobId,
                               bool fitted = false, u32 backTileSide = 0);
// Whether a load asked for a `fitted` texture gets one: only where the device
// takes any side. Read on the main thread, which alone resets the device.
bool FitsTexture(bool fitted);
Result LoadBgWagToSurface(CSurface* surface, u32 id, bool create, u32* size, COxMosaicArea* mosaic, u32* jobId);
Result LoadBustupWagToSurface(CSurface* surface, u32 id, bool create, u32* size, COxMosaicArea* mosaic, u32* jobId);
// Face ids are 1-based: face 1 is image 0 of fa0000.wag.
Result LoadFaceWagToTexture(CSTexture* texture, u32 id, bool create, u32* size, u32* jobId);
// out holds kWagNameUnits; the names relative to the data root, the paths full.
void FormatBgWagName(char16_t* out, u32* index, u32 id);
void FormatBgWagPath(char16_t* out, u32* index, u32 id);
void FormatBustupWagName(char16_t* out, u32* index, u32 id);
void FormatBustupWagPath(char16_t* out, u32* index, u32 id);
// 1-based ids.
bool GetBgWagSize(u32 id, u32* size);
bool GetBustupWagSize(u32 id, bool requireCentre, u32* size);
bool GetFaceWagSize(u32 id, u32* size);
// The same questions answering the failure the read met, with the set file
// it failed on; `setFault` (optional) as GetWagFileImageSize's.
Result ReadBustupWagSize(u32 id, bool requireCentre, u32* size, bool* setFault);
Result ReadFaceWagSize(u32 id, u32* size, bool* setFault);
// A background's size; `setFault` (optional) as GetWagFileImageSize's: the
// set failed, rather than a readable set lacking the picture.
Result ReadBgWagSize(u32 id, u32* size, bool* setFault);

// ---- Questions about an image ----

// The forms on an opened data file and by name answer the set's failure
// with the file it failed on, as the loads do; a picture (or a record) a
// readable set does not hold is an answer, no fault of the file.

// The file position is put back afterwards.
HRESULT GetWagImageSize(plat::FileHandle file, const char16_t* setName, u32 index, u32* size);
Result GetWagImageSize(IRFile& file, const char16_t* setName, u32 index, u32* size);
// `setFault` (optional) tells whether the set file itself failed: it could
// not be opened, or not be read as a set, rather than the picture being
// absent from a readable set.
Result GetWagFileImageSize(const char16_t* name, u32 index, u32* size, bool* setFault = nullptr);
// The first image whose source name equals `wanted` (letter case ignored);
// with whole false only the names' file-name parts are compared.
HRESULT FindWagImageByName(u32* outIndex, plat::FileHandle file, const char16_t* setName, const char16_t* wanted,
                           bool whole, const u8* key, u32 keyLength, u64 length = kGaf004ToFileEnd);
Result FindWagImageByName(u32* outIndex, IRFile& file, const char16_t* setName, const char16_t* wanted, bool whole,
                          const u8* key, u32 keyLength);
Result FindWagFileImageByName(u32* outIndex, const char16_t* name, const char16_t* wanted, bool whole, const u8* key,
                              u32 keyLength);
// The image's centre record (out: x, y); kHrWagNotFound without one.
HRESULT GetWagImageCenterFromHandle(i32* outPoint, plat::FileHandle file, const char16_t* setName, u32 index,
                                    const u8* key, u32 keyLength, u64 length = kGaf004ToFileEnd);
Result GetWagImageCenter(i32* outPoint, IRFile& file, const char16_t* setName, u32 index, const u8* key,
                         u32 keyLength);
Result GetWagImageCenter(i32* outPoint, const char16_t* name, u32 index, const u8* key, u32 keyLength);
// The plain 14-byte centre record at the end of any file.
HRESULT ReadCenterTrailer(i32* outPoint, IRFile* file);
// out holds kWagNameUnits.
HRESULT GetWagImageSourceName(plat::FileHandle file, const char16_t* setName, u32 index, char16_t* out,
                              u64 length = kGaf004ToFileEnd);
Result GetWagImageSourceName(IRFile& file, const char16_t* setName, u32 index, char16_t* out);
Result GetWagFileImageSourceName(const char16_t* name, u32 index, char16_t* out);

// ---- Every image of a set ----

class CSTextureArray : public CDebugHierarchy {
 public:
  CSTextureArray() = default;
  ~CSTextureArray() override;
  CSTextureArray(const CSTextureArray&) = delete;
  CSTextureArray& operator=(const CSTextureArray&) = delete;

  HRESULT Allocate(u32 count);
  void Release();
  HRESULT LoadFromHandle(plat::FileHandle file, const char16_t* setName, CodecCancelFn cancel, void* cancelData);
  // The set's failure names the file (IRFile::ShownAs).
  Result LoadFromFileObject(IRFile* file, const char16_t* setName, CodecCancelFn cancel, void* cancelData);
  Result LoadFromFile(const char16_t* name, CodecCancelFn cancel, void* cancelData);
  HRESULT LoadImage(CGaf004Loader* reader, u32 index, CodecCancelFn cancel, void* cancelData);
  u32 GetCount() const { return count_; }
  CSTexture* GetAt(u32 index);
  const CSTexture* GetAt(u32 index) const;

 private:
  // LoadFromHandle; `setFault` tells whether the set's own bytes failed it.
  HRESULT LoadSet(plat::FileHandle file, const char16_t* setName, CodecCancelFn cancel, void* cancelData,
                  bool* setFault, u64 length = kGaf004ToFileEnd);

  CSTexture* textures_ = nullptr;
  u32 count_ = 0;
};
