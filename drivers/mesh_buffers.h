// Flattened-mesh memory kept from one render to the next: the frames of a sequence write their
// meshes into memory that is already mapped and touched, instead of fresh page-memory blocks
// that fault in page by page. The arrays are the module's own heap blocks, like the store's slab
// chunks, not page memory: page memory is what a render obtains and gives back. One set per
// module (growth_mesh_buffers()); the growth plug-ins free it at sequence setdown and flatten
// and after a failed render, and it is freed at unload.
//
// A set lends its arrays to one mesh at a time; a build that finds them lent (another render
// still holds them) or cannot grow them allocates page memory of its own, as before.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/scene_records.h"

class MeshBuffers {
  public:
    MeshBuffers() = default;
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;
    ~MeshBuffers();

    // Arrays for `triangles` triangles (3 points each), grown when they are smaller. False,
    // with both pointers null, when the arrays are lent or memory cannot be had. The arrays
    // hold whatever was written last: a build writes every slot it uses whole.
    bool lend(int64_t triangles, __Point3ds*& points, __Triangle3ds*& triangle_array) noexcept;
    // The arrays come back from the mesh they were lent to.
    void give_back() noexcept;
    // Frees the arrays unless they are lent (then they go when they come back).
    void release() noexcept;

    // Triangles the arrays hold (0: none allocated).
    int64_t capacity() const noexcept;

  private:
    void free_arrays() noexcept;

    mutable std::mutex mutex_;
    __Point3ds* points_ = nullptr;
    __Triangle3ds* triangles_ = nullptr;
    int64_t capacity_ = 0;
    bool lent_ = false;
    bool release_when_back_ = false;
};

// The module's one set.
MeshBuffers& growth_mesh_buffers() noexcept;
