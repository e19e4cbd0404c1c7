#pragma once
// How fast a device's score may rise: PERHOUR coins an hour on average since its last rise, with at
// least an hour's worth at once and at most a week's. A device that posts often gains no more than
// PERHOUR an hour however it spreads its posts; one that was offline for a day may post a day's coins
// at once. A fall of the score costs nothing (coins are spent in the game).
//
// Kept in memory per device: a device starts with an hour's worth (an installation may ask for its id
// only once it has played for a while), saving up from when it was made, or, for one this process has
// not seen (made before it started, or idle for a week and forgotten), from the process's start. Devices idle
// for a week are forgotten first when the table is full.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace service {

class ScoreRise {
public:
    // PERHOUR of 0 or less lets every rise through; START is when the process started (seconds).
    ScoreRise(double perHour, double start, size_t maxDevices = 1000000);

    // A device made at NOW.
    void fresh(const std::string& did, double now);
    // True when the device's score may rise by RISE at NOW; the rise is taken from its allowance then.
    bool take(const std::string& did, double rise, double now);

private:
    struct Device {
        double saved;  // coins of allowance left at AT
        double at;     // seconds, the last rise (or when the device was made)
    };
    double allowance(const Device& d, double now) const;
    void forgetIdle(double now);

    const double perSecond_;
    const double start_;
    const size_t maxDevices_;
    std::mutex lock_;
    std::unordered_map<std::string, Device> devices_;
};

}  // namespace service
