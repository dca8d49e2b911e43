// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The generated plug-in property list, read back field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/effect_info.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_pipl() {
    std::ifstream in(QEL_PIPL_FILE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A four-character code as the host stores it: a little-endian 32-bit integer
// whose most significant byte is the first character.
Bytes fourcc(const char (&code)[5]) {
    return {uint8_t(code[3]), uint8_t(code[2]), uint8_t(code[1]), uint8_t(code[0])};
}
Bytes int16s(std::initializer_list<int16_t> values) {
    Bytes out;
    for (int16_t v : values) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return out;
}
Bytes int32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes pascal(const std::string& text, size_t length) {
    Bytes out(length, 0);
    out[0] = uint8_t(text.size());
    std::memcpy(out.data() + 1, text.data(), text.size());
    return out;
}
Bytes zero_terminated(const std::string& text, size_t length) {
    Bytes out(length, 0);
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

struct Property {
    std::string key;  // as written, e.g. "kind"
    Bytes value;      // exactly the stated length
};

// Properties in the order the host reads them, with their values.
const std::vector<Property>& expected_properties() {
    static const std::vector<Property> table = {
        {"kind", fourcc("eFKT")},
        {"name", pascal("Qel RadialBlur", 16)},
        {"catg", pascal("Qel Plug-ins", 16)},
        {"8664", zero_terminated("entryPointFunc", 16)},
        {"ePVR", int16s({2, 0})},
        {"eSVR", int16s({13, 14})},
        {"eVER", int32(0x00088000)},
        {"eINF", int16s({0})},
        {"eGLO", int32(0x06000040)},
        {"eGL2", int32(0x00001408)},
        {"eMNA", pascal("Qel RadialBlur", 16)},
        {"aeFL", int32(0)},
    };
    return table;
}

struct Parsed {
    std::string key;
    uint32_t id;
    Bytes value;
};

// Walks the list; every property must carry the '8BIM' vendor code and zero
// padding up to a multiple of 4, and the last one must end with the file.
std::vector<Parsed> parse(const Bytes& pipl) {
    std::vector<Parsed> out;
    size_t at = 10;
    const uint32_t count = le32(pipl, 6);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("property " + std::to_string(i + 1));
        EXPECT_LE(at + 16, pipl.size());
        if (at + 16 > pipl.size()) return out;
        EXPECT_EQ(Bytes(pipl.begin() + at, pipl.begin() + at + 4), fourcc("8BIM"));
        Parsed p;
        for (int c = 3; c >= 0; --c) p.key += char(pipl[at + 4 + c]);
        p.id = le32(pipl, at + 8);
        const uint32_t length = le32(pipl, at + 12);
        at += 16;
        EXPECT_LE(at + length, pipl.size());
        if (at + length > pipl.size()) return out;
        p.value.assign(pipl.begin() + at, pipl.begin() + at + length);
        at += length;
        // The value and its padding together are a multiple of 4 long.
        const size_t padding = (4 - length % 4) % 4;
        EXPECT_LE(at + padding, pipl.size());
        for (size_t k = 0; k < padding && at + k < pipl.size(); ++k)
            EXPECT_EQ(pipl[at + k], 0) << "padding byte " << k;
        at += padding;
        out.push_back(p);
    }
    EXPECT_EQ(at, pipl.size()) << "bytes after the last property";
    return out;
}

const Parsed* find(const std::vector<Parsed>& list, const std::string& key) {
    for (const Parsed& p : list)
        if (p.key == key) return &p;
    return nullptr;
}

TEST(PiplResource, HeaderAndSize) {
    const Bytes pipl = read_pipl();
    ASSERT_EQ(pipl.size(), 298u);
    EXPECT_EQ(le16(pipl, 0), 1) << "list version";
    EXPECT_EQ(le32(pipl, 2), 0u) << "reserved";
    EXPECT_EQ(le32(pipl, 6), 12u) << "property count";
}

TEST(PiplResource, PropertiesInOrderWithTheirValues) {
    const Bytes pipl = read_pipl();
    ASSERT_EQ(pipl.size(), 298u);
    const std::vector<Parsed> parsed = parse(pipl);
    const std::vector<Property>& expected = expected_properties();
    ASSERT_EQ(parsed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(parsed[i].key, expected[i].key);
        EXPECT_EQ(parsed[i].id, 0u);
        EXPECT_EQ(parsed[i].value, expected[i].value);
    }
}

TEST(PiplResource, VersionAndFlagsEqualWhatGlobalSetupReturns) {
    const std::vector<Parsed> parsed = parse(read_pipl());
    const struct {
        const char* key;
        uint32_t value;
    } cases[] = {
        {"eVER", kEffectVersion},
        {"eGLO", uint32_t(kEffectOutFlags)},
        {"eGL2", uint32_t(kEffectOutFlags2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Parsed* p = find(parsed, c.key);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->value.size(), 4u);
        EXPECT_EQ(le32(p->value, 0), c.value);
    }
}

TEST(PiplResource, NamesEqualTheEffectIdentity) {
    const std::vector<Parsed> parsed = parse(read_pipl());
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"name", kEffectDisplayName},
        {"catg", kEffectCategory},
        {"eMNA", kEffectMatchName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Parsed* p = find(parsed, c.key);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->value.empty());
        EXPECT_EQ(std::string(p->value.begin() + 1, p->value.begin() + 1 + p->value[0]), c.text);
    }
}

}  // namespace
