/*
 * Tests reading a mask path from JSON and the queries made on the result. read_mask takes a file
 * path and is used for the cases that touch the disk, while parse_mask takes the text and a name
 * for its messages, so malformed input can be tried without files. The later tests build a Mask in
 * memory and ask it for its segment count, its openness and single vertices, so they do not depend
 * on the parser.
 */
#include "host/io/mask_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/host_io/test_files.h"

namespace {

using host_io::Mask;
using host_io::parse_mask;

// Each vertex is six numbers: the point, then the in tangent, then the out tangent. They are
// expected back exactly as written, so tangents are positions and not offsets from the point; 290,
// 180 stays that way beside the point 300.5, 200.
TEST(MaskFile, ReadsAClosedPathWithItsAbsoluteTangents) {
    host_io_test::TempDir dir;
    const std::string path = dir.file("mask.json");
    // The last vertex mixes a negative, both exponent spellings and a minus zero, all of which
    // JSON allows: 1e3 must read as 1000 and 2E-2 as 0.02.
    host_io_test::write_bytes(path, R"({"closed": true, "inverted": false, "vertices": [
        [100, 200, 90, 210, 110, 190],
        [300.5, 200, 290, 180, 310, 220.25],
        [300, -40, 1e3, 2E-2, -0, 7]]})");
    auto mask = host_io::read_mask(path);
    ASSERT_TRUE(mask.ok()) << mask.error;
    EXPECT_TRUE(mask.value.closed);
    EXPECT_FALSE(mask.value.inverted);
    ASSERT_EQ(mask.value.vertices.size(), 3u);
    const host_io::MaskVertex& v = mask.value.vertices[1];
    EXPECT_EQ(std::vector<double>({v.x, v.y, v.in_x, v.in_y, v.out_x, v.out_y}),
              std::vector<double>({300.5, 200, 290, 180, 310, 220.25}));
    EXPECT_EQ(mask.value.vertices[2].in_x, 1000.0);
    EXPECT_EQ(mask.value.vertices[2].in_y, 0.02);

    // The keys come in another order here, and a mask without vertices is accepted.
    auto open = parse_mask(R"({"vertices": [], "inverted": true, "closed": false})", "m");
    ASSERT_TRUE(open.ok()) << open.error;
    EXPECT_FALSE(open.value.closed);
    EXPECT_TRUE(open.value.inverted);
    EXPECT_TRUE(open.value.vertices.empty());
}

TEST(MaskFile, RefusesMalformedFilesWithOneClearMessage) {
    const std::string ok_vertex = "[1, 2, 3, 4, 5, 6]";
    // Closes the object itself, so text appended to its result, like the \" x\" below, is trailing
    // junk after a complete document.
    auto doc = [&](const std::string& vertices) {
        return R"({"closed": true, "inverted": false, "vertices": )" + vertices + "}";
    };
    // Each pair holds the input and a part of the expected message. The \"invertd\" row has two
    // faults, an unknown key and a missing one, and must report the unknown key, since that points
    // at the typing error. Vertices and entries are counted from 0.
    const std::pair<std::string, std::string> cases[] = {
        {"", "not valid JSON"},
        {"{", "not valid JSON"},
        {doc("[" + ok_vertex + "]") + " x", "not valid JSON"},
        {doc("[[1, 2, 3, 4, 5, NaN]]"), "not valid JSON"},
        {"[1, 2]", "the file holds a list, not an object"},
        {R"({"inverted": false, "vertices": []})", "the key \"closed\" is missing"},
        {R"({"closed": true, "vertices": []})", "the key \"inverted\" is missing"},
        {R"({"closed": true, "inverted": false})", "the key \"vertices\" is missing"},
        {R"({"closed": 1, "inverted": false, "vertices": []})",
         "\"closed\" must be true or false, not a number"},
        {R"({"closed": true, "inverted": "no", "vertices": []})",
         "\"inverted\" must be true or false, not a string"},
        {R"({"closed": true, "inverted": false, "vertices": {}})",
         "\"vertices\" must be a list of [x, y, in_x, in_y, out_x, out_y], not an object"},
        {R"({"closed": true, "invertd": false, "vertices": []})", "unknown key \"invertd\""},
        {doc("[" + ok_vertex + ", [1, 2, 3, 4, 5]]"),
         "vertex 1 must be a list of six numbers [x, y, in_x, in_y, out_x, out_y]; it has 5 "
         "entries"},
        {doc("[[1, 2, 3, 4, 5, 6, 7]]"), "vertex 0 must be a list of six numbers"},
        {doc("[\"1,2,3,4,5,6\"]"),
         "vertex 0 must be a list of six numbers [x, y, in_x, in_y, "
         "out_x, out_y]; it is a string"},
        {doc("[[1, 2, 3, \"4\", 5, 6]]"), "vertex 0 entry 3 must be a number, not a string"},
        {doc("[[1, 2, 3, 4, null, 6]]"), "vertex 0 entry 4 must be a number, not null"},
        {doc("[[1, 2, 3, 4, 5, 1e999]]"), "not valid JSON (number overflow"},
    };
    for (const auto& [text, part] : cases) {
        SCOPED_TRACE(text);
        auto mask = parse_mask(text, "dir/m.json");
        ASSERT_FALSE(mask.ok());
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the name given to parse_mask.
        EXPECT_EQ(mask.error.rfind("bad mask \"dir/m.json\": ", 0), 0u) << mask.error;
        EXPECT_NE(mask.error.find(part), std::string::npos) << mask.error;
        // Parser messages and echoed input could carry line breaks; the error has to stay on one
        // line.
        EXPECT_EQ(mask.error.find('\n'), std::string::npos) << mask.error;
    }
}

