#pragma once
// An Ogg Vorbis entry of an indexed archive decoded whole into one static
// buffer (the older family's single-shot voice).
#include <vector>

#include "Lib/dx/OV.h"

class COVStatic : public CWave2 {
 public:
  ~COVStatic() override;
  void Release() override;
  bool Open(const char16_t* path, u32 index);

 protected:
  u32 ReadSource(u8* destination, u32 n) override;
  void RewindSource() override { at_ = 0; }

 private:
  std::vector<u8> pcm_;
  size_t at_ = 0;
};
