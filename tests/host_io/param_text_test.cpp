/*
 * Tests the conversion between parameter values and text, and the parsing of command arguments
 * that carry them. Small factory functions build records as registered; set_param_from_text then
 * changes a record or refuses with a message, and param_value_text turns it back into text.
 * stored() reduces a record to plain numbers so that one table can cover several types. The last
 * tests handle \"Label=value\" and \"Label@FRAME=value\" strings and the search for a label in the
 * parameter list, whose result is an index.
 */
#include "host/io/param_text.h"
#include "host/io/param_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "tests/host_io/param_defs.h"

namespace {

using namespace host_io_test;
using host_io::set_param_from_text;

// The value fields of a definition, as numbers.
std::vector<int64_t> stored(const PF_ParamDef& def) {
    // Only the union member that belongs to param_type may be read. Types without a value give an
    // empty list, a colour gives alpha first and a point gives x then y.
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return {def.u.sd.value};
        case PF_Param_FIX_SLIDER:
            return {def.u.fd.value};
        case PF_Param_ANGLE:
            return {def.u.ad.value};
        case PF_Param_POPUP:
            return {def.u.pd.value};
        case PF_Param_CHECKBOX:
            return {def.u.bd.value};
        case PF_Param_COLOR:
            return {def.u.cd.value.alpha, def.u.cd.value.red, def.u.cd.value.green,
                    def.u.cd.value.blue};
        case PF_Param_POINT:
            return {def.u.td.x_value, def.u.td.y_value};
        default:
            return {};
    }
}

// 0.3 * 65536 is 19660.8, which rounds to the default 19661.
PF_ParamDef width_basement() {
    return fixed("Width", 0, k100, 19661, 3);
}
// Multiplying is used for negative values because shifting a negative number left is undefined
// before C++20.
PF_ParamDef refraction() {
    return fixed("Refraction", -k1000, k1000, -50 * 65536, 2);
}
PF_ParamDef turn_1() {
    return fixed("Turn 1", -k1000, k1000, -360 * 65536, 3);
}
// The lower limit of 5 lets the tests try a whole number that is too small, which the variant
// starting at 0 cannot do without a sign.
PF_ParamDef max_triangles_up() {
    return slider("Max Triangles", 5, 1000, 15);
}
PF_ParamDef max_triangles_basement() {
    return slider("Max Triangles", 0, 10000, 3);
}
// Choices count from 1, so the default 5 is \"U-like\" and 7 is \"Custom\".
PF_ParamDef mask_kind() {
    return popup("Mask Kind", kMaskKindNames, 7, 5);
}
// These names contain '#' and a digit, so a name such as \"Direct#3\" must be matched as a whole
// and not be taken for a number or a colour.
PF_ParamDef direction() {
    return popup("Grown Direction", kDirectionNames, 8, 1);
}
PF_ParamDef glass() {
    return checkbox("Glass", 1);
}
PF_ParamDef diffuse() {
    return color("Diffuse", 192, 192, 192);
}
PF_ParamDef angle_param() {
    return angle("Angle", 0);
}
PF_ParamDef position() {
    return point("Position");
}
// Unlike angle_param, this one registers limits, so 190 is refused here while angle_param takes
// 720.
PF_ParamDef ranged_angle() {
    PF_ParamDef def = angle("Rotate", 0);
    def.u.ad.valid_min = -180 * 65536;
    def.u.ad.valid_max = 180 << 16;
    return def;
}

// make is a function and not a finished record, so each row starts from a fresh default and no
// earlier row can influence it.
struct Accepted {
    PF_ParamDef (*make)();
    const char* text;
    std::vector<int64_t> value;
};