TEST(MaskFile, UnreadableFilesNameThePath) {
    host_io_test::TempDir dir;
    EXPECT_EQ(host_io::read_mask(dir.file("none.json")).error,
              "cannot read mask \"" + dir.file("none.json") + "\": No such file or directory");
    // A folder can exist and still not be readable as a file, so it has a message of its own
    // instead of the system's error text.
    EXPECT_EQ(host_io::read_mask(dir.path()).error,
              "cannot read mask \"" + dir.path() + "\": it is a folder, not a file");
}

// Every coordinate is derived from the vertex index, so a mixed-up field or a wrong vertex shows.
// Vertex 2 becomes 2, 2.5 with tangents 1, 0 and 3, 4.
Mask mask_of(bool closed, size_t vertices) {
    Mask mask;
    mask.closed = closed;
    for (size_t i = 0; i < vertices; ++i) {
        const double k = static_cast<double>(i);
        mask.vertices.push_back({k, k + 0.5, k - 1, k - 2, k + 1, k + 2});
    }
    return mask;
}

// A closed mask has one more segment, from the last vertex back to the first, so a single closed
// vertex counts 1. An empty mask must give 0 in both cases and not -1 when open.
TEST(MaskFile, SegmentCountIsVerticesMinusOneWhenOpen) {
    const std::tuple<bool, size_t, int32_t> cases[] = {
        {false, 0, 0}, {true, 0, 0}, {false, 1, 0}, {true, 1, 1},
        {false, 2, 1}, {true, 2, 2}, {false, 4, 3}, {true, 4, 4},
    };
    for (const auto& [closed, vertices, segments] : cases) {
        EXPECT_EQ(host_io::mask_segment_count(mask_of(closed, vertices)), segments)
            << (closed ? "closed " : "open ") << vertices;
    }
    EXPECT_TRUE(host_io::mask_is_open(mask_of(false, 2)));
    EXPECT_FALSE(host_io::mask_is_open(mask_of(true, 2)));
}

TEST(MaskFile, VertexInfoIsBoundsChecked) {
    const Mask mask = mask_of(true, 3);
    PF_PathVertex vertex{};
    ASSERT_TRUE(host_io::mask_vertex_info(mask, 2, &vertex));
    EXPECT_EQ(std::vector<double>({vertex.x, vertex.y, vertex.tan_in_x, vertex.tan_in_y,
                                   vertex.tan_out_x, vertex.tan_out_y}),
              std::vector<double>({2, 2.5, 1, 0, 3, 4}));
    PF_PathVertex untouched{9, 9, 9, 9, 9, 9};
    // Index 3 equals the vertex count; even on a closed mask it is refused and does not wrap round
    // to vertex 0.
    for (int32_t which : {-1, 3, 4, INT32_MAX, INT32_MIN}) {
        EXPECT_FALSE(host_io::mask_vertex_info(mask, which, &untouched)) << which;
    }
    EXPECT_EQ(untouched.x, 9);
    EXPECT_FALSE(host_io::mask_vertex_info(mask_of(false, 0), 0, &untouched));
    // Index 0 is valid for this mask, so only the null output pointer can cause the refusal.
    EXPECT_FALSE(host_io::mask_vertex_info(mask, 0, nullptr));
}

}  // namespace
