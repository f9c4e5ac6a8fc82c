// The lobby's name, vehicle choice and preview, the refusals without a name, and the ways
// between the main menu and the lobby, on the real scenes through taps and typed text.

#include "LobbyFixture.h"

#include "scenes/multiplayer/MultiplayerScenes.h"

using namespace ic;
using ic::test::LobbyTest;

namespace {

TEST_F(LobbyTest, WithNoStoredNameTheFieldIsEmptyUnderItsHintAndHostAndJoinSayWhyOnScreen) {
    open(kLobbyScene);
    EXPECT_EQ(label("PlayerNameText"), "Name not set!");
    EXPECT_EQ(field("PlayerNameInputField"), "");  // a hint is drawn, never taken for a name
    EXPECT_EQ(object("PlayerNameInputField").getComponent<ui::InputField>()->placeholder, "Set a name!");
    EXPECT_FALSE(store->hasKey(keys::PlayerName));

    struct Case {
        const char* button;
        const char* error;
    };
    for (Case c : {Case{"StartupHost", "Cant host a game when no name is chosen!"},
                   Case{"JoinGame", "Cant join a game when no name is chosen!"}}) {
        engine.log().clear();
        EXPECT_EQ(tap(c.button), object(c.button).path());
        run(0.2);
        EXPECT_TRUE(engine.log().contains(LogLevel::Error, c.error)) << c.button;
        EXPECT_FALSE(manager().isClientActive()) << c.button;
        EXPECT_EQ(label("LobbyMessageText"), c.error) << c.button;  // and on screen
        EXPECT_TRUE(object("LobbyMessageText").activeSelf()) << c.button;
        EXPECT_EQ(scene(), kLobbyScene);
    }
    EXPECT_FALSE(manager().serverActive());
    EXPECT_FALSE(store->hasKey(keys::PlayerName));
}

// What the name field takes: the name without the spaces around it, 1 to 16 characters, no
// control characters; what it turns down keeps the stored name and says why on screen.
TEST_F(LobbyTest, ANameIsTrimmedAndHoldsOneToSixteenCharactersWithoutControlCharacters) {
    open(kLobbyScene);
    struct Case {
        std::string typed;
        std::string stored;   // afterwards
        std::string message;  // a piece of what the lobby then says; empty: nothing
    };
    const Case cases[] = {
        {"  Ana  ", "Ana", ""},
        {std::string(40, 'x'), "Ana", "at most 16 characters; this one has 40"},
        {"An\tna", "Ana", "control characters"},
        {"Bo\x01", "Ana", "control characters"},
        {"Zo\xc3\xab \xc3\x89lise", "Zo\xc3\xab \xc3\x89lise", ""},  // letters, not bytes, are counted
        {std::string(16, 'k'), std::string(16, 'k'), ""},
        {std::string(17, 'k'), std::string(16, 'k'), "this one has 17"},
        {"     ", "", "Type a name of 1 to 16 characters."},  // spaces are no name: none is stored
        {"Cy", "Cy", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type("PlayerNameInputField", c.typed);
        run(1.0 / 60);
        EXPECT_EQ(store->getString(keys::PlayerName), c.stored);
        EXPECT_EQ(label("PlayerNameText"), c.stored.empty() ? "Name not set!" : c.stored);
        const std::string shown = object("LobbyMessageText").activeSelf() ? label("LobbyMessageText") : "";
        if (c.message.empty())
            EXPECT_EQ(shown, "");
        else
            EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    }
    // What the lobby turned down goes with it: the next time it opens, the stored name and no word.
    type("PlayerNameInputField", std::string(40, 'x'));
    run(1.0 / 60);
    EXPECT_TRUE(object("LobbyMessageText").activeSelf());
    open(kLobbyScene);
    EXPECT_EQ(field("PlayerNameInputField"), "Cy");
    EXPECT_FALSE(object("LobbyMessageText").activeSelf());
}

TEST_F(LobbyTest, HostAndJoinWithANameTheRuleTurnsDownSayWhyAndStartNothing) {
    store->setString(keys::PlayerName, "Ana");
    open(kLobbyScene);
    for (const char* button : {"StartupHost", "JoinGame"}) {
        type("PlayerNameInputField", std::string(40, 'x'));
        engine.log().clear();
        tap(button);
        run(0.1);
        EXPECT_TRUE(engine.log().contains(LogLevel::Error, "is not taken: A name has at most 16")) << button;
        EXPECT_NE(label("LobbyMessageText").find("at most 16 characters"), std::string::npos) << button;
        EXPECT_FALSE(manager().isClientActive()) << button;
        EXPECT_FALSE(manager().serverActive()) << button;
        // Mended, the message goes.
        type("PlayerNameInputField", "Ana Lee");
        run(1.0 / 60);
        EXPECT_FALSE(object("LobbyMessageText").activeSelf()) << button;
    }
    // A cleared field stores the empty name; host and join are refused until a name is typed.
    type("PlayerNameInputField", "");
    EXPECT_TRUE(store->hasKey(keys::PlayerName));
    EXPECT_EQ(store->getString(keys::PlayerName), "");
    EXPECT_EQ(label("PlayerNameText"), "Name not set!");
    engine.log().clear();
    tap("JoinGame");
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "Cant join a game when no name is chosen!"));
    tap("StartupHost");
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "Cant host a game when no name is chosen!"));
    EXPECT_FALSE(manager().isClientActive());

    type("PlayerNameInputField", " Ana ");
    manager().networkPort = 1;
    tap("StartupHost");
    EXPECT_EQ(manager().getNetworkPort(), 7777);
    EXPECT_TRUE(manager().serverActive());
    EXPECT_EQ(manager().serverName, "Ana");
    manager().stopHost();
}

