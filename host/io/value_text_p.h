// Reading and quoting pieces of values written as text, shared by host/io's parameter readers
// (not for use outside this folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/pf_params.h"

namespace host_io::text {

std::string_view trim(std::string_view text);
char lower(char c);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// User text quoted for a message (one line, not too long), and the same unquoted.
std::string echo(std::string_view text);
std::string bare(std::string_view text);

// "\"Label\": " for messages about the definition.
std::string label_prefix(const PF_ParamDef& def);

enum class Parse { ok, malformed, too_large };
// A whole number: optional sign, then decimal digits only.
Parse parse_whole(std::string_view text, int64_t* value);
// A finite decimal: optional sign, digits with an optional point, optional exponent.
Parse parse_decimal(std::string_view text, double* value);

// Parts between commas, each trimmed.
std::vector<std::string_view> split_commas(std::string_view text);
// 0..15, or -1 for a character that is no hex digit.
int hex_digit(char c);

}  // namespace host_io::text