TEST(ParamText, AcceptsEveryTypeAndStoresItsValue) {
    // Worked numbers: 0.35 * 65536 is 22937.6 and gives 22938. The long decimal
    // 0.00000762939453125 is exactly 1/131072, half of the smallest 16.16 step, so it rounds up to
    // 1, while the slightly shorter one below it falls to 0. For points, 25% of 1920 is 480 pixels
    // and 10% of 1080 is 108.
    const Accepted cases[] = {
        // fixed sliders: value * 65536 rounded, halves away from zero
        {width_basement, "0.3", {19661}},
        {width_basement, "0.35", {22938}},
        {width_basement, "0.1", {6554}},
        {width_basement, "0", {0}},
        {width_basement, "100", {6553600}},
        {width_basement, "+2.5", {163840}},
        {width_basement, "1e1", {655360}},
        {width_basement, " 15 ", {983040}},
        {width_basement, ".5", {32768}},
        {width_basement, "5.", {327680}},
        {width_basement, "0.00000762939453125", {1}},  // exactly half a unit: up
        {width_basement, "0.0000076293945312", {0}},   // just under half a unit
        {width_basement, "1e-999", {0}},               // underflows to zero
        {refraction, "-0.00000762939453125", {-1}},    // exactly minus half: away from zero
        {refraction, "-0.00002288818359375", {-2}},    // minus one and a half units
        {refraction, "-50", {-3276800}},
        {refraction, "-1000", {-65536000}},
        {turn_1, "-360", {-23592960}},
        // integer sliders
        {max_triangles_up, "15", {15}},
        {max_triangles_up, "5", {5}},
        {max_triangles_up, "1000", {1000}},
        {max_triangles_up, "+7", {7}},
        {max_triangles_basement, "0", {0}},
        // popups: names ignoring case, or numbers
        {mask_kind, "u-like", {5}},
        {mask_kind, "CUSTOM", {7}},
        {mask_kind, "Top and Bottom", {3}},
        {mask_kind, "3", {3}},
        {mask_kind, "7", {7}},
        {direction, "direct#3", {3}},
        {direction, "ALL Directions", {8}},
        // checkboxes
        {glass, "off", {0}},
        {glass, "ON", {1}},
        {glass, "0", {0}},
        {glass, "1", {1}},
        {glass, "False", {0}},
        {glass, "true", {1}},
        // colours (alpha kept as registered)
        {diffuse, "#FF8000", {0, 255, 128, 0}},
        {diffuse, "#ff80a0", {0, 255, 128, 160}},
        {diffuse, "255,128,0", {0, 255, 128, 0}},
        {diffuse, " 1 , 2 , 3 ", {0, 1, 2, 3}},
        // angles in degrees, unrestricted when no range is registered
        {angle_param, "-360", {-23592960}},
        {angle_param, "45.5", {2981888}},
        {angle_param, "720", {47185920}},
        {ranged_angle, "-180", {-11796480}},
        // points in pixels or percent of 1920 x 1080
        {position, "960,540", {960 << 16, 540 << 16}},
        {position, "50%,50%", {960 << 16, 540 << 16}},
        {position, "25%, 10%", {480 << 16, 108 << 16}},
        {position, "-10.5,3", {-688128, 196608}},
        {position, "0.5%,0%", {629146}},  // 9.6 px: 629145.6 rounds up
        {position, "100 %,1", {1920 << 16, 1 << 16}},
    };
    for (const Accepted& c : cases) {
        PF_ParamDef def = c.make();
        SCOPED_TRACE(std::string(def.name) + " = \"" + c.text + "\"");
        // 1920 and 1080 are the layer's width and height, which matter only for points given in
        // percent.
        const host_io::Status status = set_param_from_text(def, c.text, 1920, 1080);
        ASSERT_TRUE(status.ok()) << status.error;
        std::vector<int64_t> got = stored(def);
        // A point row may list x alone; y is then dropped before comparing.
        if (c.value.size() == 1 && got.size() == 2) got.resize(1);  // x only given
        EXPECT_EQ(got, c.value);
    }
}

// message is compared in full, so a change of wording in the parser has to be repeated here.
struct Refused {
    PF_ParamDef (*make)();
    const char* text;
    const char* message;  // the whole message
};

