// The per-sequence bump texture through the real modules: built from resource 999 at sequence
// setup, rebuilt by re-setup only when absent, freed by flatten and setdown, -108 when the host
// has no memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/effect_instance.h"
#include "host/handles.h"
#include "module_fixture.h"
#include "platform/module.h"

namespace {

using Texture = std::vector<uint8_t>;
using Grey = std::array<std::array<int, 40>, 40>;  // [y][x], y = 0 the top row

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The red levels of the committed 40 x 40, 24-bit resource file, read here on its own.
Grey resource_999_levels(const std::vector<uint8_t>& bmp) {
    Grey grey{};
    EXPECT_GE(bmp.size(), 54u);
    if (bmp.size() < 54) return grey;
    const uint32_t offset = le32(bmp, 10);
    const int32_t width = static_cast<int32_t>(le32(bmp, 18));
    const int32_t height = static_cast<int32_t>(le32(bmp, 22));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(std::abs(height), 40);
    EXPECT_EQ(bmp[28], 24);  // bits per pixel
    const size_t stride = (3 * 40 + 3) & ~size_t{3};
    for (int y = 0; y < 40; ++y) {
        const int row = height > 0 ? 39 - y : y;  // positive height: bottom-up rows
        for (int x = 0; x < 40; ++x) {
            const size_t at = offset + row * stride + 3 * x;  // blue, green, red
            EXPECT_EQ(bmp[at], bmp[at + 2]);                  // grey throughout
            EXPECT_EQ(bmp[at + 1], bmp[at + 2]);
            grey[y][x] = bmp[at + 2];
        }
    }
    return grey;
}

std::string resource_999_path() {
    return std::string(TESSALINE_SOURCE_DIR) + "/plugins/shared/resources/bitmap_999.bmp";
}

Texture texture_of(PF_Handle handle) {
    EXPECT_EQ(host_get_handle_size(handle), 4800u);
    auto* bytes = static_cast<const uint8_t*>(host_lock_handle(handle));
    Texture t(bytes, bytes + 4800);
    host_unlock_handle(handle);
    return t;
}

class SequenceData : public HostAccountingTest {};

TEST_F(SequenceData, TheResourceIsTheRayImageAndEachModuleCarriesIt) {
    const std::vector<uint8_t> file = read_file(resource_999_path());
    const Grey grey = resource_999_levels(file);
    int lowest = 255, highest = 0;
    for (const auto& row : grey)
        for (int g : row)
            lowest = std::min(lowest, g), highest = std::max(highest, g);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 246);
    EXPECT_EQ(grey[0][0], 0);  // black ground in the top corners
    EXPECT_EQ(grey[0][39], 0);
    EXPECT_GT(grey[39][20], 0);  // the rays start at the middle of the bottom edge

    for (const ModuleCase& m : all_modules()) {
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        const ResourceEntry* entry = find_resource(&module->info, "BITMAP", 999);
        ASSERT_NE(entry, nullptr) << m.name;
        EXPECT_EQ(std::vector<uint8_t>(entry->data, entry->data + entry->size), file) << m.name;
    }
}

TEST_F(SequenceData, SetupBuildsTheTextureFromResource999) {
    const Grey grey = resource_999_levels(read_file(resource_999_path()));
    for (const ModuleCase& m : all_modules()) {
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        auto effect = create_effect(*module, 640, 360);
        PF_OutData out{};
        ASSERT_EQ(run_command(*effect, PF_Cmd_SEQUENCE_SETUP, nullptr, nullptr, &out), PF_Err_NONE);
        ASSERT_NE(effect->sequence_data, nullptr) << m.name;
        EXPECT_EQ(out.flat_sdata_size, 4) << m.name;
        const Texture t = texture_of(effect->sequence_data);
        EXPECT_EQ(t[0], grey[0][0]) << "byte 0 is the top-left pixel";
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 3; ++k)  // all three bytes carry the grey level
                    ASSERT_EQ(t[3 * (40 * y + x) + k], grey[y][x])
                        << m.name << " pixel " << x << "," << y << " byte " << k;
        EXPECT_EQ(finish_effect(*effect), PF_Err_NONE);
        EXPECT_EQ(effect->sequence_data, nullptr);
    }
}

TEST_F(SequenceData, ResetupKeepsATextureAndRebuildsAMissingOne) {
    auto module = load_test_module("TessalineSingle.AEX");
    ASSERT_TRUE(module);
    auto effect = create_effect(*module, 640, 360);
    ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
    const PF_Handle first = effect->sequence_data;
    const Texture built = texture_of(first);

    // Right after setup: the same handle, unchanged, and no second handle.
    EXPECT_EQ(run_command(*effect, PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    EXPECT_EQ(effect->sequence_data, first);
    EXPECT_EQ(texture_of(first), built);
    EXPECT_EQ(host_live_handles(), 1);

    // Flatten frees it; the re-setup that follows builds an equal texture.
    EXPECT_EQ(run_command(*effect, PF_Cmd_SEQUENCE_FLATTEN), PF_Err_NONE);
    EXPECT_EQ(effect->sequence_data, nullptr);
    EXPECT_FALSE(host_handle_is_live(first));
    EXPECT_EQ(host_live_handles(), 0);
    EXPECT_EQ(run_command(*effect, PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    ASSERT_NE(effect->sequence_data, nullptr);
    EXPECT_EQ(texture_of(effect->sequence_data), built);
    EXPECT_EQ(finish_effect(*effect), PF_Err_NONE);
}

TEST_F(SequenceData, FlattenThenSetdownFreesOnce) {
    auto module = load_test_module("Tessaline.AEX");
    ASSERT_TRUE(module);
    auto effect = create_effect(*module, 640, 360);
    ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
    const int64_t misuses = host_handle_misuses();
    PF_OutData out{};
    EXPECT_EQ(run_command(*effect, PF_Cmd_SEQUENCE_FLATTEN, nullptr, nullptr, &out), PF_Err_NONE);
    EXPECT_EQ(out.sequence_data, nullptr);
    EXPECT_EQ(host_live_handles(), 0);
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(run_command(*effect, PF_Cmd_SEQUENCE_SETDOWN, nullptr, nullptr, &out), PF_Err_NONE);
    EXPECT_EQ(out.sequence_data, nullptr);
    // The second command found nothing to free and disposed nothing.
    EXPECT_EQ(host_handle_misuses(), misuses);
}

TEST_F(SequenceData, ARefusedAllocationAnswersMinus108WithNoHandle) {
    for (const ModuleCase& m : all_modules()) {
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        auto effect = create_effect(*module, 640, 360);
        host_handles_fail_after(0);
        PF_OutData out;
        std::memset(&out, 0x5A, sizeof out);
        out.sequence_data = nullptr;
        const PF_Err err = call_module(*effect, PF_Cmd_SEQUENCE_SETUP, out);
        host_handles_fail_after(-1);
        EXPECT_EQ(err, -108) << m.name;
        EXPECT_EQ(out.sequence_data, nullptr) << m.name;
        EXPECT_EQ(host_live_handles(), 0);
        // The re-setup after a failed setup finds nothing and builds the texture.
        EXPECT_EQ(run_command(*effect, PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
        EXPECT_NE(effect->sequence_data, nullptr);
        EXPECT_EQ(finish_effect(*effect), PF_Err_NONE);
    }
}

}  // namespace
