// Which command-line option sets which effect parameter.
#pragma once

#include <span>
#include <string_view>

struct ParamOption {
    std::string_view name;   // without the leading dashes
    int index;               // the effect's parameter index
    std::string_view value;  // how the value is written, for help texts
};

std::span<const ParamOption> param_options();

// The option for a parameter index, or nullptr when none sets it (input
// layer, group starts and ends).
const ParamOption* option_for_index(int index);
const ParamOption* option_by_name(std::string_view name);
