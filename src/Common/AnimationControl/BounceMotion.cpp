/*
 * Moves a point along the straight line through start and target, keeping only a signed distance
 * and speed and turning them back into x and y on each step. Set prepares a run, and Step advances
 * it until the allowed crossings are used up and the point lands on the target.
 */
#include "Common/AnimationControl/BounceMotion.h"

#include <cmath>

bool CBounceMotion::Set(const BouncePoint* start, const BouncePoint* target, float speed, float acceleration,
                        i32 passes) {
  if (start == nullptr || target == nullptr || acceleration <= 0 || passes < 0) return false;
  offset_ = {start->x - target->x, start->y - target->y};
  float dx = static_cast<float>(offset_.x), dy = static_cast<float>(offset_.y);
  float d = std::sqrt(dx * dx + dy * dy);
  target_ = *target;
  // Start and target coincide, so there is no direction to divide out; the motion counts as
  // already at rest.
  if (d == 0) {
    running_ = 0;
    current_ = *target;
    return true;
  }
  current_ = *start;
  dirX_ = dx / d;
  dirY_ = dy / d;
  distance_ = d;
  speed_ = -speed;
  acceleration_ = acceleration;
  sign_ = -1;
  firstFlight_ = speed > 0 ? 1 : 0;
  passes_ = passes;
  running_ = 1;
  return true;
}

bool CBounceMotion::Step(u32 milliseconds) {
  if (!running_) return true;
  float t = static_cast<float>(milliseconds) / 1000.0f;
  float oldSpeed = speed_;
  // With a positive start speed the first approach keeps that speed; acceleration joins in after
  // the first crossing.
  if (!(firstFlight_ && speed_ <= 0)) speed_ += acceleration_ * sign_ * t;
  float d = oldSpeed * t + distance_;
  bool wasPositive = distance_ > 0;
  bool isPositive = d > 0;
  // Zero counts as not positive: distance 100 at speed 200 is exactly 0 after two 250 ms steps,
  // which is a crossing.
  if (wasPositive != isPositive) {
    if (speed_ == 0 || passes_ <= 0) {
      running_ = 0;
      distance_ = 0;
      current_ = target_;
      return true;
    }
    --passes_;
    firstFlight_ = 0;
    sign_ = -sign_;
  }
  distance_ = d;
  current_.x = target_.x + static_cast<i32>(dirX_ * distance_);
  current_.y = target_.y + static_cast<i32>(dirY_ * distance_);
  return false;
}

void CBounceMotion::Stop() {
  current_ = target_;
  running_ = 0;
}

void CBounceMotion::GetPosition(BouncePoint* out) const {
  if (out != nullptr) *out = current_;
}
