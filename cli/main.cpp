// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render: renders the Qel RadialBlur effect on image files through the
// effect's own entry point.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/render_job.h"
#include "hostcore/host.h"
#include "hostcore/large_pages.h"

extern "C" PF_Err entryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

int main(int argc, char** argv) {
    try {
        remove_temporary_files_on_signals();
        hostcore::map_large_blocks_apart();
        const Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
        EffectSession session(entryPointFunc);
        return run_render_job(options, session);
    } catch (const CliError& e) {
        std::fprintf(stderr, "qel-render: %s\n", one_line(e.message).c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "qel-render: out of memory (render at a lower resolution with --downsample N)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qel-render: %s\n", one_line(e.what()).c_str());
    }
    return 1;
}
