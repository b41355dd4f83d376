#pragma once
// Several images, each from its own set (an archive entry or a plain file),
// loaded into their targets by one job on the background worker. Items are
// added before the job is queued; the job stops at the first item that
// fails (result 13 with its code as detail; 2 when cancelled); targets it
// created for a failed item are released, earlier items stay loaded.
#include <atomic>
#include <vector>

#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/ThreadWorker.h"

struct WagListItem {
  WagImageTarget target;                      // texture or surface, not owned
  u32* size = nullptr;
  char16_t archiveName[kWagNameUnits + 1] = {};  // empty: the set is a plain file
  u32 index = 0;
  char16_t setName[kWagNameUnits] = {};       // the entry in the archive, or the file's path
  u8 key[kWagKeyCapacity] = {};
  u32 keyLength = 0;
};

class CThreadJob_Load4agListBase : public IThreadJob {
 public:
  u32 Run(IThreadJobHandlerInterface* entry) override;
  void Cancel() override { cancelRequested_.store(1); }
  // Writes an empty text.
  HRESULT GetInfo(char16_t* text, u32 count) override;
  u32 GetItemCount() const { return static_cast<u32>(items_.size()); }

 protected:
  HRESULT Add(const WagImageTarget& target, u32* size, const char16_t* archiveName, u32 index,
              const char16_t* setName, const u8* key, u32 keyLength);

 private:
  static int IsCancelled(void* self);
  Result LoadItem(const WagListItem& item, IThreadJobHandlerInterface* entry);

  std::vector<WagListItem> items_;
  std::atomic<u8> cancelRequested_{0};
};

class CThreadJob_Load4agForSTextureList : public CThreadJob_Load4agListBase {
 public:
  HRESULT AddItem(CSTexture* texture, u32* size, const char16_t* archiveName, u32 index, bool create, i32 x, i32 y,
                  D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength) {
    return Add({texture, nullptr, nullptr, create, x, y, format}, size, archiveName, index, setName, key, keyLength);
  }
};

class CThreadJob_Load4agForSSurfaceList : public CThreadJob_Load4agListBase {
 public:
  HRESULT AddItem(CSurface* surface, u32* size, const char16_t* archiveName, u32 index, bool create, i32 x, i32 y,
                  D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength) {
    return Add({nullptr, surface, nullptr, create, x, y, format}, size, archiveName, index, setName, key, keyLength);
  }
};
