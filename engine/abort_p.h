// The caller's stop request during a render (private to the engine): the callback given by
// vitrelle_set_abort_callback on the rendering thread, asked between tiles.
#pragma once

namespace vitrelle {

// Takes the calling thread's callback for the render that starts; clears the stop.
void begin_render_abort() noexcept;
// Asks the callback (workers take turns); true once it said stop.
bool render_abort_poll() noexcept;
// Whether the render in flight was told to stop.
bool render_aborted() noexcept;

}  // namespace vitrelle
