#include "cli/animation.h"

#include <cctype>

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

double interpolate(double start, double end, int frame, int frames) {
    if (frames <= 1 || frame <= 1) {
        return start;
    }
    if (frame >= frames) {
        return end;
    }
    const double t = static_cast<double>(frame - 1) / static_cast<double>(frames - 1);
    return start + (end - start) * t;
}
