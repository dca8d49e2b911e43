// A small host of our own: it implements every callback and suite the effect
// uses, keeps parameter values per index, builds worlds, records every call
// in order, can fail any chosen call, and counts what the effect holds so a
// test can prove that a command left nothing behind.
//
// One Host is current at a time (suite functions carry no context, so they
// reach the host through a process-wide pointer that the constructor sets).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostapi/pf_entry.h"

namespace minihost {

// Every kind of host call the effect can make.
enum class Call : int {
    ACQUIRE_SUITE,
    RELEASE_SUITE,
    ANSI_SPRINTF,
    REGISTER_WITH_AEGP,
    GET_EFFECT_LAYER,
    GET_NEW_EFFECT_FOR_EFFECT,
    GET_NEW_EFFECT_STREAM_BY_INDEX,
    DISPOSE_STREAM,
    SET_DYNAMIC_STREAM_FLAG,
    DISPOSE_EFFECT,
    NEW_HANDLE,
    LOCK_HANDLE,
    UNLOCK_HANDLE,
    DISPOSE_HANDLE,
    CHECKOUT_PARAM,
    CHECKIN_PARAM,
    ADD_PARAM,
    COPY_WORLD,
    STRCPY,
    CHECKOUT_LAYER,
    CHECKOUT_LAYER_PIXELS,
    CHECKOUT_OUTPUT,
    COUNT,
};
const char* call_name(Call call);

// How a chosen call fails: with an error code (calls that return one), or by
// giving nothing back (a null suite, handle, locked pointer, layer, effect or
// stream reference, or world) while reporting success.
enum class FailMode { ERROR_CODE, NULL_RESULT };

struct CallRecord {
    Call call;
    int64_t arg = 0;   // parameter index, suite version, handle size, flag value...
    std::string text;  // suite name, registration name, formatted text...
    int32_t result = 0;
};

// A host image with its own storage. Row padding (rowbytes beyond
// width × pixel size) and a guard area after the last row hold a sentinel
// byte that `padding_intact` checks.
struct World {
    int depth = 8;  // 8, 16 or 32 (float)
    std::vector<uint8_t> storage;
    PF_EffectWorld world{};

    World() = default;
    // A copy owns its own pixels: `world.data` follows the storage.
    World(const World& other) : depth(other.depth), storage(other.storage), world(other.world) { rebase(other); }
    World& operator=(const World& other) {
        if (this != &other) {
            depth = other.depth;
            storage = other.storage;
            world = other.world;
            rebase(other);
        }
        return *this;
    }
    World(World&&) noexcept = default;  // the vector's buffer moves with it
    World& operator=(World&&) noexcept = default;

    template <typename Pixel>
    Pixel& at(int x, int y) {
        return *reinterpret_cast<Pixel*>(static_cast<uint8_t*>(world.data) +
                                         static_cast<int64_t>(y) * world.rowbytes +
                                         static_cast<int64_t>(x) * sizeof(Pixel));
    }
    int pixel_bytes() const;
    bool padding_intact() const;

private:
    void rebase(const World& other) {
        if (other.world.data != nullptr && !other.storage.empty()) {
            world.data = storage.data() + (static_cast<const uint8_t*>(other.world.data) - other.storage.data());
        }
    }
};
inline constexpr uint8_t kPaddingSentinel = 0xA5;

// depth 8, 16 or 32; `row_padding` extra bytes per row (a multiple of the
// channel size keeps rows aligned, as a host's are); origin placed in the
// layer; the deep flag is set for 16 bits. The depth is also kept in the
// world's `reserved_long`, the host's own mark, so that PF_COPY knows it.
World make_world(int depth, int width, int height, int row_padding = 0, int origin_x = 0,
                 int origin_y = 0);
// The depth of a host world: its mark when it carries one, else 16 for a deep
// world and 8 otherwise.
int world_depth(const PF_EffectWorld& world);

struct Counters {
    int64_t live_handles = 0;
    int64_t locked_handles = 0;
    int64_t acquired_suites = 0;
    int64_t checked_out_params = 0;
    int64_t live_effect_refs = 0;
    int64_t live_streams = 0;
    // Calls the host had to refuse as misuse: a handle, reference or suite
    // that is not held, an unlock without lock, a record checked in twice, a
    // foreign effect_ref.
    int64_t bad_calls = 0;
    bool all_zero() const {
        return live_handles == 0 && locked_handles == 0 && acquired_suites == 0 &&
               checked_out_params == 0 && live_effect_refs == 0 && live_streams == 0 &&
               bad_calls == 0;
    }
    bool operator==(const Counters&) const = default;
};

// What a refused release leaves counted by the host: the effect cannot give
// back what the host would not take (one record, handle, lock, suite, stream
// or effect reference; nothing for any other call).
Counters left_by_refused_release(Call call);

struct Host {
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The records handed to the effect. `in_data.effect_ref` identifies this host.
    PF_InData in_data{};
    PF_OutData out_data{};
    PF_UtilCallbacks utils{};
    SPBasicSuite basic_suite{};

