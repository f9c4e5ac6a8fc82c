#pragma once
// A button behaviour that loads a named scene: the way from the stand-in menu to the test drive.

#include "platform/core/Component.h"

#include <string>

namespace ic {

class SceneLink : public Component {
    IC_COMPONENT(SceneLink)
public:
    std::string scene;

    void load();
    const Operations* operations() const override;
};

}  // namespace ic
