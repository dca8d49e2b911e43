// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The one failure the command-line host reports: a message for stderr. Thrown
// from anywhere in the tool and turned into a non-zero exit by main.
#pragma once

#include <cstring>
#include <string>

struct CliError {
    std::string message;
};

// A value as messages show it: at most 40 characters.
inline std::string shown(const std::string& text) {
    return text.size() <= 40 ? text : text.substr(0, 37) + "...";
}

// The system's text for an errno value.
inline std::string errno_text(int error) { return std::strerror(error); }

// A message as one line on stderr: control characters (a newline in a file
// name) shown as '?'.
inline std::string one_line(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return text;
}
