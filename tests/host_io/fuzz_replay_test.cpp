// Runs the fuzz entry point over seeds and many deterministic mutations of them, so that
// every test run exercises the readers the way a fuzzer would (the real fuzzer, built with
// clang and TESSALINE_FUZZ, starts from the seeds this test can write out).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "host/io/png_io.h"
#include "tests/host_io/fuzz_target.h"
#include "tests/host_io/test_files.h"

namespace {

std::string seed(uint8_t reader, uint8_t option, const std::string& body) {
    return std::string{static_cast<char>(reader), static_cast<char>(option)} + body;
}

std::vector<std::string> seeds(const host_io_test::TempDir& dir) {
    std::vector<std::string> all;
    all.push_back(seed(
        0, 0,
        R"({"closed": true, "inverted": false, "vertices": [[1, 2, 3, 4, 5, 6], [7.5, -8, 9e1, 1e-3, 0, 2]]})"));
    all.push_back(seed(0, 0, R"({"closed": false, "inverted": true, "vertices": []})"));
    host_io_test::RawPng raw;
    raw.width = 5;
    raw.height = 4;
    raw.color_type = PNG_COLOR_TYPE_PALETTE;
    raw.palette = {{1, 2, 3}, {200, 100, 50}};
    raw.trns_alpha = {0};
    raw.rows.assign(4, std::vector<uint8_t>{0, 1, 0, 1, 1});
    host_io_test::write_raw_png(dir.file("p.png"), raw);
    all.push_back(seed(1, 0, host_io_test::read_bytes(dir.file("p.png"))));
    raw = host_io_test::RawPng{};
    raw.width = 6;
    raw.height = 6;
    raw.bit_depth = 16;
    raw.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    raw.interlace = PNG_INTERLACE_ADAM7;
    for (int y = 0; y < 6; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 24; ++x)
            row.push_back(static_cast<uint8_t>(x * 11 + y * 3));
        raw.rows.push_back(row);
    }
    host_io_test::write_raw_png(dir.file("g.png"), raw);
    all.push_back(seed(1, 2, host_io_test::read_bytes(dir.file("g.png"))));
    auto image = host_io::make_image(7, 3, true);
    host_io::write_png(dir.file("d.png"), image.value);
    all.push_back(seed(1, 1, host_io_test::read_bytes(dir.file("d.png"))));
    // Parameter values, each for the definition (fuzz_target.cpp) that takes it: 0 integer
    // slider, 1 and 2 fixed sliders, 3 popup, 4 checkbox, 5 colour, 6 angle, 7 point. The same
    // text also goes to the --set / --key splitters and the label lookup.
    const std::pair<uint8_t, const char*> values[] = {
        {1, "0.35"},    {0, "15"},    {3, "u-like"},    {4, "on"},       {5, "#C0C0C0"},
        {6, "-360"},    {7, "50%,25%"}, {2, "-0.5e1"}, {6, "1e-5"},     {5, "255, 0, 12"}};
    for (const auto& [which, text] : values)
        all.push_back(seed(2, which, text));
    return all;
}

// A deterministic mutation: flips, overwrites with interesting bytes, cuts, inserts, repeats.
std::string mutate(const std::string& input, uint32_t& state) {
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::string out = input;
    const uint32_t steps = 1 + next() % 4;
    for (uint32_t s = 0; s < steps && out.size() > 2; ++s) {
        const size_t at = 2 + next() % (out.size() - 2);
        switch (next() % 6) {
            case 0:
                out[at] = static_cast<char>(out[at] ^ (1u << (next() % 8)));
                break;
            case 1: {
                static const char interesting[] = {0,
                                                   1,
                                                   0x7F,
                                                   static_cast<char>(0x80),
                                                   static_cast<char>(0xFF),
                                                   '[',
                                                   '"',
                                                   ',',
                                                   '9',
                                                   'e',
                                                   '-',
                                                   '%',
                                                   '#',
                                                   '.'};
                out[at] = interesting[next() % sizeof interesting];
                break;
            }
            case 2:
                out.resize(at);
                break;
            case 3:
                out.insert(at, 1, static_cast<char>(next()));
                break;
            case 4:
                out.insert(at, out.substr(at, next() % 16));
                break;
            default:
                out.erase(at, 1 + next() % 8);
                break;
        }
    }
    return out;
}

TEST(HostIoFuzz, SeedsAndTheirMutationsAreHandled) {
    host_io_test::TempDir dir;
    const std::vector<std::string> all = seeds(dir);
    if (const char* corpus = std::getenv("HOST_IO_WRITE_CORPUS")) {
        for (size_t i = 0; i < all.size(); ++i) {
            host_io_test::write_bytes(std::string(corpus) + "/seed_" + std::to_string(i), all[i]);
        }
    }
    // Every seed is a valid input: its reader must accept it. The mutations must be mostly
    // new inputs, and each reader must see some of them accepted and some refused; a mutator
    // that stopped changing its input, or a reader that refuses (or accepts) everything, shows
    // here.
    uint32_t state = 12345;
    int accepted[3] = {0, 0, 0}, refused[3] = {0, 0, 0};  // by reader: mask, PNG, value
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& s = all[i];
        const int reader = static_cast<uint8_t>(s[0]) % 4 < 2 ? static_cast<uint8_t>(s[0]) : 2;
        EXPECT_EQ(fuzz_one_input(reinterpret_cast<const uint8_t*>(s.data()), s.size()),
                  FuzzOutcome::accepted)
            << "seed " << i;
        std::set<std::string> distinct;
        for (int k = 0; k < 400; ++k) {
            const std::string m = mutate(s, state);
            if (m != s) distinct.insert(m);
            const FuzzOutcome outcome =
                fuzz_one_input(reinterpret_cast<const uint8_t*>(m.data()), m.size());
            accepted[reader] += outcome == FuzzOutcome::accepted;
            refused[reader] += outcome == FuzzOutcome::refused;
        }
        EXPECT_GT(distinct.size(), 100u) << "seed " << i << ": too few new inputs";
    }
    const char* const names[] = {"mask", "PNG", "value"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_GT(accepted[r], 0) << names[r] << ": no mutation was accepted";
        EXPECT_GT(refused[r], 0) << names[r] << ": no mutation was refused";
    }
}

}  // namespace
