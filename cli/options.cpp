#include "cli/options.h"

#include <charconv>
#include <cstdint>

#include "cli/cli_error.h"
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

bool takes_no_value(const std::string& name) {
    return name == "help" || name == "version" || name == "about" || name == "list-params" ||
           name == "stats" || name == "list-frames" || name == "skip-existing";
}

bool takes_value(const std::string& name) {
    return name == "depth" || name == "downsample" || name == "frames" || name == "chunk" || name == "fps" ||
           name == "codec" || name == "memory-limit";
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
        } else if (name == "memory-limit") {
            o.memory_limit_mb = parse_count(name, value, 16, 1 << 24);
        } else {
            o.params.push_back(ParamSetting{name, param_index, value});
        }
    }
    return o;
}

std::string help_text(const ParamTable& table) {
    std::string t =
        "Usage: qel-render [OPTIONS] INPUT OUTPUT\n"
        "\n"
        "Renders the Qel RadialBlur effect on an image file, driving the effect plug-in\n"
        "the way a compositing host does. Options take '--name value' or '--name=value'\n"
        "(use the second form for negative values: --center=-20,10).\n"
        "\n"
        "Effect parameters (default: the effect's own; see --list-params for ranges):\n";
    for (const DeclaredParam& p : table.params) {
        const std::string option = option_for_index(p.index);
        if (!option.empty()) {
            t += "  --" + option + " " + value_hint(p.def) + "\n";
        }
    }
    t +=
        "  In an animation numeric parameters also take START:END, a ramp over the\n"
        "  animation's frames, or keyframes F=V,F=V,... (linear between keys, held\n"
        "  before the first and after the last); --center takes X1,Y1:X2,Y2 or\n"
        "  F=X,Y;F=X,Y. --center is in layer pixels (default: the layer centre).\n"
        "\n"
        "Rendering:\n"
        "  --depth 8|16|32     render bit depth (default: from the input file)\n"
        "  --downsample N      render at 1/N resolution, like a host's draft preview\n"
        "  --frames N|A-B      an animation of frames 1 to N, or A to B; OUTPUT holds a\n"
        "                      # run (out_####.png) or %04d for the frame number.\n"
        "                      With an image sequence or video INPUT: which of its\n"
        "                      frames (default: all)\n"
        "  --chunk C-D         render only frames C to D of the animation, each file\n"
        "                      the same as in a whole run (for render farms)\n"
        "  --skip-existing     leave the frames whose files exist alone (resuming)\n"
        "  --fps RATE          frame rate of a video OUTPUT made from images\n"
        "                      (24, 23.976, 30000/1001; default 24; a video INPUT's\n"
        "                      own rate otherwise)\n"
        "  --codec NAME        video OUTPUT codec: h264, hevc, prores, ffv1 or vp9\n"
        "                      (default: H.264 in .mp4, ProRes 4444 in .mov, FFV1\n"
        "                      in .mkv, VP9 in .webm); the sound of a video INPUT\n"
        "                      is copied unchanged\n"
        "  --stats             print timings of the render stages and of the effect's\n"
        "                      own stages and blur passes on stderr\n"
        "  --memory-limit MB   the most memory images and the effect may take\n"
        "                      (default: three quarters of this machine's memory)\n"
        "\n"
        "INPUT may be an image, an image sequence with a frame slot (shot_####.exr:\n"
        "every numbered file found, each frame written to the OUTPUT frame of the\n"
        "same number) or a video (.mp4 .mov .mkv .webm); OUTPUT an image, an image\n"
        "sequence with a frame slot, or a video.\n"
        "\n"
        "Information:\n"
        "  --list-params       print the parameters the effect declares\n"
        "  --list-frames       print the animation's first and last frame numbers\n"
        "  --about             print the effect's About text\n"
        "  --help              print this text\n"
        "  --version           print the version\n";
    return t;
}
