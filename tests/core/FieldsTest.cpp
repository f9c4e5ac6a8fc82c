// Field tables: a component class's readable state by name, read live from the component.

#include "Recorder.h"

#include "platform/core/Fields.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace ic;
using namespace ic::test;

namespace {

// The values are deliberately not 0 and 1, so a read that gave an enumerator's position instead of
// its number would fail.
enum class Mood { Calm = 3, Chasing = 7 };

class Gauge : public Component {
    IC_COMPONENT(Gauge)
public:
    int32_t Revs = 900;
    float MaxSpeed = 120.5f;
    bool isBraking = false;
    Mood mood = Mood::Calm;
    std::string label = "unit 7";
    std::array<int32_t, 3> counts{1, 2, 3};

    // The table is built on the first call and then shared by every Gauge. It stores no values:
    // each entry is a member pointer or a function, applied to whichever component is passed to
    // read().
    const Fields* fields() const override {
        static const Fields f = Fields::of<Gauge>()
                                    .field("Revs", &Gauge::Revs)
                                    .field("MaxSpeed", &Gauge::MaxSpeed)
                                    .field("isBraking", &Gauge::isBraking)
                                    .field("mood", &Gauge::mood)
                                    .field("label", &Gauge::label)
                                    .field("counts", &Gauge::counts)
                                    .computed("revsPerSpeed", [](const Gauge& g) { return g.Revs / g.MaxSpeed; })
                                    .computed("secret", [](const Gauge& g) { return g.hidden_ * 2; });
        return &f;
    }
    void setHidden(int v) { hidden_ = v; }

private:
    // Private, yet the "secret" entry can read it because its lambda is written inside the class.
    // The default gives 21 * 2 = 42.
    int hidden_ = 21;
};

TEST(Fields, ATableReadsEveryFieldByNameInDeclarationOrder) {
    Engine engine{quietConfig()};
    auto& g = engine.createObject("gauge").addComponent<Gauge>();
    const Fields* table = g.fields();
    ASSERT_NE(table, nullptr);
    // The order is that of the chained calls in fields(), so the computed entries come last only
    // because they were added last.
    EXPECT_EQ(table->names(), (std::vector<std::string>{"Revs", "MaxSpeed", "isBraking", "mood", "label", "counts",
                                                        "revsPerSpeed", "secret"}));
    nlohmann::json v = table->read(g);
    EXPECT_EQ(v["Revs"], 900);
    EXPECT_FLOAT_EQ(v["MaxSpeed"].get<float>(), 120.5f);
    EXPECT_EQ(v["isBraking"], false);
    EXPECT_EQ(v["mood"], 3) << "enums read as their number";
    EXPECT_EQ(v["label"], "unit 7");
    EXPECT_EQ(v["counts"], nlohmann::json::array({1, 2, 3}));
    // A computed entry is read by name just like a plain member.
    EXPECT_EQ(v["secret"], 42);
}

TEST(Fields, ReadsFollowTheComponentLiveAndEachComponentItsOwnValues) {
    Engine engine{quietConfig()};
    auto& a = engine.createObject("a").addComponent<Gauge>();
    auto& b = engine.createObject("b").addComponent<Gauge>();
    a.Revs = 5000;
    a.isBraking = true;
    a.mood = Mood::Chasing;
    a.setHidden(1);
    // Compares addresses, not contents: both components must hand out the very same table.
    EXPECT_EQ(a.fields(), b.fields()) << "one table per class";
    nlohmann::json va = a.fields()->read(a), vb = b.fields()->read(b);
    EXPECT_EQ(va["Revs"], 5000);
    EXPECT_EQ(va["isBraking"], true);
    EXPECT_EQ(va["mood"], 7);
    // 1 * 2, so the function ran on the present value, not on the initial 21.
    EXPECT_EQ(va["secret"], 2);
    EXPECT_FLOAT_EQ(va["revsPerSpeed"].get<float>(), 5000 / 120.5f);
    // Still the default, although the same table has just read 5000 from the other component.
    EXPECT_EQ(vb["Revs"], 900);
}

TEST(Fields, AClassWithoutATableHasNone) {
    Journal j;
    Engine engine{quietConfig()};
    auto& r = engine.createObject("r").addComponent<Recorder>(j, "r");
    // Null is a normal answer, so callers must check it before reading.
    EXPECT_EQ(r.fields(), nullptr);
}

}  // namespace
