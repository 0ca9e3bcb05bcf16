// The module loader on real shared objects: the three modules load; modules with a damaged
// PiPL, and libraries that are not modules, are refused with a clear reason and closed again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "host/host_counters.h"
#include "host/module_loader.h"

namespace {

std::string bin_dir() {
    const char* dir = std::getenv("TESSALINE_BIN_DIR");
    // A null pointer must not reach std::string, so an unset variable gives an empty directory and
    // the module paths then start at "/".
    return dir ? dir : "";
}

std::string fixture(const char* damage) {
    return std::string(TESSALINE_FIXTURE_DIR) + "/Damaged_" + damage + ".AEX";
}

bool still_loaded(const std::string& path) {
    // RTLD_NOLOAD never loads the library: it returns a handle only if the library is already
    // resident. That handle adds a reference, which the dlclose below gives back so that the probe
    // itself does not keep the library open.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST(Loader, TheThreeModulesLoadWithTheirIdentity) {
    const struct {
        const char* file;
        const char* name;
    } modules[] = {{"Tessaline.AEX", "Tessaline Basement"},
                   {"TessalineUp.AEX", "Tessaline Up"},
                   {"TessalineSingle.AEX", "Tessaline Single"}};
    for (const auto& m : modules) {
        // The result lives for one iteration, so each module's owner is destroyed before the next
        // load and before the counters are read after the loop.
        auto loaded = load_module(bin_dir() + "/" + m.file);
        ASSERT_TRUE(loaded.ok()) << m.file << ": " << loaded.error;
        const auto& module = loaded.value;
        EXPECT_EQ(module->identity.name, m.name);
        EXPECT_EQ(module->identity.entry_point, "main");
        EXPECT_EQ(module->my_version, 0x80600u);
        EXPECT_EQ(module->out_flags, 0x6008454);
    }
    // These are absolute zeros, not differences, so a handle or suite left over from earlier in
    // the process would fail here too.
    EXPECT_EQ(host_counters().live_handles, 0);
    EXPECT_EQ(host_counters().acquired_suites, 0);
}

TEST(Loader, DamagedModulesAreRefusedAndClosed) {
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fixture("vendor"), "vendor '8BIX'"},
        {fixture("truncated"), "truncated"},
        {fixture("entry"), "entry point 'mian'"},
        {fixture("version"), "version 0x80600 but the PiPL says 0x80601"},
        {fixture("flags"), "flags 0x6008454 but the PiPL says 0x6008455"},
        {fixture("kind"), "not an effect"},
        {bin_dir() + "/libVitrelle.so", "no resource table"},
        {fixture("missing"), "No such file"},
    };
    for (const auto& c : cases) {
        const auto refused = load_module(c.path);
        EXPECT_FALSE(refused.ok()) << c.path;
        EXPECT_EQ(refused.kind, host_io::ErrorKind::bad_input) << c.path;
        EXPECT_EQ(refused.value, nullptr) << c.path;
        const std::string& error = refused.error;
        // Each reason is only a part of the message, so the text around it may change while the
        // named value or cause must stay.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        // The residency check covers the fixtures alone. The path of libVitrelle.so lacks
        // "Damaged_" and is skipped; the missing fixture matches, and the probe finds nothing to
        // open.
        if (c.path.find("Damaged_") != std::string::npos) {
            EXPECT_FALSE(still_loaded(c.path)) << c.path << " was left open";
        }
    }
}

TEST(Loader, TheCommandRefusesADamagedModuleWithOneLineAndStatus2) {
    const std::string path = fixture("vendor");
    const char* argv[] = {"tessaline", "info", path.c_str(), "--json"};
    std::ostringstream out, err;
    // Standard output must stay empty even though --json is given: the refusal goes to the error
    // stream only.
    EXPECT_EQ(run_cli(4, argv, out, err), 2);
    EXPECT_EQ(out.str(), "");
    const std::string line = err.str();
    // The first newline must also be the last character: "a\nb\n" has it at 1 while size - 1 is 3.
    // Empty text would satisfy this comparison as well, because npos equals 0 - 1, so the search
    // below is what proves that a message exists.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;  // exactly one line
    EXPECT_NE(line.find("PiPL 16000 refused: property 'kind' has vendor '8BIX'"), std::string::npos)
        << line;
}

}  // namespace
