#pragma once
// The UI toolkit: retained widgets that are components on scene objects, so a panel is shown
// and hidden by activating its object.
//
//   Canvas         the root of a UI, scaled from its reference size to the window
//   RectTransform  anchors, pivot, position and size of an element in its parent
//   Image, Panel   coloured or textured rectangles (they catch taps)
//   Label          text
//   Button         runs a bound component operation (and onClick) on a tap
//   InputField     one line of text with an end-of-edit event
//   Bar            a value 0..1 (a countdown), or a slider
//   TouchButton    hold-to-press on-screen button, optionally feeding an input axis
//   Pedal          a touch button with a pedal's look, on the "Vertical" axis
//   SteeringWheel  drag to turn, springs back, on the "Horizontal" axis
//   UiService      layout, hit testing, pointers, automation (click, pointer, type), drawing
//   UiBuild.h      builders for all of the above

#include "platform/ui/Bar.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Pedal.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SteeringWheel.h"
#include "platform/ui/TouchButton.h"
#include "platform/ui/UiBuild.h"
#include "platform/ui/UiService.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Widget.h"
