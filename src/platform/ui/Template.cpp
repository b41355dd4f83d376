/*
 * Keeps copies of dialog templates in one map by resource id, and turns dialog units into pixels
 * with integer arithmetic that depends on the font's point size alone.
 */
#include "platform/ui/Template.h"

#include <map>
#include <memory>

namespace plat::ui {

namespace {
std::map<int, std::unique_ptr<DialogTemplate>>& Registry() {
  static std::map<int, std::unique_ptr<DialogTemplate>> r;
  return r;
}
}  // namespace

void RegisterTemplate(const DialogTemplate& tpl) {
  auto& slot = Registry()[tpl.resourceId];
  // A template in use keeps its address: replace the contents, not the object.
  if (slot) *slot = tpl;
  else slot = std::make_unique<DialogTemplate>(tpl);
}

const DialogTemplate* FindTemplate(int resourceId) {
  auto it = Registry().find(resourceId);
  return it == Registry().end() ? nullptr : it->second.get();
}

// Nonpositive sizes count as 9 points, which gives (18 + 1) / 3 = 6 by 36 / 3 = 12 pixels.
Size BaseUnits(int points) {
  if (points <= 0) points = 9;
  return {(points * 2 + 1) / 3, points * 4 / 3};
}

Rect DialogUnitsToPixels(const Rect& du, int points) {
  const Size b = BaseUnits(points);
  return {du.left * b.cx / 4, du.top * b.cy / 8, du.right * b.cx / 4, du.bottom * b.cy / 8};
}

Size DialogUnitsToPixels(const Size& du, int points) {
  const Size b = BaseUnits(points);
  return {du.cx * b.cx / 4, du.cy * b.cy / 8};
}

}  // namespace plat::ui
