/*
 * Returns the stored delay, then doubles it for the next call, up to the last delay.
 */
#include "reconnectbackoff.h"

#include <algorithm>

namespace orv {

ReconnectBackoff::ReconnectBackoff(int firstMs, int lastMs)
    : first_(std::max(firstMs, 1)), last_(std::max(lastMs, first_)), next_(first_) {}

int ReconnectBackoff::NextDelayMs() {
    const int delay = next_;
    // Checking against half the cap keeps next_ * 2 from overflowing: with 1000 and 30000, 16000
    // exceeds 15000, so the next delay is 30000.
    next_ = next_ > last_ / 2 ? last_ : next_ * 2;
    return delay;
}

} // namespace orv
