// `tessaline info MODULE --json`: the eleven properties in order with their values, and global
// setup's answer equal to eVER and eGLO.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "module_fixture.h"

namespace {

using nlohmann::json;

// Runs the info command inside the test process and judges it by exit status, standard output and
// standard error. The JSON form is parsed and compared as a whole, the text form is searched for
// fixed fragments, and bad arguments must leave standard output empty.
class InfoCommand : public HostAccountingTest {};

TEST_F(InfoCommand, JsonListsTheElevenPropertiesInOrder) {
    for (const ModuleCase& m : all_modules()) {
        const CliResult r = run_tessaline({"info", m.short_name, "--json"});
        // Fatal, because parsing the empty output of a failed command would throw and hide the
        // message in r.err.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const json doc = json::parse(r.out);
        EXPECT_NE(doc["module"].get<std::string>().find(m.file), std::string::npos);

        // Array comparison depends on order, while the keys inside an object do not. A list such
        // as {2, 0} stays an array because its elements are not key and value pairs.
        const json expected = json::array({
            {{"vendor", "8BIM"}, {"key", "kind"}, {"value", "eFKT"}},
            {{"vendor", "8BIM"}, {"key", "name"}, {"value", m.name}},
            {{"vendor", "8BIM"}, {"key", "catg"}, {"value", "Quillmoor Effect"}},
            {{"vendor", "8BIM"}, {"key", "wx86"}, {"value", "main"}},
            {{"vendor", "8BIM"}, {"key", "ePVR"}, {"value", {2, 0}}},
            {{"vendor", "8BIM"}, {"key", "eSVR"}, {"value", {12, 5}}},
            {{"vendor", "8BIM"}, {"key", "eVER"}, {"value", 525824}},
            {{"vendor", "8BIM"}, {"key", "eINF"}, {"value", 0}},
            {{"vendor", "8BIM"}, {"key", "eGLO"}, {"value", 100697172}},
            {{"vendor", "8BIM"}, {"key", "eMNA"}, {"value", m.name}},
            {{"vendor", "8BIM"}, {"key", "aeFL"}, {"value", 0}},
        });
        EXPECT_EQ(doc["pipl"], expected) << m.name;
        EXPECT_EQ(doc["global_setup"]["my_version"], 525824) << m.name;
        EXPECT_EQ(doc["global_setup"]["out_flags"], 100697172) << m.name;
        // Positions 6 and 8 are eVER and eGLO in the list above.
        EXPECT_EQ(doc["global_setup"]["my_version"], doc["pipl"][6]["value"]);
        EXPECT_EQ(doc["global_setup"]["out_flags"], doc["pipl"][8]["value"]);
    }
}

TEST_F(InfoCommand, TextNamesTheModuleAndItsProperties) {
    const CliResult r = run_tessaline({"info", "SINGLE"});  // short names in any case
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Tessaline Single ("), std::string::npos) << r.out;
    // The same number as in the JSON test: 0x06008454 is 100697172, padded here to eight hex
    // digits.
    EXPECT_NE(r.out.find("8BIM eGLO  0x06008454 (100697172)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("global setup: my_version 0x00080600, out_flags 0x06008454"),
              std::string::npos)
        << r.out;
}

TEST_F(InfoCommand, BadArgumentsGetOneLineAndStatus2) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"info"}, "MODULE is required"},
        {{"info", "sideways"}, "one of basement, up, single"},
        {{"info", "basement", "--frobnicate"}, "--frobnicate"},
        {{"explode", "basement"}, "explode"},
    };
    for (const auto& c : cases) {
        const CliResult r = run_tessaline(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        // The first newline must be the last character, so there is exactly one line. An empty
        // stream would pass too, since size() - 1 wraps to npos; the prefix check that follows
        // catches it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("tessaline: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
