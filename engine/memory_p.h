// The working memory of one render (private to the engine).
//
// Every large allocation a render makes (screen triangles, tile lists, worker scratch, the
// prepared maps) is claimed here first, by the size the render asks for whatever is already
// kept from an earlier render. A claim past the limit throws std::bad_alloc, as a failed
// allocation does. The limit is the smaller of the calling thread's
// (vitrelle_set_memory_limit) and, so that tests can make an allocation fail at a chosen point,
// the environment variable VITRELLE_TEST_MEMORY_LIMIT (bytes; unset or empty: none), both read
// at the start of every render.
#pragma once

#include <cstddef>
#include <vector>

namespace vitrelle {

// Starts the count of a render and reads the limit.
void begin_render_memory() noexcept;

// Whether the tile rasteriser passes over hidden blocks (on unless the environment variable
// VITRELLE_TEST_NO_DEPTH_REJECTION is set, read by begin_render_memory: tests compare the
// pictures with and without it).
bool depth_rejection_on() noexcept;
// Whether the eight-lane kernels may run where the processor has them (unless
// VITRELLE_TEST_FOUR_LANES is set, read the same way: tests compare the pictures of both).
bool eight_lanes_allowed() noexcept;
// Counts `bytes` against the limit; throws std::bad_alloc past it. Safe from any worker.
void claim_memory(size_t bytes);

// v.resize(n), claimed first.
template <typename V>
inline void claimed_resize(V& v, size_t n) {
    claim_memory(n * sizeof(typename V::value_type));
    v.resize(n);
}
template <typename V, typename X>
inline void claimed_assign(V& v, size_t n, const X& x) {
    claim_memory(n * sizeof(typename V::value_type));
    v.assign(n, x);
}

}  // namespace vitrelle
