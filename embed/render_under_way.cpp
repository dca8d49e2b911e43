// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/render_under_way.h"

#include <atomic>

#include "hostcore/large_pages.h"

namespace {

// One count for the process: the kept blocks are the host core's, shared by
// every adapter loaded in it.
std::atomic<int> g_renders{0};

}  // namespace

RenderUnderWay::RenderUnderWay() { g_renders.fetch_add(1); }

RenderUnderWay::~RenderUnderWay() {
    if (g_renders.fetch_sub(1) == 1) {
        hostcore::release_kept_blocks();
    }
}
