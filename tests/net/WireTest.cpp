// Wire forms: exact bytes for each value form, and the reader's refusals.

#include "platform/net/Transport.h"
#include "platform/net/Wire.h"

#include <functional>

#include <gtest/gtest.h>

#include <limits>

namespace ic {
namespace {

using Bytes = std::vector<uint8_t>;

// Uses a fresh writer for each value, so the returned bytes are exactly that value's form. The
// static type of the argument picks the form, which is why callers below spell out int32_t or
// std::string.
template <class T> Bytes encode(const T& v) {
    NetWriter w;
    w.write(v);
    return w.bytes();
}

// Seven bits go in each byte, lowest first, and the high bit says another byte follows. 300 is 2 *
// 128 + 44, so it becomes 0x2C | 0x80 = 0xAC, then 0x02. The pairs 127/128 and 16383/16384 sit on
// either side of a change in length.
TEST(NetWire, PackedIntegersAreLeb128InTheirShortestForm) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(encode(c.value), c.bytes) << c.value;
        NetReader r(c.bytes);
        uint32_t back = 0;
        // The read has to come first: expectEnd then proves that it consumed every byte, not just
        // enough to get the value.
        EXPECT_TRUE(r.read(back) && r.expectEnd()) << c.value;
        EXPECT_EQ(back, c.value);
    }
}

TEST(NetWire, ValueForms) {
    // Signed integers are packed as their 32-bit two's complement pattern, so -1 costs the same
    // five bytes as 0xFFFFFFFF.
    EXPECT_EQ(encode(int32_t{-1}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_EQ(encode(int32_t{3}), (Bytes{0x03}));
    EXPECT_EQ(encode(1.0f), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(encode(true), (Bytes{0x01}));
    EXPECT_EQ(encode(false), (Bytes{0x00}));
    // The length prefix counts bytes, not characters: the accented letter takes two, so two
    // characters give a prefix of 3.
    EXPECT_EQ(encode(std::string("h\xC3\xA9")), (Bytes{0x03, 'h', 0xC3, 0xA9}));
    EXPECT_EQ(encode(std::string()), (Bytes{0x00}));
    EXPECT_EQ(encode(Vec3{1, 0, 0}), (Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Rotations go x, y, z, w.
    EXPECT_EQ(encode(Quat{0, 0, 0, 1}), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}));
    EXPECT_EQ(encode(std::vector<int32_t>{1, 2}), (Bytes{0x02, 0x01, 0x02}));
}

TEST(NetWire, CallNamesHashWithFnv1a32) {
    EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
    EXPECT_EQ(fnv1a32("foobar"), 0xBF9CF968u);
}

// Each lambda picks the type to read, and the reason must appear in the reader's error, so a
// refusal on the wrong ground fails too. In 0x81 0x40 the count is 1 + 64 * 128 = 8193; with no
// content after it, "over the limit" shows that the count is judged before the content is looked
// for.
TEST(NetWire, ReaderRefusesMalformedValues) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<bool(NetReader&)> read;
        const char* reason;
    } cases[] = {
        // clang-format off
        {"empty packed", {}, [](NetReader& r) { uint32_t v; return r.read(v); }, "truncated"},
        {"cut packed", {0x80}, [](NetReader& r) { uint32_t v; return r.read(v); }, "truncated"},
        {"overlong packed", {0x80, 0x00}, [](NetReader& r) { uint32_t v; return r.read(v); }, "shortest"},
        {"33-bit packed", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, [](NetReader& r) { uint32_t v; return r.read(v); }, "32 bits"},
        {"bool 2", {0x02}, [](NetReader& r) { bool v; return r.read(v); }, "not 0 or 1"},
        {"short float", {0x00, 0x00, 0x80}, [](NetReader& r) { float v; return r.read(v); }, "truncated"},
        {"NaN", {0x00, 0x00, 0xC0, 0x7F}, [](NetReader& r) { float v; return r.read(v); }, "not finite"},
        {"infinity", {0x00, 0x00, 0x80, 0x7F}, [](NetReader& r) { float v; return r.read(v); }, "not finite"},
        {"string longer than its bytes", {0x05, 'a'}, [](NetReader& r) { std::string v; return r.read(v); }, "truncated"},
        {"string over the cap", {0x81, 0x40}, [](NetReader& r) { std::string v; return r.read(v); }, "over the limit"},
        {"bad UTF-8", {0x02, 0xC3, 0x28}, [](NetReader& r) { std::string v; return r.read(v); }, "UTF-8"},
        {"overlong UTF-8", {0x02, 0xC0, 0xAF}, [](NetReader& r) { std::string v; return r.read(v); }, "UTF-8"},
        {"surrogate", {0x03, 0xED, 0xA0, 0x80}, [](NetReader& r) { std::string v; return r.read(v); }, "UTF-8"},
        {"array over the cap", {0x81, 0x40}, [](NetReader& r) { std::vector<int32_t> v; return r.read(v); }, "over the limit"},
        {"cut vector", {0, 0, 0x80, 0x3F, 0, 0}, [](NetReader& r) { Vec3 v; return r.read(v); }, "truncated"},
        // clang-format on
    };
    for (auto& c : cases) {
        NetReader r(c.bytes);
        EXPECT_FALSE(c.read(r)) << c.what;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": " << r.error();
    }
    // A read leaves later bytes alone and succeeds; it takes expectEnd to refuse the 0x02 left
    // over.
    Bytes trailing{0x01, 0x02};
    NetReader r(trailing);
    uint32_t v = 0;
    EXPECT_TRUE(r.read(v));
    EXPECT_FALSE(r.expectEnd());
}

// The writer and reader handle a struct through these two members. Both must visit the fields in
// the same order, and deserialize must pass on a failed read.
struct ChosenThing {
    int32_t Chosen = 0;
    void serialize(NetWriter& w) const { w.write(Chosen); }
    bool deserialize(NetReader& r) { return r.read(Chosen); }
};

TEST(NetWire, AMessageTypeWritesAndReadsItsFields) {
    // The bytes equal those of a bare 300: a message adds no tag or length around its fields.
    EXPECT_EQ(encode(ChosenThing{300}), (Bytes{0xAC, 0x02}));
    Bytes b{0x02};
    NetReader r(b);
    ChosenThing m;
    EXPECT_TRUE(r.read(m));
    EXPECT_EQ(m.Chosen, 2);
    Bytes empty;
    NetReader none(empty);
    EXPECT_FALSE(none.read(m));
}

TEST(NetWire, LinkConditionsParse) {
    std::string error;
    auto c = LinkConditions::parse("loss=0.1,latency=0.1,jitter=0.02", error);
    ASSERT_TRUE(c) << error;
    EXPECT_DOUBLE_EQ(c->loss, 0.1);
    EXPECT_DOUBLE_EQ(c->latency, 0.1);
    EXPECT_DOUBLE_EQ(c->jitter, 0.02);
    // Refused in turn: a loss of 2 or -1, a key that is not known, a key without a value, a value
    // that is not a number, and a seed that is too large or not whole.
    for (const char* bad : {"loss=2", "loss=-1", "lag=1", "loss", "latency=x", "seed=1e300", "seed=1.5"})
        EXPECT_FALSE(LinkConditions::parse(bad, error)) << bad;
}

}  // namespace
}  // namespace ic
