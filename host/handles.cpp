/*
 * Keeps live handles in one process-wide table keyed by the handle value, and looks a handle up
 * there before touching its record. The host functions hold the table's mutex while they work, but
 * the pointer a lock returns is used outside it.
 */
#include "host/handles.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

struct PF_HandleRecord {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t size = 0;
    int32_t locks = 0;
};

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<PF_Handle, std::unique_ptr<PF_HandleRecord>> live;
    int64_t misuses = 0;
    // Allocations still allowed before failures begin, -1 for no limit. With 2, two calls count it
    // down to 0 and the third gets null.
    int64_t fail_after = -1;
};

HandleTable& table() {
    static HandleTable t;
    return t;
}

// The record of a live handle, or null (counted as a misuse). Called under the mutex.
PF_HandleRecord* live_record(HandleTable& t, PF_Handle handle) {
    auto it = t.live.find(handle);
    if (it == t.live.end()) {
        ++t.misuses;
        return nullptr;
    }
    return it->second.get();
}

}  // namespace

PF_Handle host_new_handle(uint64_t size) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.fail_after == 0 || size > kMaxHandleBytes) return nullptr;
    if (t.fail_after > 0) --t.fail_after;
    auto record = std::make_unique<PF_HandleRecord>();
    // A size of 0 still gets one byte, so a null here means only that memory ran out.
    record->bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!record->bytes) return nullptr;
    std::memset(record->bytes.get(), 0xA5, size);
    record->size = size;
    // The handle is the record's own heap address, which stays the same when the unique_ptr moves
    // into the map.
    PF_Handle handle = record.get();
    t.live.emplace(handle, std::move(record));
    return handle;
}

void* host_lock_handle(PF_Handle handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    PF_HandleRecord* r = live_record(t, handle);
    if (!r) return nullptr;
    ++r->locks;
    return r->bytes.get();
}

void host_unlock_handle(PF_Handle handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    PF_HandleRecord* r = live_record(t, handle);
    if (!r) return;
    if (r->locks == 0) {
        ++t.misuses;
        return;
    }
    --r->locks;
}

void host_dispose_handle(PF_Handle handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Erasing frees the record and its bytes whatever the lock count, which ends the life of
    // pointers from host_lock_handle.
    if (live_record(t, handle)) t.live.erase(handle);
}

uint64_t host_get_handle_size(PF_Handle handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    PF_HandleRecord* r = live_record(t, handle);
    // 0 can mean an empty handle or an unknown one; only the unknown one adds a misuse.
    return r ? r->size : 0;
}

int64_t host_live_handles() {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return static_cast<int64_t>(t.live.size());
}

int64_t host_handle_misuses() {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.misuses;
}

bool host_handle_is_live(PF_Handle handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Searches the map directly, because live_record would count a question about a dead handle as
    // a misuse.
    return t.live.count(handle) != 0;
}

void host_handles_fail_after(int64_t successes) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.fail_after = successes < 0 ? -1 : successes;
}
