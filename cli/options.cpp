// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/options.h"

#include <charconv>
#include <cstdint>

#include "cli/cli_error.h"
#include "cli/option_docs.h"
#include "cli/param_options.h"
#include "cli/param_table.h"

namespace {

int parse_count(const std::string& option, const std::string& text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ptr != end || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        throw CliError{"--" + option + ": '" + shown(text) + "' is not a whole number"};
    }
    if (ec == std::errc::result_out_of_range || value < min || value > max) {
        throw CliError{"--" + option + ": " + shown(text) + " is out of range (valid " + std::to_string(min) +
                       " to " + std::to_string(max) + ")"};
    }
    return value;
}

// qel-render's own options and whether they take a value: from the one
// table the help, the man page and the completions are made from.
bool takes_no_value(const std::string& name) {
    const OptionDoc* doc = find_option_doc(name);
    return doc != nullptr && *doc->value == '\0';
}

bool takes_value(const std::string& name) {
    const OptionDoc* doc = find_option_doc(name);
    return doc != nullptr && *doc->value != '\0';
}

// "24", "23.976" or "30000/1001": from 0.1 to 1000 frames a second, as a
// fraction whose terms are at most a million (what video timings hold).
void parse_fps(const std::string& text, int& num, int& den) {
    const auto fail = [&] {
        throw CliError{"--fps: '" + shown(text) +
                       "' is not a frame rate (24, 23.976 or 30000/1001; from 0.1 to 1000)"};
    };
    const auto whole = [&](const std::string& part) {
        if (part.empty() || part.size() > 7 || part.find_first_not_of("0123456789") != std::string::npos) {
            fail();
        }
        return std::stoll(part);
    };
    int64_t n = 0;
    int64_t d = 1;
    const size_t slash = text.find('/');
    const size_t dot = text.find('.');
    if (slash != std::string::npos) {
        n = whole(text.substr(0, slash));
        d = whole(text.substr(slash + 1));
    } else if (dot != std::string::npos) {
        const std::string fraction = text.substr(dot + 1);
        if (fraction.size() > 3) {
            fail();
        }
        for (size_t i = 0; i < fraction.size(); ++i) {
            d *= 10;
        }
        n = whole(text.substr(0, dot)) * d + whole(fraction);
        // The NTSC rates, written with two or three decimals (23.976, 23.98,
        // 29.97, 59.94), are N × 1000/1001, which their decimals round.
        if (fraction.size() >= 2) {
            for (const int64_t rate : {15, 24, 30, 48, 60, 120, 240}) {
                const int64_t rounded = (rate * 1000 * d + 1001 / 2) / 1001;
                if (rounded == n) {
                    num = static_cast<int>(rate * 1000);
                    den = 1001;
                    return;
                }
            }
        }
    } else {
        n = whole(text);
    }
    if (n <= 0 || d <= 0 || n > 1000000 || d > 1000000 || n * 10 < d || n > 1000 * d) {
        fail();
    }
    num = static_cast<int>(n);
    den = static_cast<int>(d);
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
    Options o;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_done || arg.size() < 2 || arg.rfind("--", 0) != 0) {
            if (!options_done && arg.size() > 1 && arg[0] == '-') {
                throw CliError{"unknown option '" + shown(arg) + "' (see --help)"};
            }
            o.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool has_value = false;
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            has_value = true;
        }
        const int param_index = index_for_option(name);
        const bool known = param_index != 0 || takes_no_value(name) || takes_value(name);
        if (!known) {
            throw CliError{"unknown option '--" + shown(name) + "' (see --help)"};
        }
        if (takes_no_value(name)) {
            if (has_value) {
                throw CliError{"--" + name + " takes no value"};
            }
            if (name == "help") o.help = true;
            if (name == "version") o.version = true;
            if (name == "about") o.about = true;
            if (name == "list-params") o.list_params = true;
            if (name == "stats") o.stats = true;
            if (name == "list-frames") o.list_frames = true;
            if (name == "skip-existing") o.skip_existing = true;
            if (name == "in-place") o.in_place = true;
            if (name == "allow-damaged") o.allow_damaged = true;
            continue;
        }
        if (!has_value) {
            // "--name value": the next argument, unless it is another option.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                throw CliError{"--" + name + " needs a value (write negative numbers as --" +
                               name + "=VALUE)"};
            }
            value = args[++i];
        }
        if (name == "depth") {
            o.depth = parse_count(name, value, 8, 32);
            if (o.depth != 8 && o.depth != 16 && o.depth != 32) {
                throw CliError{"--depth: " + value + " is not one of 8, 16, 32"};
            }
        } else if (name == "downsample") {
            o.downsample = parse_count(name, value, 1, 1024);
        } else if (name == "frames") {
            o.frames = parse_frame_range(name, value, true);
        } else if (name == "chunk") {
            o.chunk = parse_frame_range(name, value, false);
        } else if (name == "fps") {
            parse_fps(value, o.fps_num, o.fps_den);
        } else if (name == "codec") {
            o.codec = value;
        } else if (name == "kernels") {
            const char* const sets[] = {"sse2", "avx2", "avx512"};
            o.kernels = -1;
            for (int k = 0; k < 3; ++k) {
                if (value == sets[k]) o.kernels = k;
            }
            if (o.kernels < 0) {
                throw CliError{"--kernels: '" + shown(value) + "' is not one of sse2, avx2, avx512"};
            }
        } else if (name == "memory-limit") {
            o.memory_limit_mb = parse_count(name, value, 16, 1 << 24);
        } else {
            o.params.push_back(ParamSetting{name, param_index, value});
        }
    }
    return o;
}
