// The pseudo-random generator shared by every ornament builder.
//
// One unsigned 32-bit state per thread of the module, 1 when the thread starts: a render draws
// from the state of the thread it runs on, and each thread of a parallel mesh build
// (drivers/growth_mesh.cpp) from its own. Each draw advances the state by the linear
// congruential step state = state * 214013 + 2531011 (mod 2^32) and returns bits 16..30 of the
// new state, a value 0 to 32767. The renders seed the generator before building, and every
// builder draws in a fixed order, so one seed and one set of inputs always give the same mesh.
// Not re-entrant: one render builds at a time; every render seeds before its first draw.
#pragma once

#include <cstdint>

// Sets the state to `seed`.
void random_seed(uint32_t seed) noexcept;

// Advances the state one step and returns (state >> 16) & 0x7FFF, 0 to 32767.
int random_next() noexcept;

// The current state, for tests that count how many values a builder drew.
uint32_t random_state() noexcept;
