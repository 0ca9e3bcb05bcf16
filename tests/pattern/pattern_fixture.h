// Shared pieces of the builder tests: a fresh store per test, the stored triangles read back in
// order, and a count of the generator values a builder drew.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pattern/random.h"
#include "mesh/triangle_store.h"

namespace pattern_test {

// Number of generator steps from state `from` to state `to` (at most `limit`; -1 if not found).
inline int64_t steps_between(uint32_t from, uint32_t to, int64_t limit = 50000000) {
    uint32_t s = from;
    for (int64_t i = 0; i <= limit; ++i) {
        if (s == to) return i;
        s = s * 214013u + 2531011u;
    }
    return -1;
}

// The first `count` values the generator gives after random_seed(seed).
inline std::vector<int> values_after(uint32_t seed, int count) {
    random_seed(seed);
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
        v.push_back(random_next());
    random_seed(seed);
    return v;
}

inline float dist(float ax, float ay, float bx, float by) {
    return static_cast<float>(
        std::hypot(static_cast<double>(ax) - bx, static_cast<double>(ay) - by));
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_triangle_budget(0);
        g_triangle_count = 0;
        create_triangle_list(list_);
    }
    void TearDown() override {
        destroy_triangle_list(list_);
        set_triangle_budget(0);
    }

    // Replaces the store by an empty one with the given budget (0: the default).
    void restart(int64_t budget = 0) {
        destroy_triangle_list(list_);
        set_triangle_budget(budget);
        g_triangle_count = 0;
        create_triangle_list(list_);
    }

    // The stored triangles in list order.
    std::vector<StoredTriangle> triangles() const {
        std::vector<StoredTriangle> out;
        for (TriangleNode* n = list_.first ? list_.first->next : nullptr; n; n = n->next) {
            out.push_back(*n->payload);
        }
        return out;
    }

    // Seeds the generator and remembers the state, for draws().
    void seed(uint32_t s) {
        random_seed(s);
        seeded_ = s;
    }
    int64_t draws() const { return steps_between(seeded_, random_state()); }

    TriangleList list_;
    uint32_t seeded_ = 0;
};

inline bool same_triangles(const std::vector<StoredTriangle>& a,
                           const std::vector<StoredTriangle>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const StoredVertex& p = a[i].v[k];
            const StoredVertex& q = b[i].v[k];
            if (p.x != q.x || p.y != q.y || p.z != q.z || p.nx != q.nx || p.ny != q.ny ||
                p.nz != q.nz || p.has_normal != q.has_normal) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace pattern_test
