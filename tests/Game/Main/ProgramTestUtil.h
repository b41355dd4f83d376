// What the program's whole-run tests share: the exit dialog recorded instead of
// shown, and install.ini's hex form of a folder name.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "Common/ExitError.h"
#include "platform/base/Text.h"
#include "platform/ui/Host.h"

namespace {

std::vector<std::u16string> g_exitTexts;
int RecordExitDialog(const ErrorDialogContent& c) {
  g_exitTexts.push_back(c.text);
  return mb::IdOk;
}

// A value of install.ini's "hex:" kind: the text's UTF-8 bytes.
std::string Hex(const std::u16string& text) {
  const std::string u8 = plat::Utf16ToUtf8(text);
  std::string out;
  char b[4];
  for (size_t i = 0; i < u8.size(); ++i) {
    snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(u8[i]));
    out += (i ? "," : "") + std::string(b);
  }
  return out;
}

}  // namespace
