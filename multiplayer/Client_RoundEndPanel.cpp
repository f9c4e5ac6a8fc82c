/*
 * Polls the pursuit round every frame and mirrors it into the panel's labels. update() shows or
 * hides the panel by the round's phase and keeps the countdown text current, while refresh()
 * rewrites the headings and score rows only when its timer runs out. Rows are matched to cars by
 * net id, so rowFor() hands back the same row from one refresh to the next and refresh() destroys
 * those whose car is gone. The round and the cars are only read.
 */
#include "multiplayer/Client_RoundEndPanel.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/PursuitRound.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

#include <algorithm>
#include <cmath>

namespace ic {

namespace {

void setText(ui::Label* label, const std::string& text) {
    // Assigns only on a difference, so unchanged text leaves the label alone. A null label is
    // skipped, which lets callers pass a failed lookup straight in.
    if (label && label->text != text) label->text = text;
}

}  // namespace

// The names double as the child names refresh() looks up in a row: rename one here alone and its
// label stays blank.
const std::vector<Client_RoundEndPanel::Column>& Client_RoundEndPanel::columns() {
    // The numbers right-aligned, with room between their headings.
    static const std::vector<Column> list = {{"Name", "PLAYER", 0, 160, false}, {"Role", "ROLE", 166, 96, false},
                                             {"Busts", "BUSTS", 262, 72, true}, {"Escapes", "ESCAPES", 348, 96, true},
                                             {"Time", "TIME", 456, 64, true},   {"Score", "SCORE", 546, 66, true}};
    return list;
}

std::string Client_RoundEndPanel::winnerHeading(const std::string& winner, const std::string& how) {
    // Every police win but "wrecked" reads as a bust; an empty or unknown winner falls through to
    // no contest.
    if (winner == PursuitRound::kPolice) return how == "wrecked" ? "POLICE WIN: WRECKED" : "POLICE WIN: BUSTED";
    if (winner == PursuitRound::kGetaway) return "GETAWAY ESCAPED";
    return "NO CONTEST";
}

std::string Client_RoundEndPanel::minutes(int seconds) {
    const int s = std::max(0, seconds);
    // Minutes don't roll over into hours: 3725 gives "62:05". Negative input gives "0:00".
    return std::to_string(s / 60) + (s % 60 < 10 ? ":0" : ":") + std::to_string(s % 60);
}

void Client_RoundEndPanel::update() {
    PursuitRound* round = PursuitRound::of(engine());
    const bool shown = round && round->phase.get() == PursuitRound::kEnded;
    if (!RoundEndPanel) return;
    if (RoundEndPanel->activeSelf() != shown) {
        RoundEndPanel->setActive(shown);
        // With the timer at zero, the frame that shows the panel also fills it, so no rows from an
        // earlier round linger until the next refresh.
        refreshIn_ = 0;
    }
    if (!shown) return;
    // Rounded up: 4.2 s left reads 5, and 0 appears only once the time is out.
    setText(NextRoundText, "Next round in " + std::to_string(static_cast<int>(std::ceil(round->timeLeft.get()))));
    refreshIn_ -= static_cast<float>(engine().time().unscaledDeltaTime());
    if (refreshIn_ > 0) return;
    refreshIn_ = RefreshEvery;
    refresh(*round);
}

void Client_RoundEndPanel::refresh(const PursuitRound& round) {
    setText(WinnerText, winnerHeading(round.winner.get(), round.how.get()));
    setText(HowText, round.endText.get());
    if (!ScoreRows) return;
    std::vector<Client_Vehicle_Manager*> cars;
    // Rows are named by net id, so cars with id 0 would all share one row; they are left out.
    for (GameObject* o : engine().findAllWithTag("Player"))
        if (auto* car = o->getComponent<Client_Vehicle_Manager>(); car && car->netId() != 0) cars.push_back(car);
    // Stable, so equal scores keep the order the tag search gave.
    std::stable_sort(cars.begin(), cars.end(), [](const Client_Vehicle_Manager* a, const Client_Vehicle_Manager* b) {
        return a->score.get() > b->score.get();
    });
    // Rows of players who left go; the others take their places in score order.
    std::vector<GameObject*> keep;
    for (size_t i = 0; i < cars.size(); ++i) {
        const Client_Vehicle_Manager& car = *cars[i];
        GameObject& row = rowFor(car);
        keep.push_back(&row);
        // Set on each refresh, since a reused row may have changed place: at a height of 34 the
        // third car sits at 68.
        if (auto* rt = row.getComponent<ui::RectTransform>()) rt->position = {0, RowHeight * static_cast<float>(i)};
        auto label = [&](const char* name) {
            GameObject* o = row.findChild(name);
            return o ? o->getComponent<ui::Label>() : nullptr;
        };
        setText(label("Name"), car.syncPlayerName.get());
        const std::string role = round.roleOf(car.netId());
        setText(label("Role"), role == PursuitRound::kGetaway  ? "getaway"
                               : role == PursuitRound::kPolice ? "police"
                                                               : "");
        setText(label("Busts"), std::to_string(car.busts.get()));
        setText(label("Escapes"), std::to_string(car.escapes.get()));
        setText(label("Time"), minutes(car.getawaySeconds.get()));
        setText(label("Score"), std::to_string(car.score.get()));
    }
    for (GameObject* row : ScoreRows->children())
        if (!row->destroyed() && std::find(keep.begin(), keep.end(), row) == keep.end()) engine().destroy(*row);
}

// Needs ScoreRows, which refresh() has checked. An existing row comes back as built, so a later
// RowHeight changes its spacing but not its size.
GameObject& Client_RoundEndPanel::rowFor(const Client_Vehicle_Manager& car) {
    const std::string name = "Row" + std::to_string(car.netId());
    if (GameObject* row = ScoreRows->findChild(name)) return *row;
    GameObject& row = ui::addElement(*ScoreRows, name, ui::Place::at(ui::Anchor::TopLeft, {}, {610, RowHeight}));
    for (const Column& c : columns()) {
        auto& l = ui::addLabel(row, c.name, "", 22, ui::Place::at(ui::Anchor::TopLeft, {c.x, 0}, {c.width, RowHeight}));
        l.hAlign = c.alignRight ? ui::HAlign::Right : ui::HAlign::Left;
        l.shrinkToFit = true;
    }
    return row;
}

const Fields* Client_RoundEndPanel::fields() const {
    static const Fields f = Fields::of<Client_RoundEndPanel>().field("RowHeight", &Client_RoundEndPanel::RowHeight);
    return &f;
}

}  // namespace ic
