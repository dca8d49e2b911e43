// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A render under way in an adapter whose application renders now and then
// (an editor, a script, a plug-in host between frames): when the last render
// of the process ends, the large blocks the host core keeps for the next
// render are given back to the system, so that the application does not
// hold the memory of its last frame.
#pragma once

class RenderUnderWay {
public:
    RenderUnderWay();
    ~RenderUnderWay();
    RenderUnderWay(const RenderUnderWay&) = delete;
    RenderUnderWay& operator=(const RenderUnderWay&) = delete;
};
