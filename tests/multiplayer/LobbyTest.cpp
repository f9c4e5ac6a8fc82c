// The lobby's name, vehicle choice and preview, the refusals without a name, and the ways
// between the main menu and the lobby, on the real scenes through taps and typed text.

#include "LobbyFixture.h"

#include "scenes/multiplayer/MultiplayerScenes.h"

using namespace ic;
using ic::test::LobbyTest;

namespace {

TEST_F(LobbyTest, WithNoStoredNameTheLobbyPromptsAndHostAndJoinAreRefusedWithTheirErrors) {
    open(kLobbyScene);
    EXPECT_EQ(label("PlayerNameText"), "Name not set!");
    EXPECT_EQ(field("PlayerNameInputField"), "Set a name!");  // the text itself, not a hint
    // The prompt in the field is real text, so it must not reach the store: saved there it would
    // be a non-empty name, and the refusals below would not happen.
    EXPECT_FALSE(store->hasKey(keys::PlayerName));

    struct Case {
        const char* button;
        const char* error;
    };
    for (Case c : {Case{"StartupHost", "Cant host a game when no name is chosen!"}, Case{"JoinGame", "Cant join a game when no name is chosen!"}}) {
        // Cleared for each button, so the error found below comes from this tap and not from an
        // earlier one.
        engine.log().clear();
        // The result of the tap is compared with the button's own path, so a tap that lands on
        // some other object fails here.
        EXPECT_EQ(tap(c.button), object(c.button).path());
        run(0.2);
        EXPECT_TRUE(engine.log().contains(LogLevel::Error, c.error)) << c.button;
        EXPECT_FALSE(manager().isClientActive()) << c.button;
        EXPECT_EQ(label("LobbyMessageText"), "") << c.button;  // nothing on screen
        EXPECT_FALSE(object("LobbyMessageText").activeSelf()) << c.button;
        EXPECT_EQ(scene(), kLobbyScene);
    }
    EXPECT_FALSE(manager().serverActive());
}

TEST_F(LobbyTest, AnyTextIsANameSpacesIncludedAndAClearedFieldStoresTheEmptyName) {
    open(kLobbyScene);
    type("PlayerNameInputField", "   ");
    EXPECT_EQ(store->getString(keys::PlayerName), "   ");
    EXPECT_EQ(label("PlayerNameText"), "   ");
    engine.log().clear();
    // A port that hosting must overwrite: the 7777 expected below can then only come from the tap,
    // not from a value left there before.
    manager().networkPort = 1;
    tap("StartupHost");
    // This is the part both refusal texts share, so neither of them can slip through.
    EXPECT_FALSE(engine.log().contains("no name is chosen"));
    EXPECT_EQ(manager().getNetworkPort(), 7777);
    EXPECT_TRUE(manager().serverActive());
    manager().stopHost();

    type("PlayerNameInputField", "");
    // The key now exists with an empty value, unlike in the test above where it was missing. The
    // refusals that follow therefore depend on the name being empty, not on the key being absent.
    EXPECT_TRUE(store->hasKey(keys::PlayerName));
    EXPECT_EQ(store->getString(keys::PlayerName), "");
    EXPECT_EQ(label("PlayerNameText"), "");
    engine.log().clear();
    tap("JoinGame");
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "Cant join a game when no name is chosen!"));
    // No clearing is needed between the two taps, because the host and join errors differ in their
    // text.
    tap("StartupHost");
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "Cant host a game when no name is chosen!"));

    // Until a name is entered again.
    type("PlayerNameInputField", "Ana");
    // The two refusals just logged contain the very phrase that must be absent after the next tap.
    engine.log().clear();
    type("IpAdressInputField", " 127.0.0.1 ");
    tap("JoinGame");
    EXPECT_FALSE(engine.log().contains("no name is chosen"));
    EXPECT_EQ(manager().getNetworkAddress(), " 127.0.0.1 ");  // as typed: the layer judges it
    run(0.1);
    EXPECT_NE(label("LobbyMessageText").find("127.0.0.1"), std::string::npos);  // connecting, or why not
    if (manager().isClientActive()) manager().stopClient();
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
    EXPECT_LT(angleBetween(menu().Current_PreviewPrefab->transform().rotation(), object("Preview_SpawnPoint").transform().rotation()), 0.01f);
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