TEST(ParamText, RefusesBadValuesWithTheLabelAndWhatIsAllowed) {
    // Numbers too large for their type, such as 1e999 or the twenty-digit integer, must be
    // reported as out of range and not as unreadable. A value that parses but misses the range is
    // echoed without quotes, while text of the wrong form is quoted and followed by what was
    // expected.
    const Refused cases[] = {
        {width_basement, "200", "\"Width\": 200 is outside the valid range 0 to 100"},
        {width_basement, "-0.1", "\"Width\": -0.1 is outside the valid range 0 to 100"},
        {width_basement, "100.00001", "\"Width\": 100.00001 is outside the valid range 0 to 100"},
        {width_basement, "1e999", "\"Width\": 1e999 is outside the valid range 0 to 100"},
        {width_basement, "abc",
         "\"Width\": \"abc\" is not a decimal number; expected a decimal from 0 to 100"},
        {width_basement, "", "\"Width\": the value is empty"},
        {width_basement, "   ", "\"Width\": the value is empty"},
        {refraction, "-1000.01",
         "\"Refraction\": -1000.01 is outside the valid range -1000 to 1000"},
        {max_triangles_up, "4", "\"Max Triangles\": 4 is outside the valid range 5 to 1000"},
        {max_triangles_up, "99999999999999999999",
         "\"Max Triangles\": 99999999999999999999 is outside the valid range 5 to 1000"},
        {max_triangles_up, "2.5",
         "\"Max Triangles\": \"2.5\" is not a whole number; expected a whole number from 5 to "
         "1000"},
        {mask_kind, "Custom Path",
         "\"Mask Kind\": \"Custom Path\" is not a choice; expected one of \"Bottom\", \"Top\", "
         "\"Top and Bottom\", \"Perimeter\", \"U-like\", \"Window\", \"Custom\" or a number from 1 "
         "to 7"},
        {glass, "yes",
         "\"Glass\": \"yes\" is not a checkbox value; expected on or off (or 1/0, true/false)"},
        {diffuse, "#FF800",
         "\"Diffuse\": \"#FF800\" is not a colour; expected #RRGGBB or R,G,B with each channel 0 "
         "to 255"},
        {position, "960",
         "\"Position\": \"960\" is not a point; expected X,Y in layer pixels or X%,Y% of the "
         "layer's width and height"},
        {position, "40000,0",
         "\"Position\": \"40000,0\" is outside what a point holds (-32768 to 32767.99 pixels)"},
        {ranged_angle, "190", "\"Rotate\": 190 is outside the valid range -180 to 180"},
    };
    for (const Refused& c : cases) {
        PF_ParamDef def = c.make();
        const PF_ParamDef before = def;
        SCOPED_TRACE(std::string(def.name) + " = \"" + c.text + "\"");
        const host_io::Status status = set_param_from_text(def, c.text, 1920, 1080);
        EXPECT_EQ(status.error, c.message);
        // Comparing the whole record, and not just the value, also catches a refused call that
        // touched a limit, a default or the name.
        EXPECT_EQ(std::memcmp(&def, &before, sizeof def), 0)
            << "a refused value changed the record";
    }
}

TEST(ParamText, StrictParsingRefusesNearMisses) {
    // Many of these would be valid if parsed loosely: strtod accepts \"nan\", \"inf\" and \"0x10\"
    // and stops quietly at the x of \"1.5x\". For the integer slider, \"1e2\" would be 100 and
    // within range, so it is refused for its form. \"0.3\\n\" is refused although the spaces
    // around \" 15 \" are trimmed. Colour channels take no sign, unlike sliders, and \"40000\"
    // fails for an angle without limits because 16.16 ends just below 32768.
    const std::pair<PF_ParamDef (*)(), const char*> cases[] = {
        {width_basement, "1.5x"},
        {width_basement, "nan"},
        {width_basement, "inf"},
        {width_basement, "-inf"},
        {width_basement, "Infinity"},
        {width_basement, "0x10"},
        {width_basement, "1,5"},
        {width_basement, "--1"},
        {width_basement, "+-1"},
        {width_basement, "1e"},
        {width_basement, "e5"},
        {width_basement, "."},
        {width_basement, "1 2"},
        {width_basement, "+"},
        {width_basement, "0.3\n"},
        {max_triangles_up, "1e2"},
        {max_triangles_up, "0x10"},
        {max_triangles_up, "10 0"},
        {max_triangles_up, "-"},
        {max_triangles_up, "++5"},
        {max_triangles_up, "-0"},
        {mask_kind, "0"},
        {mask_kind, "8"},
        {mask_kind, "-1"},
        {mask_kind, "U-lik"},
        {mask_kind, "U"},
        {mask_kind, "5.0"},
        {glass, "2"},
        {glass, "onn"},
        {glass, "o"},
        {diffuse, "#GG0000"},
        {diffuse, "#FF80001"},
        {diffuse, "FF8000"},
        {diffuse, "256,0,0"},
        {diffuse, "1,2"},
        {diffuse, "1,2,3,4"},
        {diffuse, "-1,0,0"},
        {diffuse, "1.5,0,0"},
        {diffuse, "1,,3"},
        {diffuse, "+1,2,3"},
        {angle_param, "40000"},
        {angle_param, "ninety"},
        {angle_param, "nan"},
        {position, "a,b"},
        {position, "960,540,1"},
        {position, "50%%,1"},
        {position, "%,1"},
        {position, ",5"},
        {position, "inf,0"},
        {position, "1e999,0"},
    };
    for (const auto& [make, text] : cases) {
        PF_ParamDef def = make();
        const PF_ParamDef before = def;
        SCOPED_TRACE(std::string(def.name) + " = \"" + text + "\"");
        const host_io::Status status = set_param_from_text(def, text, 1920, 1080);
        EXPECT_FALSE(status.ok());
        // The wording is free here, but the message must start with the quoted label so that the
        // user can tell which parameter was refused.
        EXPECT_EQ(status.error.rfind("\"" + std::string(def.name) + "\": ", 0), 0u) << status.error;
        EXPECT_EQ(std::memcmp(&def, &before, sizeof def), 0);
    }
}

