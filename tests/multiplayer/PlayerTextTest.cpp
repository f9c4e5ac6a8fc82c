// What the server takes of the texts a client sends for its car: the name by the lobby's rule,
// and only the player-action texts a client's requests make.

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/PlayerName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace ic;

namespace {

TEST(PlayerName, TrimmedOneToSixteenCharactersAndNoControls) {
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> kept;
        const char* problem;
    } cases[] = {
        {"a name", "Reyes", "Reyes", ""},
        {"spaces round it", "  Ann  ", "Ann", ""},
        {"spaces inside", "Officer Reyes", "Officer Reyes", ""},
        {"sixteen characters", "abcdefghijklmnop", "abcdefghijklmnop", ""},
        {"sixteen characters beyond ASCII", "\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6"
                                            "\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6",
         "\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6"
         "\xc3\xb6\xc3\xb6\xc3\xb6", ""},
        {"seventeen characters", "abcdefghijklmnopq", std::nullopt, "is longer than 16 characters"},
        {"4095 bytes", std::string(4095, 'n'), std::nullopt, "is longer than 16 characters"},
        {"empty", "", std::nullopt, "is empty"},
        {"only spaces", "    ", std::nullopt, "is empty"},
        {"a newline inside", "Ann\nSERVER: bye", std::nullopt, "holds a control character"},
        {"a newline at the end is trimmed", "Ann\n", "Ann", ""},
        {"an escape", "\x1b[2JAnn", std::nullopt, "holds a control character"},
        {"a bell", "A\x07nn", std::nullopt, "holds a control character"},
        {"a C1 control", "A\xc2\x85nn", std::nullopt, "holds a control character"},
        {"bytes that are no text", "A\xffnn", std::nullopt, "is not readable text"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(playerNameByTheRule(c.name, &problem), c.kept) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
}

TEST(PlayerActionText, OnlyTheTextsAClientsRequestsMake) {
    for (int h : {0, 1})
        for (int n : {0, 1}) EXPECT_TRUE(Client_Vehicle_Manager::isPlayerActionText(Client_Vehicle_Manager::ValuesToData(h, n, 0)));
    for (const char* text : {"", "[HL]1", "[HL]1,[Horn]0", "[HL]2,[Horn]0,[EA]0", "[HL]1,[Horn]0,[EA]0,", "[Horn]0,[HL]1,[EA]0",
                             "[HL]1,[Horn]0,[EA]x", "[HL]01,[Horn]0,[EA]0", "[HL]-0,[Horn]0,[EA]0", "[HL] 1,[Horn]0,[EA]0",
                             "[HL]1,[Horn]0,[EA]0\n[error] forged", "[HL]1,[Horn]99999999999,[EA]0"})
        EXPECT_FALSE(Client_Vehicle_Manager::isPlayerActionText(text)) << text;
}

}  // namespace
