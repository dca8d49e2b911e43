// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// What qel-render may spend on memory (--memory-limit): the pixels of every
// image it reads, the worlds it renders and the effect's working memory,
// each checked against the limit before it is allocated.
#pragma once

#include <cstdint>
#include <string>

// Whole mebibytes, rounded up, as the messages give them.
inline uint64_t megabytes(uint64_t bytes) { return (bytes + (uint64_t{1} << 20) - 1) >> 20; }

// Three quarters of the memory this process may have: the machine's, or its
// control group's limit when that is lower.
uint64_t default_memory_limit();

// The limit in bytes for --memory-limit MB (0: the default).
uint64_t memory_limit_bytes(int megabytes_given);

// The end of every message about the limit: its size and how to raise it.
std::string memory_limit_text(uint64_t limit);

// Throws CliError naming the file, its size in pixels, the memory its
// pixels need and the limit, and how to raise it.
void check_image_memory(const std::string& path, const std::string& what, uint64_t width, uint64_t height,
                        uint64_t bytes, uint64_t limit);
