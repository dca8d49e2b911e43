// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// How much memory a render may take when the user sets no limit of their
// own: a frame that needs more fails with a message instead of exhausting
// the machine (or the host application the effect runs in).
#pragma once

#include <cstdint>
#include <string>

// Three quarters of the memory this process may have: the machine's, or its
// control group's limit when that is lower.
uint64_t default_memory_cap();

// The cap an embedding host without options of its own uses: what
// QEL_MEMORY_LIMIT_MB sets (whole megabytes from 16 to 16777216, as
// qel-render's --memory-limit), else default_memory_cap(). A value that is
// not one of those leaves the default, and `refusal` says why.
uint64_t environment_memory_cap(std::string& refusal);
