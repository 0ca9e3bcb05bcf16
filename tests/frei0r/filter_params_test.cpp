// The frei0r side of the filters' parameters: the settings string, the text a frei0r value
// becomes for the module, and the parameter table the hosts see.
#include "frei0r/filter_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaline_frei0r {
namespace {

// Checks, mostly with tables of input and expected result, the pure conversions between a frei0r
// host and a module. parse_settings splits one string into label and text assignments, or refuses
// it with a message. number_text, colour_text and position_text turn a host's numeric values into
// the text a module reads, and leave out-of-range values visible for the module to refuse.
// filter_params builds the host's parameter list from the module's descriptions. The tests share
// no state and need no filter library or rendering.
TEST(SettingsString, SplitsPairsAtTheSeparatorAndTheFirstEquals) {
    struct Case {
        const char* settings;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // Blanks around labels and values are dropped, and so are empty pieces between separators. "
    // Glass = on &  Position=320,180 & " gives two pairs, and the comma stays in the value. A
    // repeated label is kept twice in order, which lets the later one count. An empty value is
    // allowed, unlike an empty label.
    const Case cases[] = {
        {"", {}},
        {"Glass=on", {{"Glass", "on"}}},
        {"Glass=on&Rendering Mode=Flat", {{"Glass", "on"}, {"Rendering Mode", "Flat"}}},
        {" Glass = on &  Position=320,180 & ", {{"Glass", "on"}, {"Position", "320,180"}}},
        {"&&Diffuse=#C0FFEE&&", {{"Diffuse", "#C0FFEE"}}},
        {"Texture Reflection=/tmp/a=b.png", {{"Texture Reflection", "/tmp/a=b.png"}}},
        {"Glass=on&Glass=off", {{"Glass", "on"}, {"Glass", "off"}}},  // the later counts
        {"Pattern Kind=", {{"Pattern Kind", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        std::vector<Assignment> pairs;
        std::string error;
        ASSERT_TRUE(parse_settings(c.settings, pairs, error)) << error;
        // The sizes must match before the loop, which indexes the expected pairs by the parsed
        // count.
        ASSERT_EQ(pairs.size(), c.pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].label, c.pairs[i].first);
            EXPECT_EQ(pairs[i].text, c.pairs[i].second);
        }
    }
}

TEST(SettingsString, RefusesAPairWithoutLabelOrEquals) {
    // The cases are a missing equals sign alone and after a good pair, an empty label, and a label
    // that is empty once its blanks are dropped.
    for (const char* bad : {"Glass", "Glass=on&Cut Alpha", "=on", "Glass=on& =3"}) {
        SCOPED_TRACE(bad);
        std::vector<Assignment> pairs;
        std::string error;
        EXPECT_FALSE(parse_settings(bad, pairs, error));
        // Refusal is all or nothing: "Glass=on&Cut Alpha" begins with a good pair, yet none is
        // handed back.
        EXPECT_TRUE(pairs.empty());
        EXPECT_NE(error.find('"'), std::string::npos) << "the message quotes the pair: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Sets only the kind and leaves the rest at its defaults, so the conversions are tested without a
// range.
ParamDescription of_kind(ParamKind kind) {
    ParamDescription d;
    d.kind = kind;
    return d;
}

TEST(FrameValueText, NumbersAsTheModuleTakesThem) {
    struct Case {
        ParamKind kind;
        double value;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The checkbox threshold is 0.5 inclusive, and not-a-number counts as off. The halves 2.5 and
    // -2.5 tell the rounding apart from round-half-to-even, which would give 2 and -2. 1e300 fits
    // no integer type, so its text must not come from a cast to one.
    const Case cases[] = {
        {ParamKind::checkbox, 1.0, "on"},
        {ParamKind::checkbox, 0.5, "on"},
        {ParamKind::checkbox, 0.4999, "off"},
        {ParamKind::checkbox, nan, "off"},
        // Whole numbers round half away from zero, as interpolated keys do.
        {ParamKind::integer, 25.0, "25"},
        {ParamKind::integer, 2.5, "3"},
        {ParamKind::integer, -2.5, "-3"},
        {ParamKind::integer, 17.4999, "17"},
        {ParamKind::integer, 1e300, "1e+300"},  // refused by the module's range
        {ParamKind::integer, nan, "nan"},       // refused as not a number
        // Decimals and degrees keep every digit of the double (not clamped to 0..1).
        {ParamKind::decimal, 250.5, "250.5"},
        {ParamKind::decimal, 0.1, "0.1"},
        {ParamKind::decimal, -0.35, "-0.35"},
        {ParamKind::angle, 7.826086956521739, "7.826086956521739"},
        {ParamKind::decimal, std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(number_text(of_kind(c.kind), c.value), c.text);
    }
}

TEST(FrameValueText, ColoursAndPositions) {
    // MLT hands over m / 255.0f, ffmpeg rgba / 255.0: both come back as the byte.
    EXPECT_EQ(colour_text(192 / 255.0f, 1.0f, 0.0f), "192,255,0");
    // Each channel is scaled by 255 and rounded: 127.5 gives 128, 63.75 gives 64 and 382.5 gives
    // 383.
    EXPECT_EQ(colour_text(0.5f, 0.25f, 1.5f), "128,64,383");  // 383: refused by the module
    // Fractions of the layer become layer pixels; beyond 0..1 stays beyond.
    EXPECT_EQ(position_text(0.5, 0.5, 640, 360), "320,180");
    // -0.25 * 1920 is -480 and 1.5 * 1080 is 1620, so a point outside the layer isn't pulled to
    // its edge.
    EXPECT_EQ(position_text(-0.25, 1.5, 1920, 1080), "-480,1620");
}

TEST(FilterParamTable, SettingsFirstThenEveryModuleParameterTyped) {
    // One description for each of six kinds; fields not set below keep their defaults.
    std::vector<ParamDescription> module(6);
    module[0].label = "Glass";
    module[0].kind = ParamKind::checkbox;
    module[1].label = "N Triangles";
    module[1].kind = ParamKind::integer;
    module[1].has_range = true;
    module[1].valid_min = 5;
    module[1].valid_max = 500;
    module[1].slider_min = 10;
    module[1].slider_max = 50;
    module[1].default_number = 25;
    module[2].label = "Rendering Mode";
    module[2].kind = ParamKind::popup;
    module[2].choices = {"Rough", "Line"};
    module[2].default_text = "Line";
    module[3].label = "Diffuse";
    module[3].kind = ParamKind::colour;
    module[4].label = "Position";
    module[4].kind = ParamKind::point;
    module[5].label = "Texture Reflection";
    module[5].kind = ParamKind::image;

    const std::vector<FilterParam> params = filter_params(module);
    // Six module parameters and the settings entry make seven; stopping here on a mismatch
    // protects the indexing below.
    ASSERT_EQ(params.size(), 7u);
    EXPECT_EQ(params[0].name, "settings");
    EXPECT_TRUE(params[0].settings);
    EXPECT_EQ(params[0].type, FrameParamType::string);
    EXPECT_NE(params[0].explanation.find("later setting wins"), std::string::npos);
    // Listed in the order of module, so types[i] belongs to module[i]. Popup and image both become
    // strings.
    const FrameParamType types[] = {FrameParamType::boolean, FrameParamType::number,
                                    FrameParamType::string,  FrameParamType::colour,
                                    FrameParamType::position, FrameParamType::string};
    for (size_t i = 0; i < module.size(); ++i) {
        // The settings entry shifts the module's parameters by one: module[0], "Glass", is
        // params[1].
        EXPECT_EQ(params[i + 1].name, module[i].label);
        EXPECT_EQ(params[i + 1].type, types[i]) << module[i].label;
        EXPECT_FALSE(params[i + 1].settings);
    }
    // The explanation states the unit, the range and the default.
    EXPECT_EQ(params[2].explanation,
              "whole number, 5 to 500 (slider 10 to 50); default 25; fractions round to the "
              "nearest");
    // Choices are numbered from 1, not 0, and the default is given by name.
    EXPECT_EQ(params[3].explanation, "choice name or number: 1 Rough, 2 Line; default Line");
}

}  // namespace
}  // namespace tessaline_frei0r
