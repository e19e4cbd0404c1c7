#pragma once
// Token buckets kept per key (an e-mail address, a client address, a device): each key may take BURST
// requests at once and then one every PERIOD / BURST seconds. Keys whose bucket has refilled are
// forgotten, so the table stays as large as the keys that were busy lately.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace service {

class RateLimit {
public:
    // BURST requests per PERIOD seconds; a BURST of 0 or less lets everything through.
    RateLimit(int burst, double period, size_t maxKeys = 100000);
    // True when KEY may go ahead at time NOW (seconds); takes one token then.
    bool take(const std::string& key, double now);

private:
    struct Bucket {
        double tokens;
        double updated;
    };
    void forgetRefilled(double now);

    const double burst_;
    const double perSecond_;
    const size_t maxKeys_;
    std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace service
