/*
 * Turns mask JSON into a Mask and answers segment and vertex queries on it. read_mask loads the
 * file under a size limit and passes the text to parse_mask, which parses the JSON and has
 * parse_document check its structure strictly before a Mask comes back. Library exceptions end in
 * parse_mask as one-line failures. The queries at the end only read a finished Mask and share no
 * other state.
 */
#include "host/io/mask_file.h"

#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "host/io/read_file_p.h"

namespace host_io {

namespace {

// 64 MiB, the limit read_mask hands to the file reader.
constexpr size_t kMaxMaskFileBytes = size_t{64} << 20;
constexpr const char* kVertexForm = "[x, y, in_x, in_y, out_x, out_y]";

using nlohmann::json;

// Blanks control characters so that text taken from the file cannot break a message over several
// lines. The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
// negative, compare below 0x20 and be lost.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

const char* type_name(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "true/false";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "an object";
        case json::value_t::binary:
            return "binary data";
        case json::value_t::discarded:
            return "nothing";
        // The library keeps signed, unsigned and floating-point numbers as separate types; all
        // three land here.
        default:
            return "a number";
    }
}

Result<Mask> parse_document(const json& document, const std::string& prefix) {
    auto fail = [&](const std::string& why) { return Result<Mask>::failure(prefix + why); };
    if (!document.is_object()) {
        return fail(std::string("the file holds ") + type_name(document) +
                    ", not an object with \"closed\", \"inverted\" and \"vertices\"");
    }
    // Runs before the required keys are looked up, so a misspelt key is reported by its own name
    // and not as a missing one.
    for (const auto& item : document.items()) {
        if (item.key() != "closed" && item.key() != "inverted" && item.key() != "vertices") {
            return fail("unknown key \"" + one_line(item.key()) +
                        "\"; the keys are \"closed\", \"inverted\" and \"vertices\"");
        }
    }
    Mask mask;
    // Both flags share one set of checks; the key is made a std::string before the comparison that
    // picks the field, since comparing the bare pointers would compare addresses.
    for (const char* key : {"closed", "inverted"}) {
        const auto found = document.find(key);
        if (found == document.end()) return fail(std::string("the key \"") + key + "\" is missing");
        if (!found->is_boolean()) {
            return fail(std::string("\"") + key + "\" must be true or false, not " +
                        type_name(*found));
        }
        (std::string(key) == "closed" ? mask.closed : mask.inverted) = found->get<bool>();
    }
    const auto vertices = document.find("vertices");
    if (vertices == document.end()) return fail("the key \"vertices\" is missing");
    if (!vertices->is_array()) {
        return fail(std::string("\"vertices\" must be a list of ") + kVertexForm + ", not " +
                    type_name(*vertices));
    }
    mask.vertices.reserve(vertices->size());
    // Counts from 0, as the entry numbers in the messages do, so the second vertex is reported as
    // "vertex 1".
    size_t index = 0;
    for (const json& vertex : *vertices) {
        const std::string which = "vertex " + std::to_string(index);
        if (!vertex.is_array() || vertex.size() != 6) {
            const std::string got = vertex.is_array()
                                        ? "it has " + std::to_string(vertex.size()) + " entries"
                                        : std::string("it is ") + type_name(vertex);
            return fail(which + " must be a list of six numbers " + kVertexForm + "; " + got);
        }
        double numbers[6];
        for (size_t k = 0; k < 6; ++k) {
            if (!vertex[k].is_number()) {
                return fail(which + " entry " + std::to_string(k) + " must be a number, not " +
                            type_name(vertex[k]));
            }
            // Integers are accepted and converted, so 3 and 3.0 give the same coordinate.
            numbers[k] = vertex[k].get<double>();
            if (!std::isfinite(numbers[k])) {
                return fail(which + " entry " + std::to_string(k) + " is not a finite number");
            }
        }
        mask.vertices.push_back(
            MaskVertex{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]});
        ++index;
    }
    return Result<Mask>::success(std::move(mask));
}

}  // namespace

Result<Mask> parse_mask(std::string_view text, const std::string& name) {
    const std::string prefix = "bad mask \"" + name + "\": ";
    // Covers parse_document as well as the parser, so a failed allocation while the vertices are
    // filled is also returned as a failure.
    try {
        const json document = json::parse(text.begin(), text.end());
        // json::exception derives from std::exception, so its handler has to come first to keep
        // the parser's explanation.
        return parse_document(document, prefix);
    } catch (const json::exception& e) {
        std::string what = e.what();
        // The library starts its messages with a bracketed identifier; everything up to and
        // including "] " is cut, leaving the readable part.
        const size_t bracket = what.find("] ");
        if (bracket != std::string::npos) what.erase(0, bracket + 2);
        return Result<Mask>::failure(prefix + "not valid JSON (" + one_line(what) + ")");
    } catch (const std::exception&) {
        return Result<Mask>::failure(prefix + "out of memory");
    }
}

Result<Mask> read_mask(const std::string& path) {
    std::string text;
    std::string reason;
    if (!read_whole_file(path, kMaxMaskFileBytes, &text, &reason)) {
        return Result<Mask>::failure("cannot read mask \"" + path + "\": " + reason);
    }
    return parse_mask(text, path);
}

int32_t mask_segment_count(const Mask& mask) {
    const size_t v = mask.vertices.size();
    // Without this test, v - 1 would wrap around to a huge size_t for an empty open path.
    if (v == 0) return 0;
    // Four vertices give 4 segments when closed and 3 when open; a single vertex gives 1 or 0.
    // Counts beyond INT32_MAX are clamped to it.
    const size_t segments = mask.closed ? v : v - 1;
    return segments > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(segments);
}

bool mask_vertex_info(const Mask& mask, int32_t which, PF_PathVertex* vertex) {
    // The negative test comes before the cast to size_t, so the cast only sees values it keeps
    // unchanged.
    if (vertex == nullptr || which < 0 || static_cast<size_t>(which) >= mask.vertices.size()) {
        return false;
    }
    const MaskVertex& m = mask.vertices[static_cast<size_t>(which)];
    *vertex = PF_PathVertex{m.x, m.y, m.in_x, m.in_y, m.out_x, m.out_y};
    return true;
}

}  // namespace host_io
