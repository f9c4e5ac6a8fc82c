/*
 * Builds the player panel's rows from the cars spawned in this process and keeps them current.
 * Opening the panel, or the timer in update(), runs refresh(), which sorts the cars, sizes the
 * panel, gets a row for each car from rowFor(), fills its cells and destroys the rows left over.
 * No pointers to rows or labels are stored: they are found again by child name, so "Row<netId>"
 * and the names in kColumns tie building, updating and rows() together.
 */
#include "multiplayer/Client_PlayerList.h"

#include "multiplayer/Client_PlayerLink.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/PlayerDisplay.h"
#include "multiplayer/PursuitRound.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

#include <algorithm>
#include <string_view>

namespace ic {

namespace {
using ui::Anchor;
using ui::Place;

constexpr float kMinRowHeight = 16;
constexpr float kSide = 8;  // reference units of margin left and right
// Columns: where each starts from the row's left edge, and how wide it is; the scene's
// headings stand over them.
struct Column {
    const char* name;
    float x, width;
    ui::HAlign align;
};
// Each name is both the label's object name and the key that refresh() writes by; a name changed
// here alone would leave that cell empty without an error. rows() returns the cells in this order.
constexpr Column kColumns[] = {
    {"Name", 26, 118, ui::HAlign::Left},  {"Host", 146, 40, ui::HAlign::Left},  {"Car", 190, 72, ui::HAlign::Left},
    {"State", 266, 74, ui::HAlign::Left}, {"Ping", 344, 54, ui::HAlign::Right}, {"Score", 406, 54, ui::HAlign::Right},
};
constexpr float kHostTagSize = 13;  // the host's mark is a tag, not a word of the row
constexpr Color kOwnRow = Color(0.18f, 0.5f, 0.93f, 0.35f);
constexpr Color kOtherRow = Color(1, 1, 1, 0.06f);

std::string rowName(uint32_t netId) { return "Row" + std::to_string(netId); }

// Null when the row has no such child or the child carries no label, so callers test the result.
ui::Label* labelIn(GameObject& row, const char* name) {
    GameObject* o = row.findChild(name);
    return o ? o->getComponent<ui::Label>() : nullptr;
}
}  // namespace

// A value outside 0 to 3 gives an empty cell rather than a wrong word.
const char* Client_PlayerList::stateName(int s) {
    switch (s) {
        case 3: return "Intact";
        case 2: return "Damaged";
        case 1: return "Critical";
        case 0: return "Wrecked";
        default: return "";
    }
}

bool Client_PlayerList::shown() const { return PlayerListPanel && PlayerListPanel->activeSelf(); }

void Client_PlayerList::Toggle() {
    if (!PlayerListPanel) return;
    PlayerListPanel->setActive(!PlayerListPanel->activeSelf());
    // Filled at once on opening, because the refresh timer stands still while the panel is hidden
    // and the rows may be long out of date.
    if (shown()) refresh();
}

void Client_PlayerList::update() {
    // Tab works whatever the car's state: a wrecked player wants to know who is there too.
    if (auto* input = engine().service<Input>(); input && input->getKeyDown("Tab")) Toggle();
    if (!shown()) return;
    // Unscaled time keeps the list following the cars even when game time is slowed or stopped.
    if ((refreshIn_ -= engine().time().unscaledDeltaTime()) <= 0) refresh();
}

std::string Client_PlayerList::captionOf(const std::string& templateName) const {
    for (auto& [t, caption] : CarCaptions)
        if (t == templateName) return caption;
    // A car without a caption is shown under its raw template name.
    return templateName;
}

// Finds the car's row by its net id or builds it. PlayerListPanel must be set, which refresh()
// checks first. The position, size, texts and most font settings given here are only starting
// values; refresh() places and fills the row in the same pass.
GameObject& Client_PlayerList::rowFor(const Client_Vehicle_Manager& car) {
    const std::string name = rowName(car.netId());
    if (GameObject* row = PlayerListPanel->findChild(name)) return *row;
    GameObject& row = ui::addElement(*PlayerListPanel, name, Place::at(Anchor::Top, {}, {100, RowHeight}));
    auto& back = ui::addImage(row, "Back", kOtherRow, Place::fillParent());
    back.raycastTarget = false;
    back.cornerRadius = 6;
    auto& chip = ui::addImage(row, "Colour", Color::white(), Place::at(Anchor::Left, {8, 0}, {14, 14}));
    chip.raycastTarget = false;
    chip.cornerRadius = 7;
    for (const Column& c : kColumns) {
        auto& l = ui::addLabel(row, c.name, "", 20, Place::at(Anchor::Left, {c.x, 0}, {c.width, 30}));
        l.hAlign = c.align;
        l.shrinkToFit = true;
    }
    if (ui::Label* host = labelIn(row, "Host")) {
        host->font = ui::FontStyle::Bold;
        host->color = Color::hex(0xF2C94C);
        // The tag keeps a size of its own, which refresh() limits to kHostTagSize, instead of
        // being fitted to the column.
        host->shrinkToFit = false;
    }
    return row;
}

void Client_PlayerList::refresh() {
    refreshIn_ = RefreshEvery;
    if (!PlayerListPanel) return;
    std::vector<Client_Vehicle_Manager*> cars;
    // Cars without an identity, not spawned or already destroyed are left out here, so the sort
    // and the row loop below can use identity() unchecked.
    for (GameObject* o : engine().findAllWithComponent(Client_Vehicle_Manager::kTypeName))
        if (auto* m = o->getComponent<Client_Vehicle_Manager>();
            m && m->identity() && m->identity()->spawned() && !o->destroyed())
            cars.push_back(m);
    // The order players came in, the same on every process.
    std::sort(cars.begin(), cars.end(), [](auto* a, auto* b) {
        // Owner connection first, net id as tie-break: (2, 40) comes before (3, 7), and two cars
        // of one owner keep a fixed order.
        return std::pair(a->identity()->ownerConnectionId(), a->netId()) <
               std::pair(b->identity()->ownerConnectionId(), b->netId());
    });

    const float rows = static_cast<float>(cars.size());
    // Rows get thinner once they no longer fit. With the default sizes 400 - 44 - 8 leaves 348
    // units: 10 cars keep the full 34 each, 12 cars get 29. The test for no rows avoids a division
    // by zero.
    const float rowHeight = rows > 0 ? std::clamp((MaxHeight - HeaderHeight - 8) / rows, kMinRowHeight, RowHeight)
                                     : RowHeight;
    // The existence of a round is what makes this a pursuit; it decides the panel's width, the
    // score heading and the score cells together.
    const bool pursuit = PursuitRound::of(engine()) != nullptr;
    const float width = Width + (pursuit ? ScoreWidth : 0);
    if (auto* panelRect = PlayerListPanel->getComponent<ui::RectTransform>())
        panelRect->size = {width, HeaderHeight + rows * rowHeight + 8};
    if (ScoreHeading && ScoreHeading->activeSelf() != pursuit) ScoreHeading->setActive(pursuit);

    // Names of the rows that belong to a car in this pass; the sweep at the end destroys the
    // others.
    std::vector<std::string> keep;
    float y = HeaderHeight;
    for (Client_Vehicle_Manager* car : cars) {
        GameObject& row = rowFor(*car);
        keep.push_back(row.name());
        if (auto* rt = row.getComponent<ui::RectTransform>()) {
            // Two units less than the step of y, which leaves a gap between neighbouring rows.
            rt->place(Anchor::Top, {0, y}, {width - 2 * kSide, rowHeight - 2});
        }
        y += rowHeight;
        const auto* link = car->getComponent<Client_PlayerLink>();
        // A car without the link component reads as not yet measured and shows "-".
        const int ping = link ? link->syncPingMs.get() : -1;
        // Writes one cell, touching the text only when it differs. The font follows the row's
        // height up to a cap: at 34 units 0.62 gives 21.08, cut to 20 (13 for the host tag), and
        // at 16 units it gives 9.92.
        auto set = [&](const char* column, std::string text) {
            if (ui::Label* l = labelIn(row, column)) {
                if (l->text != text) l->text = std::move(text);
                l->fontSize = std::min(column == std::string_view("Host") ? kHostTagSize : 20.0f, rowHeight * 0.62f);
            }
        };
        set("Name", printableName(car->syncPlayerName.get()));
        set("Host", link && link->syncHostPlayer.get() ? "HOST" : "");
        set("Car", captionOf(car->identity()->templateName()));
        set("State", stateName(car->syncPlayerDmgState.get()));
        set("Ping", ping < 0 ? "-" : std::to_string(ping));
        set("Score", pursuit ? std::to_string(car->score.get()) : "");
        // Keyed on the owner's connection and not on the car, so a respawned car does not change
        // its player's colour.
        if (GameObject* chip = row.findChild("Colour"))
            chip->getComponent<ui::Image>()->color = playerColour(car->identity()->ownerConnectionId());
        if (GameObject* back = row.findChild("Back"))
            back->getComponent<ui::Image>()->color = car->isLocalPlayer() ? kOwnRow : kOtherRow;
    }
    // Only children named "Row..." are swept, which spares the headings. Any other child added to
    // the panel must not start its name that way, or it is destroyed at the next refresh.
    for (GameObject* child : PlayerListPanel->children())
        if (child->name().starts_with("Row") && std::find(keep.begin(), keep.end(), child->name()) == keep.end())
            engine().destroy(*child);
}

// Reads the labels back and not the cars, so the result is as old as the last refresh. It follows
// the order of the panel's children, which need not be the sorted order on screen.
std::vector<std::vector<std::string>> Client_PlayerList::rows() const {
    std::vector<std::vector<std::string>> out;
    if (!PlayerListPanel) return out;
    for (GameObject* child : PlayerListPanel->children()) {
        if (!child->name().starts_with("Row") || child->destroyed()) continue;
        std::vector<std::string> row;
        for (const Column& c : kColumns)
            if (ui::Label* l = labelIn(*child, c.name)) row.push_back(l->text);
        out.push_back(row);
    }
    return out;
}

const Operations* Client_PlayerList::operations() const {
    static const Operations ops = Operations::of<Client_PlayerList>({{"Toggle", &Client_PlayerList::Toggle}});
    return &ops;
}

const Fields* Client_PlayerList::fields() const {
    static const Fields f = Fields::of<Client_PlayerList>()
                                .computed("shown", [](const Client_PlayerList& l) { return l.shown(); })
                                .computed("rows", [](const Client_PlayerList& l) { return l.rows(); });
    return &f;
}

}  // namespace ic
