// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/animation.h"

#include <cctype>
#include <charconv>

#include "cli/cli_error.h"

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A printf integer conversion (%d, %4d, %04d) at p[i]: its length, else 0.
size_t conversion_at(const std::string& p, size_t i, int& width, bool& zero_pad) {
    if (p[i] != '%') {
        return 0;
    }
    size_t j = i + 1;
    width = 0;
    zero_pad = j < p.size() && p[j] == '0';
    if (zero_pad) {
        ++j;
    }
    while (j < p.size() && is_digit(p[j])) {
        width = width * 10 + (p[j] - '0');
        ++j;
        if (width > 64) {
            return 0;
        }
    }
    return j < p.size() && p[j] == 'd' ? j + 1 - i : 0;
}

// A pattern taken apart: the text before and after its slot as the paths
// have it, and the slot's form. Only the file name holds slots: a run of
// '#' (a '#' written "\#" is a '#' of the name) or a printf conversion,
// after which "%%" is a percent sign anywhere in the path. Folders are
// otherwise text as they are. The slot is the file name's last; `slots`
// counts them all.
struct Slot {
    int slots = 0;
    bool printf_form = false;
    bool conversion_in_folder = false;
    std::string before;
    std::string after;
    int width = 0;
    bool zero_pad = false;
};

Slot find_slot(const std::string& p) {
    const size_t slash = p.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    Slot s;
    // First the slots' kind: any conversion in the file name makes the
    // pattern a printf one.
    for (size_t i = 0; i < p.size(); ++i) {
        int width = 0;
        bool zero_pad = false;
        if (p[i] == '%' && i + 1 < p.size() && p[i + 1] == '%') {
            ++i;
        } else if (const size_t n = conversion_at(p, i, width, zero_pad); n > 0) {
            (i >= name_start ? s.printf_form : s.conversion_in_folder) = true;
            i += n - 1;
        }
    }
    // Then the text, with the slot found last in the file name marked.
    std::string text;
    std::string slot_text;
    size_t slot_at = std::string::npos;
    for (size_t i = 0; i < p.size(); ++i) {
        const bool in_name = i >= name_start;
        if (in_name && p[i] == '\\' && i + 1 < p.size() && p[i + 1] == '#') {
            text += '#';
            ++i;
            continue;
        }
        if (s.printf_form && p[i] == '%' && i + 1 < p.size() && p[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        int width = 0;
        bool zero_pad = false;
        size_t n = 0;
        if (in_name && s.printf_form) {
            n = conversion_at(p, i, width, zero_pad);
        } else if (in_name && p[i] == '#') {
            while (i + n < p.size() && p[i + n] == '#') {
                ++n;
            }
            width = static_cast<int>(n);
            zero_pad = true;
        }
        if (n > 0) {
            ++s.slots;
            if (slot_at != std::string::npos) {  // an earlier slot is text after all
                text.insert(slot_at, slot_text);
            }
            slot_text = p.substr(i, n);
            slot_at = text.size();
            s.width = width;
            s.zero_pad = zero_pad;
            i += n - 1;
            continue;
        }
        text += p[i];
    }
    if (slot_at != std::string::npos) {
        s.before = text.substr(0, slot_at);
        s.after = text.substr(slot_at);
    }
    return s;
}

}  // namespace

bool has_frame_slot(const std::string& pattern) {
    return find_slot(pattern).slots > 0;
}

void check_frame_slot(const std::string& pattern, const std::string& what) {
    const Slot s = find_slot(pattern);
    if (s.slots > 1) {
        throw CliError{what + " '" + pattern + "': " + std::to_string(s.slots) +
                       " frame number slots in the file name, where one is allowed (write a # that is part of the "
                       "name as \\#)"};
    }
    if (s.printf_form && s.conversion_in_folder) {
        throw CliError{what + " '" + pattern + "': the frame number must be in the file name, not in a folder"};
    }
}

std::string frame_path(const std::string& pattern, int frame) {
    const Slot s = find_slot(pattern);
    if (s.slots == 0) {
        return pattern;
    }
    // The number padded to the slot's width, however wide the slot is.
    std::string digits = std::to_string(frame);
    if (digits.size() < static_cast<size_t>(s.width)) {
        digits.insert(0, static_cast<size_t>(s.width) - digits.size(), s.zero_pad ? '0' : ' ');
    }
    return s.before + digits + s.after;
}

FrameRange parse_frame_range(const std::string& option, const std::string& text, bool count_form) {
    const auto number = [&](const std::string& part) {
        int value = 0;
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, value);
        if (part.empty() || ptr != end || ec != std::errc{} || value < 0 || value > kLastFrameNumber) {
            throw CliError{"--" + option + ": '" + shown(text) + "' is not " +
                           (count_form ? "N or FIRST-LAST" : "FIRST-LAST") + " (frame numbers 0 to " +
                           std::to_string(kLastFrameNumber) + ")"};
        }
        return value;
    };
    FrameRange range;
    const size_t dash = text.find('-');
    if (dash == std::string::npos && count_form) {
        range.last = number(text);
        if (range.last < 1) {
            throw CliError{"--" + option + ": 0 frames"};
        }
    } else {
        range.first = number(dash == std::string::npos ? std::string() : text.substr(0, dash));
        range.last = number(dash == std::string::npos ? std::string() : text.substr(dash + 1));
        if (range.last < range.first) {
            throw CliError{"--" + option + ": " + shown(text) + " ends before it starts"};
        }
    }
    if (range.count() > kMostFrames) {
        throw CliError{"--" + option + ": " + shown(text) + " is more than " + std::to_string(kMostFrames) +
                       " frames"};
    }
    return range;
}

std::string range_text(const FrameRange& range) {
    return std::to_string(range.first) + "-" + std::to_string(range.last);
}

int frame_of_path(const std::string& pattern, const std::string& path) {
    const Slot s = find_slot(pattern);
    if (s.slots == 0 || path.size() < s.before.size() + s.after.size() ||
        path.compare(0, s.before.size(), s.before) != 0 ||
        path.compare(path.size() - s.after.size(), s.after.size(), s.after) != 0) {
        return -1;
    }
    // The number is all that lies between the text before and after the
    // slot: the text after may start with digits of its own ("o_#1.png").
    size_t at = s.before.size();
    const size_t end = path.size() - s.after.size();
    while (at < end && path[at] == ' ') {
        ++at;
    }
    int frame = 0;
    const auto [ptr, ec] = std::from_chars(path.data() + at, path.data() + end, frame);
    if (ec != std::errc{} || ptr == path.data() + at || ptr != path.data() + end || frame < 0) {
        return -1;
    }
    return frame_path(pattern, frame) == path ? frame : -1;
}

double interpolate(double start, double end, int frame, const FrameRange& range) {
    if (range.last <= range.first || frame <= range.first) {
        return start;
    }
    if (frame >= range.last) {
        return end;
    }
    const double t = static_cast<double>(frame - range.first) / static_cast<double>(range.last - range.first);
    return start + (end - start) * t;
}

double value_at_keys(const std::vector<Key>& keys, int frame) {
    if (frame <= keys.front().frame) {
        return keys.front().value;
    }
    for (size_t i = 1; i < keys.size(); ++i) {
        if (frame <= keys[i].frame) {
            if (frame == keys[i].frame) {
                return keys[i].value;
            }
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            const double t = static_cast<double>(frame - a.frame) / static_cast<double>(b.frame - a.frame);
            return a.value + (b.value - a.value) * t;
        }
    }
    return keys.back().value;
}
