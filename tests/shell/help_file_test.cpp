// The help path beside the module, from the module's path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/help_file.h"

namespace {

// These tests pin how the help file's path is derived from a module's path: the text up to the
// last separator is kept and the help file's name follows it. This wrapper fills its buffer with
// 'x' first, so the empty string required after a refusal must have been written by the call. A
// return of 0 is a refusal and comes back as ""; any other count must equal the string's length.
// The null-output and no-file cases call the functions directly, because the wrapper passes a real
// buffer.
std::string help_path(const std::string& module_path, size_t size = 2048) {
    std::string out(size, 'x');
    const size_t n = help_path_from_module_path(module_path.c_str(), out.data(), size);
    if (n == 0) {
        EXPECT_EQ(out[0], '\0') << "a refused path leaves an empty string";
        return "";
    }
    EXPECT_EQ(n, std::strlen(out.c_str()));
    return out.substr(0, n);
}

TEST(HelpFile, ThePathIsTheModuleDirectoryAndTheHelpFileName) {
    struct Case {
        const char* module;
        const char* help;
    };
    const Case cases[] = {
        {"D\\TessalineUp.AEX", "D\\qmtessaline.chm"},
        {"C:\\Program Files\\Host\\Plug-ins\\Tessaline.AEX",
         "C:\\Program Files\\Host\\Plug-ins\\qmtessaline.chm"},
        {"/opt/host/plug-ins/TessalineSingle.AEX", "/opt/host/plug-ins/qmtessaline.chm"},
        {"/opt/host/TessalineUp.AEX", "/opt/host/qmtessaline.chm"},
        // A renamed module still finds the help file beside it (a fixed cut would not).
        {"/opt/host/frost.aex", "/opt/host/qmtessaline.chm"},
        {"D:\\x/y\\Tessaline.AEX", "D:\\x/y\\qmtessaline.chm"},
        {"/Tessaline.AEX", "/qmtessaline.chm"},
        {"dir/", "dir/qmtessaline.chm"},
        // No directory at all: nothing to open.
        {"TessalineUp.AEX", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(help_path(c.module), c.help) << c.module;
}

TEST(HelpFile, InTheNormalCaseItEqualsCuttingTheModuleFileName) {
    const char* files[] = {"Tessaline.AEX", "TessalineUp.AEX", "TessalineSingle.AEX"};
    for (const char* file : files) {
        const std::string dir = "C:\\Plug-ins\\Quillmoor\\";
        const std::string module = dir + file;
        // Removing the 13 characters of "Tessaline.AEX" leaves the directory with its trailing
        // backslash, so the expected path needs no separator added.
        EXPECT_EQ(help_path(module),
                  module.substr(0, module.size() - std::strlen(file)) + "qmtessaline.chm");
    }
}

TEST(HelpFile, APathCutInsideTheFileNameStillGivesTheDirectory) {
    // What a 1024-character buffer holds of a module path whose file name did not fit.
    const std::string dir = "/" + std::string(1000, 'd') + "/";
    const std::string cut = (dir + "TessalineUp.AEX").substr(0, kModulePathBufferSize - 1);
    EXPECT_EQ(help_path(cut), dir + "qmtessaline.chm");
}

TEST(HelpFile, AResultThatDoesNotFitIsRefused) {
    const std::string module = "/plug-ins/TessalineUp.AEX";  // help path: 25 characters
    // The size counts the terminator: 10 characters of directory and 15 of file name need 26
    // bytes.
    EXPECT_EQ(help_path(module, 26), "/plug-ins/qmtessaline.chm");
    // One byte less gives an empty result, not a shortened path that would name another file.
    EXPECT_EQ(help_path(module, 25), "");
    // A null buffer is refused even though the size claims 100 bytes.
    EXPECT_EQ(help_path_from_module_path(module.c_str(), nullptr, 100), 0u);
    EXPECT_EQ(help_path_from_module_path(nullptr, nullptr, 0), 0u);
}

TEST(HelpFile, AModuleWithoutAFileHasNoHelpPath) {
    // The old text makes sure the empty string checked below was written by the call.
    char out[64] = "stale";
    EXPECT_EQ(help_file_path(nullptr, out, sizeof out), 0u);
    EXPECT_EQ(out[0], '\0');
    const ModuleInfo no_address{nullptr, nullptr};
    EXPECT_EQ(help_file_path(&no_address, out, sizeof out), 0u);
}

}  // namespace
