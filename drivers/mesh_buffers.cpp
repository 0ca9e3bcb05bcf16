/*
 * Keeps one pair of point and triangle arrays between renders and hands it to one borrower at a
 * time. A mutex guards the state: lend marks the arrays as out, give_back ends the loan, and a
 * release during a loan is only noted, then carried out by give_back.
 */
#include "drivers/mesh_buffers.h"

#include <cstddef>
#include <new>

namespace {

constexpr std::align_val_t kAlignment{64};

void* allocate(size_t bytes) {
    return ::operator new(bytes, kAlignment, std::nothrow);
}

void deallocate(void* block) {
    if (block) ::operator delete(block, kAlignment);
}

}  // namespace

MeshBuffers::~MeshBuffers() {
    free_arrays();
}

bool MeshBuffers::lend(int64_t triangles, __Point3ds*& points,
                       __Triangle3ds*& triangle_array) noexcept {
    points = nullptr;
    triangle_array = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (lent_ || triangles <= 0) return false;
    if (triangles > capacity_) {
        // The old arrays go before larger ones are requested, so the two sizes never coexist;
        // capacity_ stays 0 until both allocations succeed.
        free_arrays();
        const size_t n = static_cast<size_t>(triangles);
        points_ = static_cast<__Point3ds*>(allocate(n * 3 * sizeof(__Point3ds)));
        triangles_ = static_cast<__Triangle3ds*>(allocate(n * sizeof(__Triangle3ds)));
        if (!points_ || !triangles_) {
            free_arrays();
            return false;
        }
        capacity_ = triangles;
    }
    lent_ = true;
    release_when_back_ = false;
    points = points_;
    triangle_array = triangles_;
    return true;
}

void MeshBuffers::give_back() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    lent_ = false;
    if (release_when_back_) free_arrays();
    release_when_back_ = false;
}

void MeshBuffers::release() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lent_) {
        release_when_back_ = true;
        return;
    }
    free_arrays();
}

int64_t MeshBuffers::capacity() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

// Takes no lock: lend, give_back and release call it with mutex_ already held, and locking a
// std::mutex twice in one thread is undefined.
void MeshBuffers::free_arrays() noexcept {
    deallocate(points_);
    deallocate(triangles_);
    points_ = nullptr;
    triangles_ = nullptr;
    capacity_ = 0;
}

MeshBuffers& growth_mesh_buffers() noexcept {
    static MeshBuffers buffers;
    return buffers;
}
