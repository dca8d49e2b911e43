// The one failure the command-line host reports: a message for stderr. Thrown
// from anywhere in the tool and turned into a non-zero exit by main.
#pragma once

#include <string>

struct CliError {
    std::string message;
};
