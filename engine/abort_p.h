// The caller's stop request and progress during a render (private to the engine): the
// callbacks given by vitrelle_set_abort_callback and vitrelle_set_progress_callback on the
// rendering thread, asked while faces are built and binned and between tiles.
#pragma once

#include <cstddef>

namespace vitrelle {

// Face building and binning ask once per this many primitives of a chunk.
constexpr size_t kAbortPollPrimitives = 16384;
inline bool poll_point(size_t i) {
    return (i & (kAbortPollPrimitives - 1)) == 0;
}

// Takes the calling thread's callback for the render that starts; clears the stop.
void begin_render_abort() noexcept;
// Asks the callback (workers take turns); true once it said stop.
bool render_abort_poll() noexcept;
// Whether the render in flight was told to stop.
bool render_aborted() noexcept;
// The tiles of the render in flight: `total` hold primitives; none drawn yet.
void begin_tile_progress(int total) noexcept;
// One more tile drawn: reported to the progress callback, if any (workers take turns).
void report_tile_done() noexcept;

}  // namespace vitrelle