TEST(ParamText, TrailingTrimmedMessagesStayOnOneLine) {
    PF_ParamDef def = width_basement();
    // The text is 203 characters long and has a line break inside, so a message under 200
    // characters on one line proves that the echo is shortened and the break replaced.
    const std::string text = "1\n2" + std::string(200, 'x');
    const host_io::Status status = set_param_from_text(def, text, 1920, 1080);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error.find('\n'), std::string::npos);
    EXPECT_LT(status.error.size(), 200u);
}

TEST(ParamText, TypesWithoutAValueAreRefused) {
    // \"1\" would be a valid value for a slider or a checkbox, so these refusals depend on the
    // type alone. Layer and path parameters say what they take instead; the others just say that
    // they hold no value.
    const std::pair<PF_ParamDef, const char*> cases[] = {
        {blank(PF_Param_LAYER, "Texture Reflection"),
         "\"Texture Reflection\": is a layer parameter; it takes an image, not a value"},
        {blank(PF_Param_PATH, "PATH of Custom Contour"),
         "\"PATH of Custom Contour\": is a mask path parameter; it takes a mask file, not a value"},
        {blank(PF_Param_NO_DATA, "Information"), "\"Information\": holds no value"},
        {blank(PF_Param_GROUP_START, "Material"), "\"Material\": holds no value"},
    };
    for (const auto& [original, message] : cases) {
        PF_ParamDef def = original;
        EXPECT_EQ(set_param_from_text(def, "1", 1920, 1080).error, message);
    }
}

// Pixels can be stored without knowing the layer, so \"5,5\" works with a size of 0 by 0, whereas
// percentages have nothing to be a part of.
TEST(ParamText, PercentPointsNeedALayerSize) {
    PF_ParamDef def = position();
    EXPECT_FALSE(set_param_from_text(def, "50%,50%", 0, 0).ok());
    EXPECT_TRUE(set_param_from_text(def, "5,5", 0, 0).ok());
    EXPECT_TRUE(set_param_from_text(def, "50%,50%", 100, 10).ok());
    // Half of 100 by 10 is 50, 5, the result of the last call.
    EXPECT_EQ(stored(def), (std::vector<int64_t>{50 << 16, 5 << 16}));
}

// The text uses the registered number of decimals, and more where that many would not read back to
// the same stored number. For 12345 at precision 2, \"0.19\" would read back as 12452 and
// \"0.1884\" as 12347; \"0.18837\" is the first that gives 12345 again.
TEST(ParamText, ValueTextShowsThePrecisionAndReadsBackUnchanged) {
    struct Case {
        PF_ParamDef def;
        const char* text;
    };
    PF_ParamDef shininess = fixed("Shininess", -k1000, k1000, 15 << 16, 2);
    PF_ParamDef odd = fixed("Odd", -k1000, k1000, 12345, 2);  // 0.18837... needs more digits
    // One unit below zero is about -0.0000153; with four decimals it would read back as 0, so five
    // are needed, and -0.00002 * 65536 is -1.31, which rounds to -1.
    PF_ParamDef negative = fixed("Neg", -k1000, k1000, -1, 2);
    PF_ParamDef kind = mask_kind();
    PF_ParamDef turned = angle("Angle", -360 * 65536);
    PF_ParamDef moved = position();
    // -688128 is -10.5 * 65536; y keeps the 540 pixels from the builder.
    moved.u.td.x_value = -688128;
    const Case cases[] = {
        {width_basement(), "0.300"},
        {shininess, "15.00"},
        {odd, "0.18837"},
        {negative, "-0.00002"},
        {max_triangles_up(), "15"},
        {kind, "U-like"},
        {glass(), "on"},
        {diffuse(), "#C0C0C0"},
        {turned, "-360"},
        {moved, "-10.5,540"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def.name);
        const std::string text = host_io::param_value_text(c.def);
        EXPECT_EQ(text, c.text);
        PF_ParamDef reread = c.def;
        ASSERT_TRUE(set_param_from_text(reread, text, 1920, 1080).ok()) << text;
        // Only the value fields are compared, since the round trip is about the number that is
        // stored and not the rest of the record.
        EXPECT_EQ(stored(reread), stored(c.def));
    }
}

