// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Decoding and encoding of scenarios. Decoding goes through libFuzzer's
// FuzzedDataProvider: integers are taken from the end of the input, byte
// blobs from its start. The encoder mirrors exactly that, so a scenario
// written by hand decodes back to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "fuzz/scenario.h"

namespace fuzzing {

const int32_t kIntSpecials[] = {
    0,          1,          -1,         2,          3,          100,        101,
    1000,       1001,       2000,       2001,       10000,      20000,      20001,
    65535,      65536,      -65536,     1 << 24,    (1 << 24) + 1,      INT32_MAX,
    INT32_MIN,  INT32_MAX - 1,          INT32_MIN + 1,          0x7FFF0000, -2000,
};
const int kIntSpecialCount = static_cast<int>(std::size(kIntSpecials));

const PF_Fixed kFixedSpecials[] = {
    0,          1,          -1,         0x10000,    -0x10000,   100 << 16,  101 << 16,
    50 << 16,   1 << 16,    0x8000,     -0x8000,    360 << 16,  -(360 << 16), 3600 << 16,
    INT32_MAX,  INT32_MIN,  0x7FFF0000, -(100 << 16), 0x0000FFFF, 0x40000000, -0x40000000,
};
const int kFixedSpecialCount = static_cast<int>(std::size(kFixedSpecials));

const double kDoubleSpecials[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    0.999999,
    1.0000001,
    5.0,
    15.0,
    30.0,
    50.0,
    50.000001,
    51.0,
    100.0,
    1000.0,
    1.0e6,
    1.0e9,
    1.0e30,
    -1.0e30,
    1.0e-30,
    -1.0e-30,
    DBL_MAX,
    -DBL_MAX,
    DBL_MIN,
    std::numeric_limits<double>::denorm_min(),
    static_cast<double>(FLT_MAX),
    static_cast<double>(FLT_MAX) * 2.0,
    static_cast<double>(FLT_MIN),
    static_cast<double>(std::numeric_limits<float>::denorm_min()),
    1.0e-45,
    -5.0,
};
const int kDoubleSpecialCount = static_cast<int>(std::size(kDoubleSpecials));

const float kFloatPixelSpecials[] = {
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    FLT_MAX,
    -FLT_MAX,
    std::numeric_limits<float>::denorm_min(),
    -0.0f,
    0.0f,
    1.0f,
    -1.0f,
    2.0f,
    0.5f,
    1.0e30f,
    1.0e-30f,
    1000.0f,
};
const int kFloatPixelSpecialCount = static_cast<int>(std::size(kFloatPixelSpecials));

const uint16_t kIntPixelSpecials[] = {0, 1, 255, 254, 32768, 32767, 32769, 65535, 128, 256};
const int kIntPixelSpecialCount = static_cast<int>(std::size(kIntPixelSpecials));

const PF_Err kHostErrors[] = {
    PF_Err_OUT_OF_MEMORY, PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INVALID_INDEX,
    PF_Err_UNRECOGNIZED_PARAM_TYPE, PF_Err_INVALID_CALLBACK, PF_Err_BAD_CALLBACK_PARAM,
};
const int kHostErrorCount = static_cast<int>(std::size(kHostErrors));

namespace {

// Selector values of the pickers: below kInRange an in-range value, below
// kSpecial a special one, else raw bits (which the encoder always uses).
constexpr uint8_t kInRange = 144;
constexpr uint8_t kSpecial = 224;
constexpr uint8_t kRaw = 255;

struct Decoder {
    FuzzedDataProvider fdp;

    template <typename T>
    void range(T& value, T lo, T hi) {
        value = fdp.ConsumeIntegralInRange<T>(lo, hi);
    }
    void flag(bool& value) { value = fdp.ConsumeBool(); }
    void blob(std::vector<uint8_t>& bytes, int max) {
        const int count = fdp.ConsumeIntegralInRange<int>(0, max);
        bytes = fdp.ConsumeBytes<uint8_t>(static_cast<size_t>(count));
    }
    uint8_t selector() { return fdp.ConsumeIntegral<uint8_t>(); }

    void int32(int32_t& value, int32_t lo, int32_t hi) {
        const uint8_t s = selector();
        if (s < kInRange) {
            value = fdp.ConsumeIntegralInRange<int32_t>(lo, hi);
        } else if (s < kSpecial) {
            value = kIntSpecials[(s - kInRange) % kIntSpecialCount];
        } else {
            value = fdp.ConsumeIntegral<int32_t>();
        }
    }
    void fixed(PF_Fixed& value, PF_Fixed lo, PF_Fixed hi) {
        const uint8_t s = selector();
        if (s < kInRange) {
            value = fdp.ConsumeIntegralInRange<int32_t>(lo, hi);
        } else if (s < kSpecial) {
            value = kFixedSpecials[(s - kInRange) % kFixedSpecialCount];
        } else {
            value = fdp.ConsumeIntegral<int32_t>();
        }
    }
    void real(double& value, double lo, double hi) {
        const uint8_t s = selector();
        if (s < kInRange) {
            const double u = fdp.ConsumeIntegral<uint16_t>() / 65535.0;
            value = lo + (hi - lo) * u;
        } else if (s < kSpecial) {
            value = kDoubleSpecials[(s - kInRange) % kDoubleSpecialCount];
        } else {
            value = std::bit_cast<double>(fdp.ConsumeIntegral<uint64_t>());
        }
    }
};

// Writes what Decoder reads: integers as the big-endian bytes that
// ConsumeIntegralInRange folds together, in reading order, reversed at the
// end (it reads from the back); blobs in order at the front.
struct Encoder {
    std::vector<uint8_t> front;
    std::vector<uint8_t> back;  // in reading order

    template <typename T>
    void range(T& value, T lo, T hi) {
        const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
        const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(lo);
        int bytes = 0;
        for (size_t bits = 0; bits < sizeof(T) * 8 && (span >> bits) > 0; bits += 8) {
            ++bytes;
        }
        for (int i = bytes - 1; i >= 0; --i) {
            back.push_back(static_cast<uint8_t>(offset >> (8 * i)));
        }
    }
    void flag(bool& value) {
        uint8_t byte = value ? 1 : 0;
        range(byte, uint8_t{0}, uint8_t{255});
    }
    void blob(std::vector<uint8_t>& bytes, int max) {
        int count = std::min(static_cast<int>(bytes.size()), max);
        range(count, 0, max);
        front.insert(front.end(), bytes.begin(), bytes.begin() + count);
    }
    void raw_selector() {
        uint8_t s = kRaw;
        range(s, uint8_t{0}, uint8_t{255});
    }
    void int32(int32_t& value, int32_t, int32_t) {
        raw_selector();
        range(value, INT32_MIN, INT32_MAX);
    }
    void fixed(PF_Fixed& value, PF_Fixed lo, PF_Fixed hi) { int32(value, lo, hi); }
    void real(double& value, double, double) {
        raw_selector();
        uint64_t bits = std::bit_cast<uint64_t>(value);
        range(bits, uint64_t{0}, UINT64_MAX);
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = front;
        out.insert(out.end(), back.rbegin(), back.rend());
        return out;
    }
};

}  // namespace

Scenario decode(const uint8_t* data, size_t size) {
    Decoder decoder{FuzzedDataProvider(data, size)};
    Scenario scenario;
    transfer(decoder, scenario);
    return scenario;
}

std::vector<uint8_t> encode(const Scenario& scenario) {
    Encoder encoder;
    Scenario copy = scenario;
    transfer(encoder, copy);
    return encoder.bytes();
}

}  // namespace fuzzing
