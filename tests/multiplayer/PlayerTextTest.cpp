// What the server takes of the player-action texts a client sends for its car: only those a
// client's requests make.

#include "multiplayer/Client_Vehicle_Manager.h"

#include <gtest/gtest.h>

#include <string>

using namespace ic;

namespace {

TEST(PlayerActionText, OnlyTheTextsAClientsRequestsMake) {
    for (int h : {0, 1})
        for (int n : {0, 1})
            EXPECT_TRUE(Client_Vehicle_Manager::isPlayerActionText(Client_Vehicle_Manager::ValuesToData(h, n, 0)));
    for (const char* text :
         {"", "[HL]1", "[HL]1,[Horn]0", "[HL]2,[Horn]0,[EA]0", "[HL]1,[Horn]0,[EA]0,", "[Horn]0,[HL]1,[EA]0",
          "[HL]1,[Horn]0,[EA]x", "[HL]01,[Horn]0,[EA]0", "[HL]-0,[Horn]0,[EA]0", "[HL] 1,[Horn]0,[EA]0",
          "[HL]1,[Horn]0,[EA]0\n[error] forged", "[HL]1,[Horn]99999999999,[EA]0"})
        EXPECT_FALSE(Client_Vehicle_Manager::isPlayerActionText(text)) << text;
}

}  // namespace
