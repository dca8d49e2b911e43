// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "host/module_pin.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>

namespace {
std::atomic<bool> module_pinned{false};
}  // namespace

void pin_module_once() {
    if (module_pinned.exchange(true)) return;
    HMODULE module = nullptr;
    // The address of this function identifies the module it lives in. A
    // failure leaves nothing to do: the module then merely stays unloadable.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&pin_module_once)), &module);
}

#else

void pin_module_once() {}

#endif
