#include "pattern/random.h"

namespace {

thread_local uint32_t g_random_state = 1;  // the state when a thread starts

}  // namespace

void random_seed(uint32_t seed) noexcept {
    g_random_state = seed;
}

// state = state * 214013 + 2531011, wrapping modulo 2^32 (unsigned arithmetic).
int random_next() noexcept {
    g_random_state = g_random_state * 214013u + 2531011u;
    return static_cast<int>((g_random_state >> 16) & 0x7FFFu);
}

uint32_t random_state() noexcept {
    return g_random_state;
}