TEST_F(LobbyTest, AStoredNameFillsTheLabelAndTheFieldWhenTheLobbyOpens) {
    // Stored before the scene opens, since opening it is what fills the label and the field.
    store->setString(keys::PlayerName, "Officer Kim");
    open(kLobbyScene);
    EXPECT_EQ(label("PlayerNameText"), "Officer Kim");
    EXPECT_EQ(field("PlayerNameInputField"), "Officer Kim");
    EXPECT_TRUE(menu().NetworkManager != nullptr);
}

TEST_F(LobbyTest, WithNothingStoredThePreviewIsVehicleZeroOnTheDisplaySpot) {
    open(kLobbyScene);
    EXPECT_FALSE(store->hasKey(keys::ChosenVehicle));
    ASSERT_NE(menu().Current_PreviewPrefab, nullptr);
    EXPECT_EQ(menu().Current_PreviewPrefab->name(), multiplayerVehicles()[0].previewTemplate);
    EXPECT_EQ(menu().previewIndex(), 0);
    Vec3 spot = object("Preview_SpawnPoint").transform().position();
    EXPECT_LT(distance(menu().Current_PreviewPrefab->transform().position(), spot), 1e-4f);
    EXPECT_LT(angleBetween(menu().Current_PreviewPrefab->transform().rotation(),
                           object("Preview_SpawnPoint").transform().rotation()),
              0.01f);
}

TEST_F(LobbyTest, EachVehicleButtonStoresItsIndexAndReplacesThePreviewEvenWhenChosenAgain) {
    open(kLobbyScene);
    const auto& vehicles = multiplayerVehicles();
    // Nothing is stored at first, so the preview starts at 0 and the first tap is a real change.
    // The repeated 3 covers choosing the same vehicle again, and the final 0 a return to the
    // default.
    for (size_t i : {size_t{2}, size_t{1}, size_t{3}, size_t{3}, size_t{0}}) {
        GameObject* before = menu().Current_PreviewPrefab;
        // The id is kept as a number because the object behind the pointer is gone by the time it
        // is looked up below.
        uint64_t beforeId = before ? before->id() : 0;
        std::string button = "SelectVehicle" + std::to_string(i);
        EXPECT_EQ(tap(button), object(button).path());
        EXPECT_EQ(store->getInt(keys::ChosenVehicle), static_cast<int>(i));
        ASSERT_NE(menu().Current_PreviewPrefab, nullptr);
        EXPECT_NE(menu().Current_PreviewPrefab->id(), beforeId) << "a fresh copy every time";
        EXPECT_EQ(menu().Current_PreviewPrefab->name(), vehicles[i].previewTemplate);
        run(1.0 / 60);
        EXPECT_EQ(engine.findById(beforeId), nullptr) << "the old copy is gone";
        // Vehicles 0 to 2 have one flasher each and vehicle 3 has none, so the count also exposes
        // a leftover preview: going from 2 to 1 would give 2, and from 1 to 3 would give 1 instead
        // of 0.
        EXPECT_EQ(engine.findAllWithComponent("LightBarFlasher").size(), i < 3 ? 1u : 0u);
    }
    // Opening the lobby again shows the stored choice.
    tap("SelectVehicle2");
    // The loop ended on 0, which is also what an empty store shows. Only a different number, here
    // 2, proves that the stored choice is read.
    open(kLobbyScene);
    EXPECT_EQ(menu().Current_PreviewPrefab->name(), vehicles[2].previewTemplate);
}

