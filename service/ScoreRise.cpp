/*
 * Checks each rise against an allowance that grows with the time since the device's last accepted
 * rise. allowance only computes; take stores what is left when it accepts, and a refusal leaves
 * the saved amount and its time as they were. fresh and take share the table under lock_ and call
 * forgetIdle when it is full.
 */
#include "service/ScoreRise.h"

#include <algorithm>

namespace service {

namespace {

constexpr double kHour = 3600;
constexpr double kWeek = 7 * 24 * kHour;

}  // namespace

ScoreRise::ScoreRise(double perHour, double start, size_t maxDevices)
    : perSecond_(perHour > 0 ? perHour / kHour : 0),
      start_(start),
      maxDevices_(std::max<size_t>(1, maxDevices)) {}

double ScoreRise::allowance(const Device& d, double now) const {
    const double idle = std::max(0.0, now - d.at);
    // The cap grows with idle time. At 100 coins an hour with 30 saved, half an hour allows 80,
    // while two hours allow 200 rather than 230.
    const double cap = perSecond_ * std::clamp(idle, kHour, kWeek);
    return std::min(cap, d.saved + perSecond_ * idle);
}

void ScoreRise::fresh(const std::string& did, double now) {
    if (perSecond_ <= 0) return;
    std::lock_guard<std::mutex> lock(lock_);
    if (devices_.size() >= maxDevices_) forgetIdle(now);
    devices_[did] = Device{perSecond_ * kHour, now};
}

bool ScoreRise::take(const std::string& did, double rise, double now) {
    if (perSecond_ <= 0 || rise <= 0) return true;
    std::lock_guard<std::mutex> lock(lock_);
    auto it = devices_.find(did);
    if (it == devices_.end()) {
        if (devices_.size() >= maxDevices_) forgetIdle(now);
        // Unseen: an hour's worth, saving up since the start (a week at most).
        it = devices_.emplace(did, Device{perSecond_ * kHour, std::max(start_, now - kWeek)}).first;
    }
    const double left = allowance(it->second, now);
    if (rise > left) return false;
    it->second = Device{left - rise, now};
    return true;
}

// Expects lock_ to be held.
void ScoreRise::forgetIdle(double now) {
    for (auto it = devices_.begin(); it != devices_.end();)
        it = now - it->second.at >= kWeek ? devices_.erase(it) : std::next(it);
    // Still full of devices busy this week: the ones idle longest go, down to nine tenths.
    if (devices_.size() < maxDevices_) return;
    std::vector<double> times;
    times.reserve(devices_.size());
    for (const auto& [did, d] : devices_) times.push_back(d.at);
    const size_t drop = devices_.size() - maxDevices_ * 9 / 10;
    // A full table of 1000 gives drop = 100; times[100] then holds the 101st earliest time without
    // a full sort, and devices older than that go.
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(drop), times.end());
    const double before = times[drop];
    for (auto it = devices_.begin(); it != devices_.end();)
        it = it->second.at < before ? devices_.erase(it) : std::next(it);
}

}  // namespace service
