#pragma once
// The share of the window's width and height the 3D view is drawn at; the renderer stretches
// it to the window and the UI draws over it at full size. Fixed, or following the cost of
// the frames drawn lately, so that a software rasteriser (or a phone) holds its frame rate
// by giving up sharpness rather than frames.
//
// Following: the drawn frames are taken in windows; the slow end of a window (its upper
// quartile, so one hitch does not count) is set against the frame budget. Over the budget for
// two windows in a row the scale drops, by as much as the pixels' share of the cost suggests;
// with room under the budget for several windows in a row it climbs one step. The band between
// the two keeps it still, and a step up that has to be taken back soon makes the next one wait
// twice as long, so a scale on the edge of the budget does not flicker. A step down that does not make
// the frames shorter (they are not bound by pixels, and the stretch costs too) is taken back,
// and the next one waits, twice as long each time; so is a scale below 1 whose frames are
// still over the budget and no shorter than they were at full size.

#include <vector>

namespace ic {

struct RenderScaleSettings {
    double budget = 1.0 / 60;  // seconds a frame may take
    float floor = 0.7f;        // the lowest scale it follows down to
    float step = 0.05f;        // scales are whole steps below 1, so the target's size settles
    int window = 15;           // drawn frames per decision
    int overWindows = 2;       // windows over the budget in a row before a step down
    double roomBelow = 0.8;    // a window faster than this share of the budget has room
    int roomWindows = 3;       // windows with room in a row before a step up
    int maxRoomWindows = 48;   // the longest wait a flickering step (up or down) can earn
    double gain = 0.97;        // a step down pays when the frame gets at least this much shorter
};

class RenderScale {
public:
    explicit RenderScale(RenderScaleSettings settings = {});

    // Holds the scale at this value (clamped to 0.1..1).
    void fix(float scale);
    // Follows the frames' cost, from full size.
    void follow();
    // Another frame budget (a lower frame rate to hold, a quieter machine to test with), from
    // the next window on; the scale stays where it is.
    void setBudget(double seconds);
    bool following() const { return following_; }
    float scale() const { return scale_; }
    const RenderScaleSettings& settings() const { return settings_; }

    // One drawn frame took this many seconds. True when the scale changed.
    bool frame(double seconds);

private:
    void decide();
    void change(float to);
    // A step down that did not pay: back to `to`, and the next step down waits longer.
    void takeBack(float to);

    RenderScaleSettings settings_;
    bool following_ = false;
    float scale_ = 1;
    std::vector<double> samples_;
    int roomStreak_ = 0;
    int overStreak_ = 0;
    int roomNeeded_ = 0;
    int windowsSinceUp_ = -1;    // -1: no step up under watch
    int windowsSinceDown_ = -1;  // -1: no step down under watch
    struct Before {
        float scale = 1;
        double slow = 0;  // the window's slow end before the step
    } downFrom_;
    double fullSlow_ = 0;  // the slow end of the last window drawn at full size
    int downBlocked_ = 0;  // windows before a step down may be tried again
    int downWait_ = 0;
    int payingWindows_ = 0;  // windows below full size faster than at it, since the last take-back
};

}  // namespace ic
