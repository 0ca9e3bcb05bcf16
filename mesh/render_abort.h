// The host's stop request for the render in flight in this module. The render driver installs
// the question (set_render_abort) for the length of a render; the mesh builders, the walk and
// the store ask it now and then through render_abort_poll, from any thread. Once the answer is
// "stop" it stays so until the next set_render_abort: the store then refuses every triangle
// (the list turns exhausted), so the builders end as they end on an exhausted store, and the
// driver returns the host's abort error in place of the out-of-memory one.
//
// Cost: one call to the host per walk step and per kAbortPollTriangles triangles of a list;
// threads take turns to ask, so a render asks the same number of times whatever its threads.
#pragma once

#include <cstdint>

constexpr int64_t kAbortPollTriangles = 4096;

// `ask(context)` returns nonzero when the render is to stop. Null clears the question (and the
// stop). Not to be called while a render's threads are polling.
void set_render_abort(int (*ask)(void*), void* context) noexcept;

// Asks the host (waiting while another thread asks); true once a stop was asked.
bool render_abort_poll() noexcept;

// Whether a stop was asked, without asking again.
bool render_aborted() noexcept;
