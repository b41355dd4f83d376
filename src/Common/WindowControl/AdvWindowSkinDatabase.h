#pragma once
// The skin file's vocabulary and the skin database it fills. The skin file
// (the data folder's "skin.dtax" or "skin.bin") holds any number of skins:
//
//   Skin "Normal" {
//     ImageSet "window.wag";
//     MessageWindow { DefaultSize 800 180; Text { TextFontSize 24; } Variable { ... } }
//     NameWindow { Position Begin 0 Begin -40; Size { Height 40; } }
//     FaceWindow { Position Begin 0 End 0; Face Center 0 End 0; }
//     WaitIcon Push { Image 0 0 0 32 32; Animation { Frame 8; Interval 80; NextCell 32 0; } }
//   }
//
// Each Skin block becomes one record; each ImageSet names an image set of
// "wnd.arc", kept once in the database's list of image sets. The load runs
// on the background worker inside the skin job; nothing else touches the
// database meanwhile.
#include <memory>
#include <string>
#include <vector>

#include "Common/WindowControl/AdvWindowSkinInfo.h"
#include "Lib/user/DefFileFormA.h"

namespace AdvWindow {

// A handler's refusal after its message: the skin file is broken.
constexpr HRESULT kHrSkinBroken = static_cast<HRESULT>(0x8007049Cu);
// Kind number of the load context when no wait icon is open.
constexpr u32 kNoWaitIconKind = 8;

// Marks of what the current skin has defined.
namespace skinmark {
constexpr u32 ImageSet = 0x1, MessageWindow = 0x2, NameWindow = 0x4, FaceWindow = 0x40000;
constexpr u32 FirstWaitIcon = 0x10;  // Push; the next kinds follow bit by bit, Hidden ones from 0x800
}  // namespace skinmark
namespace windowmark {
constexpr u32 Text = 0x1;
}

// The working record of one load.
struct SkinLoadContext {
  class CSkinInfo* skin = nullptr;
  CWindowSkinInfo* window = nullptr;
  bool shown = true;
  u32 kind = kNoWaitIconKind;
  WaitIconRecord icon;
  SkinAlignRecord nameX, nameY;
  i32 nameLeftMargin = 0, nameRightMargin = 0, nameWidthMin = 0, nameWidthMax = 0, nameHeight = 0;
  SkinAlignRecord faceX, faceY, faceOffsetX, faceOffsetY;
  SkinLayerRecord variable, fixed;
  SkinTextInfo text;
  Point* offsets = nullptr;  // the open StatusOffset block's target
  u32 skinMarks = 0;
  u32 windowMarks = 0;
};

class CSkinDatabase {
 public:
  class CSkinData : public CSkinInfo {
   public:
    CSkinData() = default;
    ~CSkinData() override = default;
    const char16_t* GetName() const { return name_.c_str(); }
    void SetName(std::u16string_view name) { name_ = name; }

   private:
    std::u16string name_;
  };

  CSkinDatabase() = default;
  virtual ~CSkinDatabase() = default;
  CSkinDatabase(const CSkinDatabase&) = delete;
  CSkinDatabase& operator=(const CSkinDatabase&) = delete;

  // Empties the database and reads a skin file from the handle's position.
  HRESULT LoadFromHandle(plat::FileHandle file, u32 size, bool binary);
  HRESULT LoadFromFile(const char16_t* path, bool binary);
  void Clear();

  CSkinData* AddSkin(const char16_t* name, i32* outIndex);
  i32 FindSkinIndex(const char16_t* name, CSkinData** outRecord) const;
  i32 FindSkin(const char16_t* name, CSkinData** outRecord) const { return FindSkinIndex(name, outRecord); }
  CSkinData* GetSkin(u32 index) const;
  const char16_t* GetSkinName(u32 index) const;
  u32 GetSkinCount() const { return static_cast<u32>(skins_.size()); }

  i32 AddImageSet(const char16_t* name);
  // Letter case ignored.
  i32 FindImageSet(const char16_t* name) const;
  const char16_t* GetImageSetName(u32 index) const;
  u32 GetImageSetCount() const { return static_cast<u32>(imageSets_.size()); }

  // The context of the load that runs; 0x80040203 without one.
  HRESULT GetSkinLoadContext(SkinLoadContext** out);

 private:
  std::vector<std::unique_ptr<CSkinData>> skins_;
  std::vector<std::u16string> imageSets_;
  CSkinInfo template_;
  std::unique_ptr<SkinLoadContext> context_;
};

// One row of a keyword table.
struct SkinKeyword {
  const char16_t* name;
  i64 value;
};
// The value of the first row named exactly `text`, else `fallback`.
i64 LookupSkinKeyword(const char16_t* text, const SkinKeyword* table, i64 fallback);

namespace skinkeywords {
extern const SkinKeyword kFontFace[], kFontWeight[], kCharAlign[], kWaitPlacement[], kSkinOption[], kWaitIconKind[],
    kOpacity[], kBlend[], kAlignment[], kHSizing[], kVSizing[];
}

// S_OK for a skin of the database, 1 for null, 0x80040204 otherwise.
HRESULT SafeCastToSkinData(const CSkinInfo* record, const CSkinDatabase::CSkinData** out);

// The statement table of the skin file's top level.
const DefFileStatement* SkinFileTable();

}  // namespace AdvWindow
