// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Keeps the plug-in's module loaded for the life of the process.
//
// The OpenMP runtime linked into the module starts worker threads that stay
// alive after a parallel region. If the host unloaded the module, those
// threads would run code that is no longer mapped. On Windows the first call
// pins the module so that FreeLibrary leaves it in place; Linux gets the same
// from linking with -z nodelete, so there this does nothing.
#pragma once

void pin_module_once();
