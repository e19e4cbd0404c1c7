#include "engine/platform/FixedStep.h"

#include <cmath>

namespace engine {

FixedStep::FixedStep(double step, int maxBacklog)
    : step_(step > 0 ? step : 1.0 / 60.0), maxBacklog_(maxBacklog) {}

int FixedStep::advance(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    // A measured 1/60 s is rarely exactly one step in floating point: a nanosecond short still counts.
    constexpr double kSlack = 1e-9;
    pending_ += seconds;
    const double whole = std::floor((pending_ + kSlack) / step_);
    pending_ -= whole * step_;
    if (pending_ < 0) pending_ = 0;
    if (whole > maxBacklog_) return maxBacklog_;
    return static_cast<int>(whole);
}

}  // namespace engine
