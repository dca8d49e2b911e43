// The command line of qel-render, split into its parts. Effect parameter
// values stay text here: their meaning (type, range, popup choices) comes from
// the definitions the effect declares, so they are converted later
// (param_values.h).
#pragma once

#include <string>
#include <vector>

struct ParamSetting {
    std::string option;  // option name without the dashes, e.g. "outer-strength"
    int index = 0;       // the effect's parameter index
    std::string text;    // the value as given
};

struct Options {
    bool help = false;
    bool version = false;
    bool about = false;
    bool list_params = false;
    bool stats = false;
    int depth = 0;       // 8, 16 or 32; 0 = from the input file
    int downsample = 1;  // render at 1/N resolution
    int frames = 0;      // 0 = a single still (no numbered output)
    int memory_limit_mb = 0;  // 0 = three quarters of the machine's memory
    std::vector<ParamSetting> params;  // in command-line order; a later one wins
    std::vector<std::string> positional;  // INPUT OUTPUT
};

// A value as messages show it: at most 40 characters.
inline std::string shown(const std::string& text) {
    return text.size() <= 40 ? text : text.substr(0, 37) + "...";
}

// Splits argv (without the program name). Throws CliError for an unknown
// option, a missing value or a malformed depth, downsample or frame count.
Options parse_options(const std::vector<std::string>& args);

struct ParamTable;

// The text of --help, with the effect's parameters as it declared them.
std::string help_text(const ParamTable& table);
