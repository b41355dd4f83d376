#pragma once
// The window skins and dialog pictures of tests and the demo data: a skin
// file that uses every statement of the skin vocabulary, the image set its
// skin names ("window.wag": frame parts, a name plate, a fixed ornament and
// wait-icon cells), and the dialog picture ("dialog.wag": the message and
// query dialog bands, check boxes and button strips at the places the
// dialogs read them). All pictures are drawn here, nothing is checked in.
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

// UTF-8 text of the demo skin file ("Normal", with every statement).
const std::string& DemoSkinSource();
// The same in the file forms: code page 932 text, or binary "DTFA".
std::string DemoSkinText();
std::vector<u8> DemoSkinBinary();
// Any UTF-8 skin source in the two forms (false on a syntax fault).
bool SkinSourceToText(const std::string& utf8, std::string* out);
bool SkinSourceToBinary(const std::string& utf8, std::vector<u8>* out, std::string* error);

// The image set of the demo skin: one picture of 1088 x 256 (frames,
// ornament and wait-icon cells in its left quarter, the face window's frame
// at x 256, the name plate at x 432, at the places DemoSkinSource names) in
// a texture of edge 2048,
// so a window with one skin texture of that edge takes the whole skin.
std::vector<u8> BuildSkinWindowWag();
// The RGBA pixels of that picture (width x height x 4 bytes).
std::vector<u8> SkinWindowPixels(u32* width, u32* height);
// The dialog picture: image 0, 512 x 512.
std::vector<u8> BuildDialogWag();
std::vector<u8> DialogPixels(u32* width, u32* height);
// The label beside the dialogs' do-not-ask-again check box.
inline constexpr const char16_t* kCheckBoxLabel = u"次回から表示しない";

// The controller notice's picture: image 0, a game pad of 81 x 60.
std::vector<u8> BuildControllerNoticeWag();
std::vector<u8> ControllerNoticePixels(u32* width, u32* height);

// Writes a data folder: "skin.dtax" (or "skin.bin"), and "wnd/window.wag",
// "wnd/dialog.wag" as loose entries of "wnd.arc". False when a write fails.
bool WriteSkinData(const std::u16string& dataRoot, bool binary);

}  // namespace lwfix