TEST_F(LobbyTest, TheChosenVehicleIsMarkedWithItsDriveTopSpeedAndZeroToHundredBesideIt) {
    store->setInt(keys::ChosenVehicle, 1);
    open(kLobbyScene);
    auto marked = [&] {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (object("SelectVehicle" + std::to_string(i) + "/Chosen").activeSelf()) out.push_back(i);
        return out;
    };
    EXPECT_EQ(marked(), std::vector<int>{1});
    for (int i : {3, 0, 2}) {
        tap("SelectVehicle" + std::to_string(i));
        EXPECT_EQ(marked(), std::vector<int>{i});
        EXPECT_EQ(label("VehicleFiguresText"), vehicleFiguresText(static_cast<size_t>(i)));
    }
    // From the tuning and the measured table: the sports car is rear-driven, governed at
    // 155 mph, and the quicker of the police cars.
    EXPECT_EQ(label("VehicleFiguresText"), "RWD  \u00b7  249 km/h  \u00b7  0\u2013100 in 6.5 s");
    EXPECT_EQ(vehicleFiguresText(1).substr(0, 3), "4WD");
    // A stored number with no vehicle marks none and shows no figures.
    store->setInt(keys::ChosenVehicle, 7);
    open(kLobbyScene);
    EXPECT_EQ(marked(), std::vector<int>{});
    EXPECT_EQ(label("VehicleFiguresText"), "");
}

TEST_F(LobbyTest, TheHostsTimeOfDayIsKeptAndMarkedAndGoesWithTheHostedGame) {
    store->setString(keys::PlayerName, "Ann");
    open(kLobbyScene);
    auto marks = [&] {
        return std::pair{object("TimeOfDayDay/Chosen").activeSelf(), object("TimeOfDayNight/Chosen").activeSelf()};
    };
    EXPECT_EQ(marks(), std::pair(true, false));  // by day until chosen otherwise
    EXPECT_FALSE(store->hasKey(keys::TownNight));
    EXPECT_EQ(tap("TimeOfDayNight"), object("TimeOfDayNight").path());
    EXPECT_EQ(marks(), std::pair(false, true));
    EXPECT_EQ(store->getInt(keys::TownNight), 1);
    open(kLobbyScene);
    EXPECT_EQ(marks(), std::pair(false, true));
    tap("StartupHost");
    EXPECT_TRUE(manager().night);
    EXPECT_TRUE(NetworkService::of(engine).serverInfo().night);  // what the LAN server list hears
    manager().stopHost();
    run(0.1);
    tap("TimeOfDayDay");
    EXPECT_EQ(marks(), std::pair(true, false));
    EXPECT_EQ(store->getInt(keys::TownNight), 0);
    tap("StartupHost");
    EXPECT_FALSE(NetworkService::of(engine).serverInfo().night);
    manager().stopHost();
}

TEST_F(LobbyTest, AStoredVehicleNumberOutsideTheListShowsNoPreviewAndSaysSo) {
    // With four vehicles the valid numbers are 0 to 3, so 4 is the first one past the end and -1
    // the first one below.
    for (int bad : {4, -1, 1000}) {
        // Each pass ends by choosing vehicle 1, which stores 1, so the bad number has to be
        // written anew before the lobby opens.
        store->setInt(keys::ChosenVehicle, bad);
        engine.log().clear();
        open(kLobbyScene);
        EXPECT_EQ(menu().Current_PreviewPrefab, nullptr) << bad;
        EXPECT_TRUE(engine.log().contains(LogLevel::Error, "no vehicle number " + std::to_string(bad))) << bad;
        tap("SelectVehicle1");  // the lobby still works
        ASSERT_NE(menu().Current_PreviewPrefab, nullptr);
    }
}

TEST_F(LobbyTest, TheMainMenusMultiplayerButtonAndTheLobbysBackButtonLeadBothWays) {
    open(kMenuScene);
    EXPECT_EQ(tap("multiplayer"), object("multiplayer").path());
    run(0.1);
    EXPECT_EQ(scene(), kLobbyScene);
    EXPECT_NE(engine.find("ZRK_MenuManager"), nullptr);
    EXPECT_EQ(tap("backtomenu"), object("backtomenu").path());
    run(0.1);
    EXPECT_EQ(scene(), kMenuScene);
    EXPECT_TRUE(object("mainmnau_panel").activeInHierarchy());
    // The network manager is one object for the whole process.
    tap("multiplayer");
    run(0.1);
    // This is the second visit to the lobby: a manager kept from the first visit plus another made
    // by the scene would count 2.
    EXPECT_EQ(engine.findAllWithComponent("ZRK_NetworkManager").size(), 1u);
}

TEST_F(LobbyTest, QuitEndsTheGame) {
    open(kLobbyScene);
    // Checked before the tap as well, so that the request seen afterwards must come from the
    // button.
    EXPECT_FALSE(engine.quitRequested());
    tap("QuitGame");
    run(1.0 / 60);
    EXPECT_TRUE(engine.quitRequested());
}

}  // namespace
