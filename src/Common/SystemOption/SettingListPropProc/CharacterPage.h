#pragma once
// The character page: the speaking characters in a list with their text
// colour and voice volume, a colour chooser, and a popup volume slider.
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/ui/Msg.h"

struct CharacterListRow {
  u32 character = 0;
  std::u16string name;
};

// The list's rows: characters 3, 4, 5, then 0, 1, 2, each only when the
// character table lists it on the page. Characters 3 to 5 keep their names
// hidden ("？？？") until the global save has their flag.
std::vector<CharacterListRow> BuildCharacterRows();
// Column 1: empty when the character's own colour is used, else "×".
std::u16string CharacterColourCell(bool colourOn);
// Column 2: the volume as "%.1f%%" when the character has a voice and it is on, else "×".
std::u16string CharacterVoiceCell(u32 character, bool voiceOn, i32 volume);

// The small slider that opens under a cell of the list to set a volume
// directly. Its window is a dialog of its own (template 217) above the page;
// it closes itself when it loses the activation, and hands its scroll
// messages to the page.
class CPopupVolumeSlider {
 public:
  CPopupVolumeSlider() = default;
  virtual ~CPopupVolumeSlider();
  CPopupVolumeSlider(const CPopupVolumeSlider&) = delete;
  CPopupVolumeSlider& operator=(const CPopupVolumeSlider&) = delete;

  // Closes an open popup, then opens one over `owner` with its horizontal
  // centre at `x` and its top at `y` (screen coordinates).
  bool Open(plat::ui::Dialog* owner, i32 x, i32 y, int lo, int hi, int page, int pos);
  void Close();
  plat::ui::Dialog* Window() const { return popup_; }
  bool IsOpen() const;

 private:
  static intptr_t Proc(plat::ui::Dialog& d, const plat::ui::Msg& m);
  plat::ui::Dialog* popup_ = nullptr;
  plat::ui::Dialog* owner_ = nullptr;
  int lo_ = 0, hi_ = 255, page_ = 51, pos_ = 0;
};

// The slider of the popup window.
constexpr int kPopupSliderId = 1324;
