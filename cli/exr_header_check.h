// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
#pragma once

#include <cstdint>
#include <string>

// OpenEXR's reader takes memory for each header field, and for the table of
// where the pixels lie, at the sizes the header declares before it compares
// them with the file: a file of a few hundred bytes can take gigabytes when
// it is opened. This walks the header of the OpenEXR file `path` the way
// the reader will and throws CliError ("<what> '<path>': damaged or cut off
// (...)") for a field or a table larger than the file, or an image whose
// pixels are beyond `max_bytes`. A file that is not OpenEXR, or a header the
// reader itself refuses before it takes memory, passes.
void check_exr_header(const std::string& path, const std::string& what, uint64_t max_bytes);