TEST(ParamText, FixedFromDecimalRoundsHalvesAwayFromZero) {
    // Dividing by 65536 is exact in binary, so the halves here are true ties. 2.5 must give 3;
    // rounding ties to even would give 2. The last row is 2147483641.4464 before rounding, close
    // to the largest value that fits.
    const std::pair<double, PF_Fixed> cases[] = {
        {0.3, 19661},     {0.35, 22938},      {-0.3, -19661},
        {0.5 / 65536, 1}, {-0.5 / 65536, -1}, {1.5 / 65536, 2},
        {2.5 / 65536, 3}, {-2.5 / 65536, -3}, {32767.9999, 2147483641},
    };
    for (const auto& [value, want] : cases) {
        PF_Fixed got = 0;
        ASSERT_TRUE(host_io::checked_to_fixed(value, &got)) << value;
        EXPECT_EQ(got, want) << value;
    }
    PF_Fixed untouched = 7;
    // 32768 * 65536 is 2147483648, one more than an int32_t holds. The lower end is not symmetric:
    // -32768 fits exactly as INT32_MIN, as checked below, and anything that rounds below it is
    // refused.
    EXPECT_FALSE(host_io::checked_to_fixed(32768.0, &untouched));
    EXPECT_FALSE(host_io::checked_to_fixed(-32768.00001, &untouched));
    EXPECT_FALSE(host_io::checked_to_fixed(std::nan(""), &untouched));
    // The output is written only on success, so the 7 survives all three refusals.
    EXPECT_EQ(untouched, 7);
    PF_Fixed lowest = 0;
    EXPECT_TRUE(host_io::checked_to_fixed(-32768.0, &lowest));
    EXPECT_EQ(lowest, INT32_MIN);
}

TEST(ParamText, AssignmentsSplitAtTheFirstEquals) {
    // Splitting at the first '=' lets a value contain more of them, but a label cannot. An empty
    // value passes at this stage; set_param_from_text is what refuses it.
    const std::tuple<const char*, const char*, const char*> good[] = {
        {"Width=0.3", "Width", "0.3"},
        {"Grown Direction=Direct#2", "Grown Direction", "Direct#2"},
        {"A # label=x=y", "A # label", "x=y"},
        {"Width=", "Width", ""},
    };
    for (const auto& [argument, label, value] : good) {
        auto parsed = host_io::parse_assignment(argument);
        ASSERT_TRUE(parsed.ok()) << argument;
        EXPECT_EQ(parsed.value.label, label);
        EXPECT_EQ(parsed.value.value, value);
    }
    EXPECT_EQ(host_io::parse_assignment("Width").error, "expected \"Label=value\", got \"Width\"");
    // An empty label is refused here, even though an empty value is not.
    EXPECT_FALSE(host_io::parse_assignment("=5").ok());
    EXPECT_FALSE(host_io::parse_assignment("").ok());
}

