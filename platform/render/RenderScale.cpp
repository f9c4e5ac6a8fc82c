#include "platform/render/RenderScale.h"

#include <algorithm>
#include <cmath>

namespace ic {

RenderScale::RenderScale(RenderScaleSettings settings)
    : settings_(settings), roomNeeded_(settings.roomWindows), downWait_(settings.roomWindows) {
    samples_.reserve(static_cast<size_t>(std::max(settings_.window, 1)));
}

void RenderScale::fix(float scale) {
    following_ = false;
    scale_ = std::clamp(scale, 0.1f, 1.0f);
    samples_.clear();
}

void RenderScale::follow() {
    following_ = true;
    scale_ = 1;
    samples_.clear();
    roomStreak_ = 0;
    roomNeeded_ = settings_.roomWindows;
    windowsSinceUp_ = -1;
    windowsSinceDown_ = -1;
    downBlocked_ = 0;
    downWait_ = settings_.roomWindows;
    overStreak_ = 0;
    fullSlow_ = 0;
    payingWindows_ = 0;
}

void RenderScale::setBudget(double seconds) {
    settings_.budget = seconds;
    samples_.clear();
}

bool RenderScale::frame(double seconds) {
    if (!following_) return false;
    samples_.push_back(seconds);
    if (static_cast<int>(samples_.size()) < std::max(settings_.window, 1)) return false;
    float before = scale_;
    decide();
    samples_.clear();
    return scale_ != before;
}

void RenderScale::decide() {
    // The upper quartile: a lone slow frame (a load, a compile) is not the load to follow.
    auto at = samples_.begin() + static_cast<std::ptrdiff_t>(samples_.size() * 3 / 4);
    std::nth_element(samples_.begin(), at, samples_.end());
    const double slow = *at;
    const double budget = settings_.budget;
    if (windowsSinceUp_ >= 0) ++windowsSinceUp_;

    if (windowsSinceDown_ >= 0 && ++windowsSinceDown_ >= 2) {
        // The second window after a step down (the first still holds frames drawn before it):
        // a frame that did not get shorter is not bound by its pixels, and drawing fewer of them
        // only added the stretch. Back up, and try again later, later each time.
        windowsSinceDown_ = -1;
        if (slow > settings_.gain * downFrom_.slow) {
            takeBack(downFrom_.scale);
            return;
        }
    }
    if (windowsSinceDown_ >= 0) return;  // the first window after a step down: settling
    if (downBlocked_ > 0) --downBlocked_;
    if (scale_ >= 1.0f) {
        fullSlow_ = slow;
    } else if (slow <= settings_.gain * fullSlow_ && ++payingWindows_ >= settings_.maxRoomWindows) {
        // Drawing smaller has paid for a good while: the steps taken back before are forgiven.
        downWait_ = settings_.roomWindows;
    }

    overStreak_ = slow > budget ? overStreak_ + 1 : 0;
    if (slow > budget) {
        roomStreak_ = 0;
        if (windowsSinceUp_ >= 0 && windowsSinceUp_ <= 2) {
            // The step up just taken did not fit: back to where it held, and wait longer next time.
            roomNeeded_ = std::min(roomNeeded_ * 2, settings_.maxRoomWindows);
            windowsSinceUp_ = -1;
            change(scale_ - settings_.step);
            return;
        }
        if (scale_ < 1.0f && slow > settings_.gain * fullSlow_) {
            // Still over the budget and no faster than at full size: the step down only looked
            // as if it paid (a busy machine's window, a lighter moment), or the scene has
            // changed under it. Back to full size, which measures afresh.
            takeBack(1.0f);
            return;
        }
        // Most of a software frame is filling pixels, whose number goes with the scale squared:
        // the scale that would bring the frame just under the budget, at least one step down.
        // One slow window is a hitch (a load, the shadow map's step, the machine): follow a
        // load that lasts.
        if (overStreak_ < settings_.overWindows || downBlocked_ > 0 || scale_ <= settings_.floor) return;
        float wanted = scale_ * static_cast<float>(std::sqrt(0.95 * budget / slow));
        float steps = std::ceil((1.0f - wanted) / settings_.step - 1e-3f);
        downFrom_ = {scale_, slow};
        windowsSinceDown_ = 0;
        overStreak_ = 0;
        change(std::min(1.0f - steps * settings_.step, scale_ - settings_.step));
        return;
    }
    if (windowsSinceUp_ > 2) {
        // The last step up held: the next may come sooner again.
        roomNeeded_ = std::max(roomNeeded_ / 2, settings_.roomWindows);
        windowsSinceUp_ = -1;
    }
    if (slow >= settings_.roomBelow * budget || scale_ >= 1.0f) {
        roomStreak_ = 0;
        return;
    }
    if (++roomStreak_ < roomNeeded_) return;
    roomStreak_ = 0;
    windowsSinceUp_ = 0;
    change(std::min(scale_ + settings_.step, 1.0f));
}

void RenderScale::takeBack(float to) {
    downBlocked_ = downWait_;
    downWait_ = std::min(downWait_ * 2, settings_.maxRoomWindows);
    roomStreak_ = 0;
    payingWindows_ = 0;
    change(to);
}

void RenderScale::change(float to) {
    // Whole steps below 1, so that 0.85 stays 0.85 however it was reached.
    float steps = std::round((1.0f - to) / settings_.step);
    scale_ = std::clamp(1.0f - steps * settings_.step, settings_.floor, 1.0f);
}

}  // namespace ic
