// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "smoke/plugin_module.h"

#if defined(_WIN32)

#include <windows.h>

namespace {
std::string last_error_text() { return "Windows error " + std::to_string(GetLastError()); }
}  // namespace

bool load_plugin(const std::string& path, PluginModule& module, std::string& error) {
    HMODULE handle = LoadLibraryA(path.c_str());
    if (handle == nullptr) {
        error = "LoadLibrary(" + path + ") failed: " + last_error_text();
        return false;
    }
    FARPROC entry = GetProcAddress(handle, "entryPointFunc");
    if (entry == nullptr) {
        error = "entryPointFunc not found in " + path + ": " + last_error_text();
        FreeLibrary(handle);
        return false;
    }
    module.handle = handle;
    module.entry = reinterpret_cast<PF_EntryPointFunc>(reinterpret_cast<void*>(entry));
    return true;
}

bool unload_plugin(PluginModule& module, std::string& error) {
    const bool ok = FreeLibrary(static_cast<HMODULE>(module.handle)) != 0;
    if (!ok) error = "FreeLibrary failed: " + last_error_text();
    module = PluginModule{};
    return ok;
}

bool plugin_resident(const std::string& path) {
    // GetModuleHandle finds a module already loaded and takes no reference.
    return GetModuleHandleA(path.c_str()) != nullptr;
}

#else

#include <dlfcn.h>

bool load_plugin(const std::string& path, PluginModule& module, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        error = "dlopen(" + path + ") failed: " + (text != nullptr ? text : "unknown error");
        return false;
    }
    void* entry = dlsym(handle, "entryPointFunc");
    if (entry == nullptr) {
        error = "entryPointFunc not found in " + path;
        dlclose(handle);
        return false;
    }
    module.handle = handle;
    module.entry = reinterpret_cast<PF_EntryPointFunc>(entry);
    return true;
}

bool unload_plugin(PluginModule& module, std::string& error) {
    const bool ok = dlclose(module.handle) == 0;
    if (!ok) {
        const char* text = dlerror();
        error = std::string("dlclose failed: ") + (text != nullptr ? text : "unknown error");
    }
    module = PluginModule{};
    return ok;
}

bool plugin_resident(const std::string& path) {
    // RTLD_NOLOAD finds a library already mapped and loads nothing; the
    // reference it takes is given back at once.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

#endif
