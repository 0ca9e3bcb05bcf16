/*
 * Serves an instance's masks to the module as outlines that it checks out, queries and checks in.
 * checkout_path copies the mask into a record in the registry's live map and hands out its
 * address; the calls that take a handle look it up again through find_checkout, and checkin_path
 * erases it. One registry serves the whole process, and each suite call and counter getter holds
 * its mutex from start to end.
 */
#include "host/path_suites.h"

#include <map>
#include <memory>
#include <mutex>

#include "host/effect_instance.h"
#include "host/io/mask_file.h"
#include "host/masks.h"
#include "host/suite_registry.h"

// The handle the module holds: the host's record of one checkout. Modules only pass it back.
struct PF_PathOutline {
    // Ties the handle to the instance it was checked out for; find_checkout compares this pointer
    // without following it.
    const EffectInstance* effect;
    PF_PathID path_id;
    host_io::Mask mask;  // a copy: the answers stay fixed while the path is out
};

namespace {

struct PathRegistry {
    // Not recursive: code that holds it must not call the host_ getters below, which lock it
    // again.
    std::mutex mutex;
    // Live checkouts by handle; a handle is dereferenced only after it is found here.
    std::map<const PF_PathOutline*, std::unique_ptr<PF_PathOutline>> live;
    int64_t misuses = 0;
    int64_t checkouts = 0;
    PathCheckoutCall last;
};

PathRegistry& registry() {
    // Built on first use; C++ makes concurrent first calls wait for the one construction.
    static PathRegistry r;
    return r;
}

// The live checkout `path` of `effect_ref`, or null (counted as a misuse). Lock held.
const PF_PathOutline* find_checkout(PathRegistry& r, PF_ProgPtr effect_ref,
                                    PF_PathOutlinePtr path) {
    const EffectInstance* effect = effect_from_ref(effect_ref);
    auto it = r.live.find(path);
    // The end test has to come before it->second is read. The last test refuses a live handle that
    // is offered with another instance's reference.
    if (!effect || it == r.live.end() || it->second->effect != effect) {
        ++r.misuses;
        return nullptr;
    }
    return it->second.get();
}

PF_Err checkout_path(PF_ProgPtr effect_ref, PF_PathID path_id, int32_t what_time, int32_t time_step,
                     uint32_t time_scale, PF_PathOutlinePtr* path) {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Counted and recorded ahead of the checks, so refused checkouts show up in both getters.
    ++r.checkouts;
    r.last = PathCheckoutCall{path_id, what_time, time_step, time_scale};
    if (!path) {
        ++r.misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *path = nullptr;
    // An unknown effect reference ends like an id without a mask: an error, *path already null and
    // no misuse counted.
    EffectInstance* effect = effect_from_ref(effect_ref);
    const host_io::Mask* mask = effect ? find_mask(*effect, path_id) : nullptr;
    // No such mask: the module grows nothing; that is no misuse.
    if (!mask) return PF_Err_BAD_CALLBACK_PARAM;
    auto outline = std::make_unique<PF_PathOutline>(PF_PathOutline{effect, path_id, *mask});
    *path = outline.get();
    // emplace takes its arguments by reference, so the raw pointer is read before the unique_ptr
    // is emptied, whichever argument is evaluated first. From here the map owns the record.
    r.live.emplace(outline.get(), std::move(outline));
    return PF_Err_NONE;
}

// The unnamed flag has no effect; a check-in does not change the instance's mask.
PF_Err checkin_path(PF_ProgPtr effect_ref, PF_PathID path_id, bool, PF_PathOutlinePtr path) {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const PF_PathOutline* outline = find_checkout(r, effect_ref, path);
    if (!outline) return PF_Err_BAD_CALLBACK_PARAM;
    // On a wrong id the path stays checked out, so a later check-in with the right id still
    // succeeds.
    if (outline->path_id != path_id) {
        ++r.misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Frees the record with its mask copy; neither outline nor the module's handle may be followed
    // after this.
    r.live.erase(outline);
    return PF_Err_NONE;
}

PF_Err path_is_open(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, bool* open) {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Set before the checks, so a module that ignores the error reads false and not an
    // uninitialised value.
    if (open) *open = false;
    const PF_PathOutline* outline = find_checkout(r, effect_ref, path);
    if (!outline || !open) {
        // find_checkout has already counted a bad handle. Only a good handle with a null output is
        // counted here, which makes one misuse per refused call, not two.
        if (outline) ++r.misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *open = host_io::mask_is_open(outline->mask);
    return PF_Err_NONE;
}

PF_Err path_num_segments(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, int32_t* count) {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (count) *count = 0;
    const PF_PathOutline* outline = find_checkout(r, effect_ref, path);
    if (!outline || !count) {
        // Counted only for a null count with a good handle, as in path_is_open.
        if (outline) ++r.misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *count = host_io::mask_segment_count(outline->mask);
    return PF_Err_NONE;
}

PF_Err path_vertex_info(PF_ProgPtr effect_ref, PF_PathOutlinePtr path, int32_t which,
                        PF_PathVertex* vertex) {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (vertex) *vertex = PF_PathVertex{};
    const PF_PathOutline* outline = find_checkout(r, effect_ref, path);
    if (!outline) return PF_Err_BAD_CALLBACK_PARAM;
    // which and vertex are passed on without a test here, and a false answer counts as one misuse.
    if (!host_io::mask_vertex_info(outline->mask, which, vertex)) {
        ++r.misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

// Takes a path id instead of a handle, so it needs no checkout and reads the instance's present
// mask, not the copy. If the mask was replaced while a path is out, the two can differ. An id
// without a mask counts as a misuse here, unlike in checkout_path.
PF_Err path_is_inverted(PF_ProgPtr effect_ref, PF_PathID path_id, bool* inverted) {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (inverted) *inverted = false;
    EffectInstance* effect = effect_from_ref(effect_ref);
    const host_io::Mask* mask = effect ? find_mask(*effect, path_id) : nullptr;
    if (!mask || !inverted) {
        ++r.misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *inverted = host_io::mask_is_inverted(*mask);
    return PF_Err_NONE;
}

// The entries are matched by position, so their order must follow the members of the suite
// structs. Both tables exist for the whole run, so the pointers given to the registry stay valid.
const PF_PathQuerySuite1 g_query_suite = {checkout_path, checkin_path};
const PF_PathDataSuite1 g_data_suite = {path_is_open, path_num_segments, path_vertex_info,
                                        path_is_inverted};

}  // namespace

void register_path_suites() {
    static std::once_flag once;
    // Later calls do nothing, so this can run for each new instance.
    std::call_once(once, [] {
        register_host_suite(kPFPathQuerySuite, kPFPathQuerySuiteVersion1, &g_query_suite);
        register_host_suite(kPFPathDataSuite, kPFPathDataSuiteVersion1, &g_data_suite);
    });
}

int64_t host_checked_out_paths() {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A path stays in the map until it is checked in, so the count returns to 0 once each
    // successful checkout has its check-in.
    return static_cast<int64_t>(r.live.size());
}

int64_t host_path_misuses() {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // One total for both suites and all instances.
    return r.misuses;
}

PathCheckoutCall host_last_path_checkout() {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Returned by value, so a later checkout cannot change what the caller holds.
    return r.last;
}

int64_t host_path_checkouts() {
    PathRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.checkouts;
}
