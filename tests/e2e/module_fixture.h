// Shared pieces of the end-to-end tests: the built modules, loaded through the host library,
// and the check that the host got back everything it handed out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/host_counters.h"
#include "host/module_loader.h"
#include "platform/graphics.h"
#include "platform/page_memory.h"

struct ModuleCase {
    const char* short_name;  // as the tessaline command takes it
    const char* file;
    const char* name;
};

inline const std::vector<ModuleCase>& all_modules() {
    static const std::vector<ModuleCase> modules = {
        {"basement", "Tessaline.AEX", "Tessaline Basement"},
        {"up", "TessalineUp.AEX", "Tessaline Up"},
        {"single", "TessalineSingle.AEX", "Tessaline Single"},
    };
    return modules;
}

inline std::string module_path(const char* file) {
    const char* dir = std::getenv("TESSALINE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + file;
}

inline std::unique_ptr<LoadedModule> load_test_module(const char* file) {
    host_io::Result<std::unique_ptr<LoadedModule>> module = load_module(module_path(file));
    EXPECT_TRUE(module.ok()) << file << ": " << module.error;
    return std::move(module.value);
}

// Every test that runs module commands derives from this: at the end nothing the host handed
// out is still held, and nothing was misused.
class HostAccountingTest : public ::testing::Test {
  protected:
    void SetUp() override { before_ = host_counters(); }
    void TearDown() override {
        const HostCounters now = host_counters();
        EXPECT_EQ(now.live_handles, 0) << describe_host_counters(now);
        EXPECT_EQ(now.acquired_suites, 0) << describe_host_counters(now);
        EXPECT_EQ(now.checked_out_params, 0) << describe_host_counters(now);
        EXPECT_EQ(now.handle_misuses, before_.handle_misuses) << describe_host_counters(now);
        EXPECT_EQ(now.suite_misuses, before_.suite_misuses) << describe_host_counters(now);
        EXPECT_EQ(now.checkout_misuses, before_.checkout_misuses) << describe_host_counters(now);
        // And the platform's objects: page memory, bitmaps, device contexts.
        EXPECT_EQ(page_live_blocks(), 0);
        EXPECT_EQ(platform_live_bitmaps(), 0);
        EXPECT_EQ(platform_live_contexts(), 0);
    }

  private:
    HostCounters before_;
};

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the tessaline command in this process.
inline CliResult run_tessaline(std::vector<std::string> args) {
    args.insert(args.begin(), "tessaline");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = run_cli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}
