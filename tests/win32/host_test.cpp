// The Windows host core with the real modules, under wine: modules loaded from the build's
// folder (LoadLibraryEx, the PiPL through FindResource), rendered and unloaded over and over,
// and the About box run as a real modal dialog over a real main window.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/host_counters.h"
#include "host/module_loader.h"
#include "host/render_session.h"
#include "tests/win32/test_support.h"

namespace {

using win32_test::bin_dir;

// Bytes of committed private memory in the process (heaps, page blocks, thread stacks).
int64_t committed_private_bytes() {
    int64_t total = 0;
    MEMORY_BASIC_INFORMATION info{};
    const char* at = nullptr;
    while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += static_cast<int64_t>(info.RegionSize);
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Threads of this process now.
int process_threads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        n += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return n;
}

void expect_host_counters_zero() {
    const HostCounters c = host_counters();
    EXPECT_EQ(c.live_handles, 0);
    EXPECT_EQ(c.acquired_suites, 0);
    EXPECT_EQ(c.checked_out_params, 0);
    EXPECT_EQ(c.checked_out_paths, 0);
    EXPECT_EQ(c.handle_misuses + c.suite_misuses + c.checkout_misuses + c.path_misuses, 0)
        << describe_host_counters(c);
}

// One effect of `file`, rendered once at 640 x 360; `threads_loaded`: the process's threads
// after the render, before the unload.
void load_render_unload(const char* file, int threads, int* threads_loaded = nullptr) {
    host_io::Result<std::unique_ptr<LoadedModule>> loaded = load_module(bin_dir() + "/" + file);
    ASSERT_TRUE(loaded.ok()) << file << ": " << loaded.error;
    std::unique_ptr<LoadedModule> module = std::move(loaded.value);
    EXPECT_NE(GetModuleHandleA(file), nullptr);
    {
        SessionOptions options;
        options.width = 640;
        options.height = 360;
        options.threads = threads;
        host_io::Result<std::unique_ptr<RenderSession>> opened =
            RenderSession::open(*module, options);
        ASSERT_TRUE(opened.ok()) << opened.error;
        RenderSession& session = *opened.value;
        host_io::Image output;
        const host_io::Status status = session.render(0, output);
        EXPECT_TRUE(status.ok()) << status.error;
        EXPECT_EQ(output.width, 640);
        EXPECT_TRUE(session.close().ok());
    }
    if (threads_loaded != nullptr) *threads_loaded = process_threads();
    module.reset();  // global setdown, FreeLibrary
    EXPECT_EQ(GetModuleHandleA(file), nullptr) << file << " is still loaded";
    expect_host_counters_zero();
}

// The engine's workers stay parked after a render and end at the module's global setdown, before
// FreeLibrary, so FreeLibrary and the exit join nothing: the cycles render with several threads.
constexpr int kCycleThreads = 4;

TEST(UnloadCycles, TwentyLoadRenderFreeCyclesGiveEverythingBack) {
    const char* files[] = {"Tessaline.AEX", "TessalineUp.AEX", "TessalineSingle.AEX"};
    load_render_unload(files[0], kCycleThreads);  // first use: heaps and runtime settle
    const int64_t baseline = committed_private_bytes();
    const int threads = process_threads();
    ASSERT_GT(threads, 0);
    for (int cycle = 1; cycle < 20; ++cycle) {
        int loaded = 0;
        load_render_unload(files[cycle % 3], kCycleThreads, &loaded);
        if (HasFatalFailure()) return;
        // The 3 workers beside the rendering thread wait parked for the next render; none
        // outlives the module's setdown.
        EXPECT_EQ(loaded, threads + kCycleThreads - 1) << "cycle " << cycle;
        EXPECT_EQ(process_threads(), threads) << "cycle " << cycle;
    }
    // One render's page blocks are several megabytes (frames of 640 x 360 x 4 channels, the
    // texture, the mesh arrays): a block left behind per cycle would add far more than this.
    EXPECT_LT(committed_private_bytes() - baseline, int64_t{1} << 20);
}

TEST(Modules, AreRefusedWithTheSystemsReasonWhenMissing) {
    const host_io::Result<std::unique_ptr<LoadedModule>> loaded =
        load_module(bin_dir() + "/NoSuchModule.AEX");
    EXPECT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error.find("system error"), std::string::npos) << loaded.error;
}

}  // namespace