    // The effect to drive: the linked-in entryPointFunc or one found in a
    // loaded module. Commands return PF_Err_INVALID_CALLBACK while it is unset.
    PF_EntryPointFunc entry = nullptr;

    // --- parameters: the values checkout_param hands out, by index ---------
    PF_ParamDef params[27]{};
    // Fill every index with the effect's declared defaults for a layer of
    // in_data.width × in_data.height (centre at 50 %, 50 % in pixels).
    void set_default_params();
    void set_popup(int index, int value);
    void set_slider(int index, int value);
    void set_checkbox(int index, bool on);
    void set_float(int index, double value);
    void set_fixed_percent(int index, double percent);  // rounded to 1/65536
    void set_angle(int index, double degrees);          // rounded to 1/65536
    void set_point(int index, double x, double y);      // layer pixels, rounded to 1/65536
    // Noise Layer: the world checked out for PARAM_NOISE_LAYER, or none.
    void set_layer(int index, const World* world);
    const World* layer_worlds[27]{};  // by index, as set with set_layer

    // What add_param received, in order.
    std::vector<PF_ParamDef> added_params;

    // --- AEGP state ---------------------------------------------------------
    bool effect_on_layer = true;      // AEGP_GetEffectLayer yields a layer
    AEGP_PluginID plugin_id_to_assign = 42;
    std::map<int, bool> stream_hidden;  // by parameter index, as last set
    // The ANSI suite's sprintf output, as last formatted.
    std::string last_sprintf;

    // --- memory ---------------------------------------------------------------
    // host_new_handle gives no handle for more bytes than this (and never for
    // more than 2^40, which no host could supply either).
    uint64_t max_handle_bytes = UINT64_MAX;
    // Byte written over new handle memory, so that a stage reading memory it
    // never wrote gets garbage rather than convenient zeros; -1 leaves it as
    // the allocator gives it.
    int new_handle_fill = 0xCD;

    // --- frame for the render commands --------------------------------------
    void set_frame(int width, int height, A_long downsample_num = 1, A_u_long downsample_den = 1);
    World* smart_input = nullptr;   // handed out by checkout_layer_pixels
    World* smart_output = nullptr;  // handed out by checkout_output
    PF_CheckoutResult checkout_result{};  // what checkout_layer reports back
    PF_RenderRequest last_checkout_request{};

    // --- recording, faults and counters ------------------------------------
    std::vector<CallRecord> calls;
    bool record_calls = true;
    // Fail the n-th (1-based) call of a kind, counted from now.
    void fail_nth(Call call, int n, FailMode mode, PF_Err code = PF_Err_OUT_OF_MEMORY);
    void clear_faults();
    int64_t call_count(Call call) const;  // calls of a kind since construction
    Counters counters() const;
    bool clean() const { return counters().all_zero(); }
    // Remove the basic suite from in_data (a host that carries none).
    void drop_basic_suite() { in_data.pica_basicP = nullptr; }

    // --- commands through the entry point ------------------------------------
    PF_Err about();
    PF_Err global_setup();
    PF_Err params_setup();
    PF_Err update_params_ui();
    PF_Err smart_pre_render(const PF_RenderRequest& request, PF_PreRenderOutput& output);
    PF_Err smart_render(World& input, World& output, int bitdepth);
    PF_Err render(World& input, World& output);  // direct render; params[0] is the input
    PF_Err send(PF_Cmd cmd, PF_ParamDef* params_array[], PF_LayerDef* output, void* extra);

    // Internal bookkeeping shared with the callbacks.
    struct Fault {
        Call call;
        int64_t at;  // call_count value at which to fail
        FailMode mode;
        PF_Err code;
    };
    std::vector<Fault> faults;
    int64_t counts[static_cast<int>(Call::COUNT)]{};
    Counters live{};
    std::map<std::string, int> suites_held;  // "name/version" -> acquisitions not yet released
    // Handles, effect and stream references, and check-out tokens the effect
    // holds; whatever is left is freed with the host.
    struct Holdings;
    std::unique_ptr<Holdings> holdings;
};

// The host that the suites and callbacks currently serve.
Host* current_host();

}  // namespace minihost
