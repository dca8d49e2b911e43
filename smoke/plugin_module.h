// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Loads the plug-in library the way a host does: by path at run time, then
// looks up its entry point by name.
#pragma once

#include <string>

#include "hostapi/pf_entry.h"

struct PluginModule {
    void* handle = nullptr;
    PF_EntryPointFunc entry = nullptr;
};

// Loads the library at `path` and finds entryPointFunc. On failure returns
// false with `error` set and nothing loaded.
bool load_plugin(const std::string& path, PluginModule& module, std::string& error);

// Releases the reference taken by load_plugin.
bool unload_plugin(PluginModule& module, std::string& error);

// Whether the library at `path` is still mapped into the process (without
// loading it or taking a reference).
bool plugin_resident(const std::string& path);
