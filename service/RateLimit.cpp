/*
 * Refills are worked out lazily: take adds what a bucket gained since it was last updated, and
 * forgetRefilled does the same sum to find full ones. Erasing a full bucket loses nothing, because
 * a new key starts full too. The table changes only under lock_, which take holds while it calls
 * forgetRefilled.
 */
#include "service/RateLimit.h"

#include <algorithm>

namespace service {

RateLimit::RateLimit(int burst, double period, size_t maxKeys)
    : burst_(burst), perSecond_(period > 0 ? burst / period : 0), maxKeys_(std::max<size_t>(1, maxKeys)) {}

bool RateLimit::take(const std::string& key, double now) {
    if (burst_ <= 0) return true;
    std::lock_guard<std::mutex> lock(lock_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) forgetRefilled(now);
        // Still full of busy keys (a flood of fresh ones): start over rather than refuse everyone new.
        if (buckets_.size() >= maxKeys_) buckets_.clear();
        it = buckets_.emplace(key, Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, now - b.updated) * perSecond_);
    // A refused call keeps its part refill as well.
    b.updated = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

void RateLimit::forgetRefilled(double now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const Bucket& b = it->second;
        if (b.tokens + std::max(0.0, now - b.updated) * perSecond_ >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

}  // namespace service
