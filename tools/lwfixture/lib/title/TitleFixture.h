#pragma once
// The title screen's picture, for tests and the demo data:
// "TitleParts.wag" with one image, the title picture (the screen's size)
// and under it the five menu labels in their normal look (pale ink on a
// dark plate) and their highlighted look (warm amber on a lit plate), at
// the places the screen reads them (Game/title/TitleLayout.h).
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

// The image set; empty with *error when a label cannot be drawn.
std::vector<u8> BuildTitlePartsWag(std::string* error = nullptr);

// Writes "gd/logo.png" and "gd/TitleParts.wag" under the data root (loose
// entries of "gd.arc"). False with *error when drawing or writing fails.
bool WriteTitleData(const std::u16string& dataRoot, std::string* error = nullptr);

}  // namespace lwfix
