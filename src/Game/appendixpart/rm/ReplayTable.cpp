/*
 * Keeps the replay scenes as constant data, linked from a list head through a body to the rows, so
 * the pointers handed out stay valid for the whole run. An unknown list number or a label that
 * does not match is traced and answered with null or false.
 */
#include "Game/appendixpart/rm/ReplayTable.h"

#include <cstdio>
#include <string>

#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

constexpr const char16_t* kScript = u"rm";

constexpr ReplaySceneEntry kScenes[] = {
    {0, 0, 0, kScript, u"rm_scene11", u""},  {1, 0, 0, kScript, u"rm_scene12", u""},
    {2, 0, 0, kScript, u"rm_scene13", u""},  {3, 0, 0, kScript, u"rm_scene14", u""},
    {4, 0, 0, kScript, u"rm_scene15", u""},  {5, 0, 0, kScript, u"rm_scene16", u""},
    {6, 0, 0, kScript, u"rm_scene21", u""},  {7, 0, 0, kScript, u"rm_scene22", u""},
    {8, 0, 0, kScript, u"rm_scene23", u""},  {9, 0, 0, kScript, u"rm_scene24", u""},
    {10, 0, 0, kScript, u"rm_scene25", u""}, {11, 0, 0, kScript, u"rm_scene26", u""},
    {12, 0, 0, kScript, u"rm_scene31", u""},
};
// The count comes from the array, so a new row needs no second edit here.
constexpr ReplaySceneListBody kBody{sizeof kScenes / sizeof kScenes[0], kScenes};
constexpr ReplaySceneList kList0{1, &kBody};

}  // namespace

const ReplaySceneList* GetReplaySceneList(u32 list) {
  if (list != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return &kList0;
}

const char16_t* GetReplayScriptName() { return kScript; }

// Only the beginning is compared: n = 7 wants "rm007", so "rm007_a" passes too. Three digits are a
// minimum: n = 1000 wants "rm1000".
bool IsReplayLabel(u32 n, const char16_t* text) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "rm%03u", n);
  const std::u16string want(prefix, prefix + std::char_traits<char>::length(prefix));
  if (!text || std::u16string_view(text).substr(0, want.size()) != want) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

}  // namespace AppendixPart
