#pragma once
// A backing card for menus and dialogs: an image with the toolkit's panel look (dark slate,
// rounded corners, a soft shadow). It swallows taps, so what lies under an open dialog is safe.

#include "platform/ui/Image.h"

namespace ic::ui {

class Panel : public Image {
    IC_COMPONENT(Panel)
public:
    Panel();
};

}  // namespace ic::ui
