// tessaline info MODULE [--json]: the PiPL properties and what global setup returned.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_support.h"
#include "cli/subcommands.h"

namespace {

using Json = nlohmann::ordered_json;

struct InfoOptions {
    std::string module;
    bool json = false;
};

std::string hex32(uint32_t v) {
    // The text needs 11 chars: "0x", eight digits and the terminator. 255 gives "0x000000FF".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Two digits and the terminator. The bytes 0x0a and 0xff come out as "0aff", the leading zero
    // keeping two digits per byte.
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Picks the JSON type by kind: a string for the textual kinds, a two-element array for a version,
// a number for int32. Raw data breaks out of the switch to the hex string at the end.
Json value_json(const PiplProperty& p) {
    switch (p.kind) {
        case PiplValueKind::four_cc:
        case PiplValueKind::text:
        case PiplValueKind::c_string:
            return p.text;
        case PiplValueKind::version:
            return Json::array({p.major, p.minor});
        case PiplValueKind::int32:
            return p.number;
        case PiplValueKind::raw:
            break;
    }
    return hex_bytes(p.data);
}

// The plain-text counterpart of value_json. Strings are quoted but four-character codes are not,
// and an int32 appears in both bases, so -1 reads "0xFFFFFFFF (-1)". Raw data gets the prefix
// "bytes " to tell its hex digits from text.
std::string value_text(const PiplProperty& p) {
    switch (p.kind) {
        case PiplValueKind::four_cc:
            return p.text;
        case PiplValueKind::text:
        case PiplValueKind::c_string:
            return "\"" + p.text + "\"";
        case PiplValueKind::version:
            return std::to_string(p.major) + "." + std::to_string(p.minor);
        case PiplValueKind::int32:
            return hex32(static_cast<uint32_t>(p.number)) + " (" + std::to_string(p.number) + ")";
        case PiplValueKind::raw:
            break;
    }
    return "bytes " + hex_bytes(p.data);
}

int run_info(CliStreams& io, const InfoOptions& options) {
    std::unique_ptr<LoadedModule> module = open_module(io, options.module);
    if (!module) return kExitBadInput;

    // This branch returns before the text report, so stdout carries a single JSON document.
    if (options.json) {
        // Made an array explicitly, so a module with no properties prints [] and not null.
        Json pipl = Json::array();
        for (const PiplProperty& p : module->pipl.properties)
            pipl.push_back({{"vendor", p.vendor}, {"key", p.key}, {"value", value_json(p)}});
        // ordered_json keeps insertion order, so the keys print in the order written here.
        Json doc = {{"module", module->path},
                    {"pipl", pipl},
                    {"global_setup",
                     {{"my_version", module->my_version}, {"out_flags", module->out_flags}}}};
        io.out << doc.dump(2) << "\n";
        return kExitOk;
    }

    io.out << module->identity.name << " (" << module->path << ")\n";
    io.out << "PiPL 16000, " << module->pipl.properties.size() << " properties:\n";
    for (const PiplProperty& p : module->pipl.properties)
        io.out << "  " << p.vendor << " " << p.key << "  " << value_text(p) << "\n";
    // out_flags is cast because hex32 takes an unsigned value; the bits stay the same.
    io.out << "global setup: my_version " << hex32(module->my_version) << ", out_flags "
           << hex32(static_cast<uint32_t>(module->out_flags)) << "\n";
    return kExitOk;
}

}  // namespace

SubcommandAction define_info_command(CLI::App& sub) {
    // Shared with the returned action, because the parser writes into these fields only after this
    // function has ended.
    auto options = std::make_shared<InfoOptions>();
    sub.add_option("MODULE", options->module, "module path, or basement, up or single")->required();
    sub.add_flag("--json", options->json, "print JSON");
    return [options](CliStreams& io) { return run_info(io, *options); };
}
