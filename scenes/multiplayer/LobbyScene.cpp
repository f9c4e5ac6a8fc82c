// The lobby: a lit display spot in a night yard for the chosen vehicle's copy, and the menu
// over it (name, vehicles with the chosen one's figures, address, host with the town's time of
// day and its game, free drive or pursuit, join, cancel, reconnect, back, quit, and the
// network's message), with the games found
// on the local network and the recent servers on the right.

#include "scenes/multiplayer/MultiplayerScenes.h"

#include "ads/BannersOff.h"
#include "multiplayer/LobbyRecentServers.h"
#include "multiplayer/LobbyServerList.h"
#include "multiplayer/RecentServers.h"
#include "multiplayer/ZRK_MenuManager.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/ui/Ui.h"

#include <string>

namespace ic {

namespace {

using ui::Anchor;
using ui::Place;
using UiColor = ui::Color;

constexpr UiColor kCard = UiColor::hex(0x16223A, 0.92f);
constexpr UiColor kBlue = UiColor::hex(0x2F80ED);
constexpr UiColor kRed = UiColor::hex(0xE5383B);
constexpr UiColor kGreen = UiColor::hex(0x27AE60);
constexpr UiColor kGrey = UiColor::hex(0x5B6578);
constexpr UiColor kMuted = UiColor::hex(0x9FB0CC);
constexpr UiColor kGold = UiColor::hex(0xF2C94C);
constexpr UiColor kOrange = UiColor::hex(0xE07A1F);
constexpr UiColor kRow = UiColor::hex(0x1B2A47, 0.95f);
constexpr UiColor kFigures = UiColor::hex(0xDCE6F5);

// The right-hand cards: the games on the local network, then the recent servers.
constexpr int kServerRows = 5;
constexpr float kSideWidth = 360;
constexpr float kRowHeight = 48;
constexpr float kRowStep = 56;

constexpr float kReferenceHeight = 720;  // the canvas's, whatever the screen's shape
constexpr float kCardLeft = 36, kCardWidth = 520, kGap = 24;

// The display spot, and the camera that frames it right of the menu card.
const Vec3 kDisplaySpot{0, 0.14f, 0};
constexpr float kDisplayYaw = 150;
const Vec3 kCameraAt{-4.7f, 3.1f, -11.2f};
const Vec3 kCameraLook{-0.9f, 0.9f, 0};

void buildDisplaySet(Engine& e, GameObject*& spawnPoint) {
    if (auto* r = e.service<Renderer>()) {
        Sky sky = Sky::night();
        sky.fogStart = 60;
        sky.fogEnd = 220;
        r->setSky(sky);
        r->setShadowDistance(40);
    }
    GameObject& set = e.createObject("display_set");
    for (int x = -3; x <= 3; ++x)
        for (int z = -2; z <= 2; ++z) {
            GameObject& tile = e.createObject("ground", &set);
            tile.transform().setPosition({20.0f * x, -0.02f, 20.0f * z});
            kit::addMesh(tile, kit::groundMesh({20, 20}, kit::palette::asphaltDark), false);
        }
    GameObject& disc = e.createObject("display_disc", &set);
    kit::addMesh(disc, MeshBuilder("display_disc")
                           .color(Color::hex(0x474e5c))
                           .cylinder({0, 0.07f, 0}, Vec3::up(), 3.4f, 0.14f, 40)
                           .build());
    for (int i = 0; i < 5; ++i) kit::spawnStreetLight(e, {-16.0f + 8.0f * i, 0, 9}, 180, true, &set);

    // The spot above the display and a fill from the camera's side.
    GameObject& spot = e.createObject("display_light", &set);
    spot.transform().setPosition(kDisplaySpot + Vec3{0, 7.5f, -2.5f});
    spot.transform().setRotation(Quat::lookRotation(Vec3{0, -7.5f, 2.5f}.normalized()));
    auto& light = spot.addComponent<Light>();
    light.type = LightType::Spot;
    light.color = Color::hex(0xf4f6ff);
    light.intensity = 1.8f;
    light.range = 16;
    light.spotAngle = 70;
    light.spotSoftness = 0.5f;
    GameObject& fill = e.createObject("display_fill_light", &set);
    fill.transform().setPosition(kDisplaySpot + Vec3{-1.5f, 3.2f, -5.5f});
    auto& fillLight = fill.addComponent<Light>();
    fillLight.color = Color::hex(0xc8d8ff);
    fillLight.intensity = 1.1f;
    fillLight.range = 11;

    GameObject& point = e.createObject("Preview_SpawnPoint");
    point.transform().setPosition(kDisplaySpot + Vec3{0, 0.14f, 0});
    point.transform().setRotation(Quat::angleAxis(kDisplayYaw, Vec3::up()));
    spawnPoint = &point;

    GameObject& cam = e.createObject("lobby_camera");
    cam.transform().setPosition(kCameraAt);
    cam.transform().setRotation(Quat::lookRotation(kCameraLook - kCameraAt));
    auto& camera = cam.addComponent<Camera>();
    camera.fieldOfView = 48;
    camera.farClip = 300;
}

ui::Label& caption(GameObject& parent, std::string name, std::string s, float size, Place place,
                   UiColor color = kMuted) {
    auto& l = ui::addLabel(parent, std::move(name), std::move(s), size, place);
    l.color = color;
    l.hAlign = ui::HAlign::Left;
    l.raycastTarget = false;
    return l;
}

ui::Button& button(GameObject& parent, std::string name, std::string text, Place place, UiColor color,
                   float fontSize = 28) {
    auto& b = ui::addButton(parent, std::move(name), std::move(text), place, fontSize);
    b.normalColor = color;
    b.pressedColor = color.lighter(-0.25f);
    return b;
}

// The face of a button that is the one chosen of its group, lying over the button's own: lit,
// framed in gold, the same caption. The menu shows it on one button of a group.
void addChosenMark(ui::Button& button) {
    auto& mark = ui::addImage(button.gameObject(), "Chosen", kBlue, Place::fillParent());
    mark.cornerRadius = button.cornerRadius;
    mark.outlineWidth = 3;
    mark.outlineColor = kGold;
    mark.raycastTarget = false;
    if (const auto* caption = button.getComponentInChildren<ui::Label>()) {
        auto& text = ui::addLabel(mark.gameObject(), "Label", caption->text, caption->fontSize, Place::fillParent());
        text.font = caption->font;
        text.color = UiColor::white();
        text.raycastTarget = false;
    }
    mark.gameObject().setActive(false);
}

// A card of row buttons under a title; each row runs `onRow` with its index.
template <class OnRow>
std::vector<ui::Button*> buildRows(GameObject& canvas, const std::string& cardName, const std::string& panelName,
                                   const std::string& rowName, const char* title, int rows, Place place,
                                   ui::Label*& emptyText, const char* empty, OnRow onRow) {
    auto& card = ui::addImage(canvas, cardName, kCard, place);
    card.cornerRadius = 18;
    card.shadowSize = 16;
    caption(card.gameObject(), cardName + "_title", title, 18,
            Place::at(Anchor::TopLeft, {20, 14}, {kSideWidth - 40, 26}));
    GameObject& panel = ui::addElement(card.gameObject(), panelName, Place::fillParent(0, 46, 0, 0));
    emptyText = &caption(panel, "EmptyText", empty, 20, Place::at(Anchor::TopLeft, {20, 6}, {kSideWidth - 40, 40}));
    std::vector<ui::Button*> out;
    for (int i = 0; i < rows; ++i) {
        auto& row = button(panel, rowName + std::to_string(i), "",
                           Place::at(Anchor::TopLeft, {20, kRowStep * static_cast<float>(i)},
                                     {kSideWidth - 40, kRowHeight}),
                           kRow, 20);
        row.outlineWidth = 2;
        row.outlineColor = kBlue;
        if (auto* label = row.getComponentInChildren<ui::Label>()) {
            label->hAlign = ui::HAlign::Left;
            label->shrinkToFit = true;
        }
        row.onClick = [onRow, i] { onRow(i); };
        row.gameObject().setActive(false);
        out.push_back(&row);
    }
    return out;
}

}  // namespace

void buildLobbyScene(Engine& e) {
    ensureNetworkManager(e);
    GameObject* spawnPoint = nullptr;
    buildDisplaySet(e, spawnPoint);

    // The menu's object stays inactive while its references are filled, so that its start
    // (which reads them) runs with the scene complete.
    GameObject& menuObject = e.createObject("ZRK_MenuManager");
    menuObject.setActive(false);
    auto& menu = menuObject.addComponent<ZRK_MenuManager>();
    for (const MultiplayerVehicle& v : multiplayerVehicles()) menu.Preview_Prefabs.push_back(v.previewTemplate);
    menu.Preview_SpawnPoint = spawnPoint;

    GameObject& canvas = ui::addCanvas(e, "lobby_canvas");
    // The card and the network's message take both top corners, where the menu's banners were.
    canvas.addComponent<BannersOff>();
    auto& card = ui::addImage(canvas, "lobby_card", kCard, Place::at(Anchor::Left, {kCardLeft, 0}, {kCardWidth, 660}));
    card.cornerRadius = 18;
    card.shadowSize = 16;
    GameObject& c = card.gameObject();
    auto& title = caption(c, "title", "MULTIPLAYER", 44, Place::at(Anchor::TopLeft, {28, 14}, {460, 58}),
                          UiColor::white());
    title.font = ui::FontStyle::Bold;

    caption(c, "name_caption", "YOUR NAME", 18, Place::at(Anchor::TopLeft, {28, 82}, {160, 26}));
    menu.PlayerNameText = &caption(c, "PlayerNameText", "", 24, Place::at(Anchor::TopLeft, {200, 80}, {292, 30}),
                                   kGold);
    menu.PlayerNameText->shrinkToFit = true;
    auto& nameField = ui::addInputField(c, "PlayerNameInputField", ZRK_MenuManager::kNoNameField,
                                        Place::at(Anchor::TopLeft, {28, 110}, {464, 56}));
    menu.PlayerNameInputField = &nameField;
    uint64_t menuId = menuObject.id();
    Engine* engine = &e;
    nameField.onEndEdit = [engine, menuId, &nameField](const std::string&) {
        if (GameObject* o = engine->findById(menuId))
            if (auto* m = o->getComponent<ZRK_MenuManager>()) m->OnNameEntered(nameField);
    };

    caption(c, "vehicle_caption", "VEHICLE", 18, Place::at(Anchor::TopLeft, {28, 178}, {100, 26}));
    // The chosen car's figures, on the caption's line as the name is on its own.
    menu.VehicleFiguresText = &caption(c, "VehicleFiguresText", "", 20,
                                       Place::at(Anchor::TopLeft, {132, 176}, {360, 30}), kFigures);
    menu.VehicleFiguresText->shrinkToFit = true;
    const auto& vehicles = multiplayerVehicles();
    for (size_t i = 0; i < vehicles.size(); ++i) {
        int index = static_cast<int>(i);
        auto& b = button(c, "SelectVehicle" + std::to_string(i), vehicles[i].caption,
                         Place::at(Anchor::TopLeft, {28.0f + 118.0f * static_cast<float>(i), 208}, {110, 62}), kRow,
                         22);
        b.outlineWidth = 2;
        b.outlineColor = kBlue;
        b.onClick = [engine, menuId, index] {
            if (GameObject* o = engine->findById(menuId))
                if (auto* m = o->getComponent<ZRK_MenuManager>()) m->SelectVehicle(index);
        };
        addChosenMark(b);
        menu.VehicleButtons.push_back(&b.gameObject());
        menu.Vehicle_Figures.push_back(vehicleFiguresText(i));
    }

    caption(c, "address_caption", "HOST ADDRESS", 18, Place::at(Anchor::TopLeft, {28, 284}, {300, 26}));
    auto& address = ui::addInputField(c, "IpAdressInputField", "IP address, or address:port",
                                      Place::at(Anchor::TopLeft, {28, 312}, {464, 56}));
    address.setText(ZRK_MenuManager::kDefaultAddress);
    menu.IpAdressInputField = &address;

    button(c, "StartupHost", "HOST", Place::at(Anchor::TopLeft, {28, 382}, {226, 68}), kGreen, 34)
        .bind(menuObject, "ZRK_MenuManager", "StartupHost");
    button(c, "JoinGame", "JOIN", Place::at(Anchor::TopLeft, {266, 382}, {226, 68}), kBlue, 34)
        .bind(menuObject, "ZRK_MenuManager", "JoinGame");
    // Under HOST, the town that a hosted game has, and the game played in it.
    auto hostChoice = [&](const char* name, const char* text, float x, float y) -> GameObject& {
        auto& b = button(c, name, text, Place::at(Anchor::TopLeft, {x, y}, {109, 44}), kRow, 18);
        b.outlineWidth = 2;
        b.outlineColor = kBlue;
        b.bind(menuObject, "ZRK_MenuManager", name);
        if (auto* label = b.getComponentInChildren<ui::Label>()) label->shrinkToFit = true;
        addChosenMark(b);
        return b.gameObject();
    };
    menu.TimeOfDayDayButton = &hostChoice("TimeOfDayDay", "DAY", 28, 458);
    menu.TimeOfDayNightButton = &hostChoice("TimeOfDayNight", "NIGHT", 145, 458);
    menu.ModeFreeDriveButton = &hostChoice("ModeFreeDrive", "FREE DRIVE", 28, 508);
    menu.ModePursuitButton = &hostChoice("ModePursuit", "PURSUIT", 145, 508);
    // Under JOIN, never both at once: CANCEL while a join is under way, RECONNECT after a
    // game's connection was lost.
    auto& cancel = button(c, "CancelJoin", "CANCEL", Place::at(Anchor::TopLeft, {266, 458}, {226, 44}), kGrey, 24);
    cancel.bind(menuObject, "ZRK_MenuManager", "CancelJoin");
    cancel.gameObject().setActive(false);
    menu.CancelJoinButton = &cancel.gameObject();
    auto& reconnect = button(c, "Reconnect", "RECONNECT", Place::at(Anchor::TopLeft, {266, 458}, {226, 44}), kOrange,
                             24);
    reconnect.bind(menuObject, "ZRK_MenuManager", "Reconnect");
    reconnect.gameObject().setActive(false);
    menu.ReconnectButton = &reconnect.gameObject();

    button(c, "backtomenu", "BACK", Place::at(Anchor::BottomLeft, {28, -24}, {226, 64}), kGrey)
        .bind(menuObject, "ZRK_MenuManager", "backtomenu");
    button(c, "QuitGame", "QUIT", Place::at(Anchor::BottomLeft, {266, -24}, {226, 64}), kRed)
        .bind(menuObject, "ZRK_MenuManager", "QuitGame");

    // The network's word for the player: connecting, or why the last try or game ended.
    // It takes the room right of the card, however narrow the screen, so a square one does not
    // push it onto the card's title or past its own edge.
    constexpr float kMessageTop = 28, kMessageHeight = 60;
    auto& message = ui::addLabel(canvas, "LobbyMessageText", "", 28,
                                 Place::fillParent(kCardLeft + kCardWidth + kGap, kMessageTop, kGap,
                                                   kReferenceHeight - kMessageTop - kMessageHeight));
    message.color = kGold;
    message.font = ui::FontStyle::Bold;
    message.shadowColor = UiColor::hex(0x000000, 0.8f);
    message.shrinkToFit = true;
    message.wrap = true;
    message.raycastTarget = false;
    menu.LobbyMessageText = &message;
    message.gameObject().setActive(false);

    auto withMenu = [engine, menuId](auto call) {
        return [engine, menuId, call](int row) {
            if (GameObject* o = engine->findById(menuId))
                if (auto* m = o->getComponent<ZRK_MenuManager>()) call(*m, row);
        };
    };
    auto& list = menuObject.addComponent<LobbyServerList>();
    list.Rows = buildRows(canvas, "lobby_servers_card", "ServerListPanel", "Server", "GAMES ON YOUR NETWORK",
                          kServerRows,
                          Place::at(Anchor::TopRight, {-28, 100}, {kSideWidth, 46 + kRowStep * kServerRows + 10}),
                          list.EmptyText, LobbyServerList::kLooking,
                          withMenu([](ZRK_MenuManager& m, int row) { m.JoinListedServer(row); }));
    menu.ServerList = &list;
    auto& recent = menuObject.addComponent<LobbyRecentServers>();
    const int recentRows = static_cast<int>(RecentServers::kKept);
    recent.Rows = buildRows(canvas, "lobby_recent_card", "RecentServersPanel", "Recent", "RECENT SERVERS", recentRows,
                            Place::at(Anchor::BottomRight, {-28, -28}, {kSideWidth, 46 + kRowStep * recentRows + 10}),
                            recent.EmptyText, "Servers you join appear here.",
                            withMenu([](ZRK_MenuManager& m, int row) { m.JoinRecentServer(row); }));
    menu.RecentServerList = &recent;

    menuObject.setActive(true);
}

}  // namespace ic
