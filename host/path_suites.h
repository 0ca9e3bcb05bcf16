// The host's "PF Path Query Suite" and "PF Path Data Suite", version 1: the mask paths of an
// effect instance (host/masks.h) served to the module.
//
//   PF_CheckoutPath     path id -> a handle for that mask, counted as checked out; an unknown
//                       id (0 included) gives a null handle and PF_Err_BAD_CALLBACK_PARAM.
//   PF_CheckinPath      the handle back, counted back; a handle the host did not hand out, one
//                       already checked in, or one of another instance or path id is a misuse:
//                       counted, answered with PF_Err_BAD_CALLBACK_PARAM, never dereferenced.
//   PF_PathNumSegments  V - 1 for an open path of V vertices, V for a closed one.
//   PF_PathIsOpen       whether the mask is open.
//   PF_PathIsInverted   asked with the path id, not the handle.
//   PF_PathVertexInfo   vertex 0 .. V - 1; any other index gives zeros and
//                       PF_Err_BAD_CALLBACK_PARAM and is counted as a misuse.
// A query with a bad handle or a null out pointer is a misuse too: zeros / false where there
// is an out value, PF_Err_BAD_CALLBACK_PARAM.
//
// A checkout holds a copy of the mask, so the answers do not change while it is out.
#pragma once

#include <cstdint>

#include "sdk/pf_suites.h"

// Offers both suites through the basic suite; idempotent (create_effect calls it).
void register_path_suites();

// Paths checked out and not checked in, over all instances.
int64_t host_checked_out_paths();
// Bad check-ins and queries with bad handles, indices or out pointers.
int64_t host_path_misuses();

// What the last PF_CheckoutPath was asked (for tests of the render's time arguments).
struct PathCheckoutCall {
    PF_PathID path_id = 0;
    int32_t what_time = 0;
    int32_t time_step = 0;
    uint32_t time_scale = 0;
};
PathCheckoutCall host_last_path_checkout();
// PF_CheckoutPath calls since the process started.
int64_t host_path_checkouts();
