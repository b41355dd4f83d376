#pragma once
// The character page: the speaking characters in a list with their text
// colour and voice volume, a colour chooser, and a popup volume slider.
#include <string>
#include <vector>

#include "platform/base/Types.h"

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
