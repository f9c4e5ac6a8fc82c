#pragma once
// The showroom camera rail: the camera glides towards the stop of the car on show, quickly at
// first and slowing as it arrives. The showroom's arrow buttons step it along with the carousel.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <vector>

namespace ic {

class cammove : public Component {
    IC_COMPONENT(cammove)
public:
    std::vector<Vec3> posiotions;  // world positions of the stops, one per car in carousel order
    float speed = 2;               // share of the remaining way closed per second

    void start() override;
    void update() override;
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;

    void right1();
    void right2();
    void lft1();
    void lft2();

    int currentIndex() const { return mcurrentindex; }

private:
    void forward();
    void back();
    int mcurrentindex = 0;
};

}  // namespace ic