// The first '=' is found first and the '@' is then searched backwards from it. In \"A@B@3=x=y@2\"
// this gives label \"A@B\", frame 3 and value \"x=y@2\", so both sides may contain '@'.
TEST(ParamText, KeysSplitAtTheLastAtBeforeTheEquals) {
    struct Good {
        const char* argument;
        const char* label;
        int32_t frame;
        const char* value;
    };
    const Good good[] = {
        {"Width@10=0.5", "Width", 10, "0.5"},
        {"Grown Direction@0=Direct#2", "Grown Direction", 0, "Direct#2"},
        {"A@B@3=x=y@2", "A@B", 3, "x=y@2"},
        {"Position@2147483647=1,2", "Position", 2147483647, "1,2"},
    };
    for (const Good& g : good) {
        auto parsed = host_io::parse_key_assignment(g.argument);
        ASSERT_TRUE(parsed.ok()) << g.argument << ": " << parsed.error;
        EXPECT_EQ(parsed.value.label, g.label);
        EXPECT_EQ(parsed.value.frame, g.frame);
        EXPECT_EQ(parsed.value.value, g.value);
    }
    EXPECT_EQ(host_io::parse_key_assignment("Width=1").error,
              "expected \"Label@FRAME=value\", got \"Width=1\"");
    EXPECT_EQ(host_io::parse_key_assignment("Width@x=1").error,
              "in \"Width@x=1\" the frame \"x\" is not a whole number from 0 to 2147483647");
    // The frame must be plain digits up to 2147483647: no sign, fraction, space or empty text.
    // \"Width=1@2\" has its '@' only in the value, so it carries no frame at all.
    for (const char* bad : {"Width@=1", "Width@-1=1", "Width@+1=1", "Width@1.5=1", "@3=1",
                            "Width@3", "Width@2147483648=1", "Width@1 =2", "Width=1@2"}) {
        EXPECT_FALSE(host_io::parse_key_assignment(bad).ok()) << bad;
    }
}

// The position in this list is what find_label returns, so inserting or moving an entry shifts the
// indices expected below. The spelling, including \"Transparancy\", is part of the data and
// appears in an expected message. Empty entries keep their place in the count.
const std::vector<std::string> kSingleLabels = {"",
                                                "Information",
                                                "Rendering Mode",
                                                "Pattern Kind",
                                                "N Iterations",
                                                "N Triangles",
                                                "N Triangles1",
                                                "Proportion",
                                                "Proportion Turn",
                                                "Width",
                                                "Length",
                                                "Turn",
                                                "Turn 1",
                                                "Angle",
                                                "Position",
                                                "Material",
                                                "Diffuse",
                                                "Speculare",
                                                "Shininess",
                                                "Shinstrength",
                                                "Self Illumination",
                                                "Transparancy",
                                                "Glass",
                                                "Refraction",
                                                "Optical Coefficient",
                                                "Aberration",
                                                "Bump Percent",
                                                "Texture Reflection",
                                                "Reflection Percent",
                                                "",
                                                "Light",
                                                "Multiply",
                                                "Light Color",
                                                "Rotate UV",
                                                "Rotate WV",
                                                "Oppositing Light",
                                                "",
                                                "Cut Alpha"};

TEST(ParamText, FindLabelMatchesExactlyOrNamesTheNearest) {
    auto found = host_io::find_label(kSingleLabels, "Shininess");
    ASSERT_TRUE(found.ok());
    // Index 18 counts the empty entry at position 0. \"Turn 1\" below must give 12 and not stop at
    // \"Turn\", which is at 11.
    EXPECT_EQ(found.value, 18u);
    EXPECT_EQ(host_io::find_label(kSingleLabels, "Turn 1").value, 12u);

    // Matching is exact, including case, so \"cut alpha\" is refused, yet the suggestions look
    // past case and offer \"Cut Alpha\". The rows name between one and three suggestions in a
    // fixed order, so a change to how closeness is measured shows up here.
    const std::pair<const char*, const char*> misses[] = {
        {"Shininnes", "unknown parameter \"Shininnes\"; nearest: \"Shininess\", \"Shinstrength\""},
        {"widht", "unknown parameter \"widht\"; nearest: \"Width\", \"Light\", \"Light Color\""},
        {"cut alpha", "unknown parameter \"cut alpha\"; nearest: \"Cut Alpha\""},
        {"Rotate", "unknown parameter \"Rotate\"; nearest: \"Rotate UV\", \"Rotate WV\""},
        {"Turn1", "unknown parameter \"Turn1\"; nearest: \"Turn\", \"Turn 1\", \"Transparancy\""},
    };
    for (const auto& [wanted, message] : misses) {
        EXPECT_EQ(host_io::find_label(kSingleLabels, wanted).error, message);
    }
    // Group ends carry no label: they are neither found nor offered.
    auto empty = host_io::find_label(kSingleLabels, "");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error.find("\"\""), empty.error.find("\"\";"));  // only the echo is empty
    // A list made up of empty labels counts as having no parameters, because there is nothing to
    // suggest.
    EXPECT_EQ(host_io::find_label({"", ""}, "x").error,
              "unknown parameter \"x\"; the effect has no parameters");
    // When a label occurs twice, the first index is returned, so the later one cannot be reached
    // by name.
    EXPECT_EQ(host_io::find_label({"Width", "Width"}, "Width").value, 0u);
}

}  // namespace
