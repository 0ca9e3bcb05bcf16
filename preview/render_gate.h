// One render at a time, and only the newest: each render request carries a number that grows
// with every request of the page. A request notes its number on arrival, then waits for the
// render lock; once it holds the lock it renders only when no newer request has arrived in the
// meantime, else it is answered as stale without a render.
#pragma once

#include <atomic>
#include <cstdint>

namespace preview {

class LatestRequestGate {
  public:
    // Notes that request `number` has arrived.
    void note(uint64_t number) {
        uint64_t seen = newest_.load();
        while (number > seen && !newest_.compare_exchange_weak(seen, number)) {
        }
    }
    // Whether a request newer than `number` has arrived.
    bool stale(uint64_t number) const { return number < newest_.load(); }
    uint64_t newest() const { return newest_.load(); }

  private:
    std::atomic<uint64_t> newest_{0};
};

}  // namespace preview
