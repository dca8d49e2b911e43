// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/animation.h"

#include <cctype>
#include <charconv>

#include "cli/cli_error.h"

namespace {

struct Slot {
    size_t pos = std::string::npos;
    size_t length = 0;
    int width = 0;
    bool zero_pad = false;
};

Slot find_slot(const std::string& p) {
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '#') {
            Slot s;
            s.pos = i;
            while (i < p.size() && p[i] == '#') {
                ++i;
            }
            s.length = i - s.pos;
            s.width = static_cast<int>(s.length);
            s.zero_pad = true;
            return s;
        }
        if (p[i] == '%' && i + 1 < p.size() && p[i + 1] == '%') {
            ++i;  // "%%": a percent sign, as in printf
            continue;
        }
        if (p[i] == '%') {
            size_t j = i + 1;
            Slot s;
            s.pos = i;
            if (j < p.size() && p[j] == '0') {
                s.zero_pad = true;
                ++j;
            }
            while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j]))) {
                s.width = s.width * 10 + (p[j] - '0');
                ++j;
                if (s.width > 64) {
                    break;
                }
            }
            if (j < p.size() && p[j] == 'd' && s.width <= 64) {
                s.length = j + 1 - i;
                return s;
            }
        }
    }
    return Slot{};
}

}  // namespace

bool has_frame_slot(const std::string& pattern) {
    return find_slot(pattern).pos != std::string::npos;
}

std::string frame_path(const std::string& pattern, int frame) {
    const Slot s = find_slot(pattern);
    if (s.pos == std::string::npos) {
        return pattern;
    }
    // The number padded to the slot's width, however wide the slot is.
    std::string digits = std::to_string(frame);
    if (digits.size() < static_cast<size_t>(s.width)) {
        digits.insert(0, static_cast<size_t>(s.width) - digits.size(), s.zero_pad ? '0' : ' ');
    }
    std::string before = pattern.substr(0, s.pos);
    std::string after = pattern.substr(s.pos + s.length);
    if (pattern[s.pos] == '%') {  // a printf pattern: "%%" is a percent sign
        for (std::string* part : {&before, &after}) {
            for (size_t at = part->find("%%"); at != std::string::npos; at = part->find("%%", at + 1)) {
                part->erase(at, 1);
            }
        }
    }
    return before + digits + after;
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
    if (s.pos == std::string::npos) {
        return -1;
    }
    // The number sits where the slot does, after the pattern's text before
    // it (shorter by one for each "%%" of a printf pattern).
    std::string before = pattern.substr(0, s.pos);
    if (pattern[s.pos] == '%') {
        for (size_t at = before.find("%%"); at != std::string::npos; at = before.find("%%", at + 1)) {
            before.erase(at, 1);
        }
    }
    if (path.compare(0, before.size(), before) != 0) {
        return -1;
    }
    size_t at = before.size();
    while (at < path.size() && path[at] == ' ') {
        ++at;
    }
    int frame = 0;
    const auto [ptr, ec] = std::from_chars(path.data() + at, path.data() + path.size(), frame);
    if (ec != std::errc{} || ptr == path.data() + at || frame < 0) {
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
