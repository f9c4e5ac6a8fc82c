// The add-player message's wire form: the vehicle number as a packed unsigned 32-bit integer,
// and a truncated one refused.

#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/net/Wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace ic;

namespace {

TEST(ChosenVehicleMessageTest, TheVehicleNumberTravelsAsAPackedUnsigned32BitInteger) {
    struct Case {
        int32_t vehicle;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {3, {0x03}},
        {127, {0x7F}},
        {300, {0xAC, 0x02}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},  // a negative number keeps its bits
    };
    for (const Case& c : cases) {
        NetWriter w;
        ZRK_NetworkManager::ChosenVehicleMessage{c.vehicle}.serialize(w);
        EXPECT_EQ(w.bytes(), c.bytes) << c.vehicle;
        NetReader r(w.bytes());
        ZRK_NetworkManager::ChosenVehicleMessage back;
        ASSERT_TRUE(back.deserialize(r)) << c.vehicle;
        EXPECT_EQ(back.ChosenVehicle, c.vehicle);
        EXPECT_TRUE(r.expectEnd());
    }
    std::vector<uint8_t> cut{0xAC};  // a packed integer whose continuation never comes
    NetReader r(cut);
    ZRK_NetworkManager::ChosenVehicleMessage m;
    EXPECT_FALSE(m.deserialize(r));
}

}  // namespace
