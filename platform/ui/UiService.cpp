/*
 * Turns the object tree under the active root canvases into one flat, back-to-front list of
 * widgets, which then serves drawing, hit testing, ticking and axis input. layout() rebuilds that
 * list; a press walks it backwards to find what is on top, then climbs to the control that
 * captures the pointer until its release. Mouse, touch and automation all go through press(),
 * move() and release(), told apart by pointer id alone. Handlers may hide or destroy widgets, so a
 * press hands back an object id instead of a pointer, and widgetGone() clears a disabled widget
 * out of the list, the captures and the focus.
 */
#include "platform/ui/UiService.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widget.h"
#include "platform/window/Window.h"

#include <SDL.h>

#include <algorithm>

namespace ic::ui {

namespace {
// Pointer ids of automation: negative, so they never meet the mouse (0) or a finger (1000+).
constexpr int64_t kClickPointer = -1;
// The element's id is subtracted from this, so each held element has its own pointer: element 7
// holds pointer -1007, which cannot collide with kClickPointer.
constexpr int64_t kHeldPointerBase = -1000;

// True when the two are the same object or one is an ancestor of the other; siblings are not
// related.
bool related(const GameObject& a, const GameObject& b) {
    for (const GameObject* p = &a; p; p = p->parent())
        if (p == &b) return true;
    for (const GameObject* p = &b; p; p = p->parent())
        if (p == &a) return true;
    return false;
}
}  // namespace

// The members depend on their declaration order: fonts_ reads the folders from config_, since the
// parameter has been moved from by then, and painter_ needs both stores built before it.
UiService::UiService(Engine& engine, UiConfig config)
    : engine_(engine),
      config_(std::move(config)),
      textures_(engine.log()),
      fonts_(engine.log(), textures_, config_.fontDirs, config_.systemFonts),
      painter_(fonts_, textures_),
      renderer_(engine.log()) {
    // Canvases made before the service existed could not announce themselves.
    engine_.forEachObject([&](GameObject& o) {
        for (auto* c : o.getComponents<Canvas>()) addCanvas(*c);
    });
}

UiService::~UiService() {
    // The window outlives this service (it sits lower in the order), so its context is current.
    if (glUsed_ && SDL_GL_GetCurrentContext()) {
        // glUsed_ is set only once render() has found a GL window, so a service that never drew
        // makes no GL calls here.
        renderer_.release();
        textures_.releaseGl();
    }
}

// ---- canvases and widgets ------------------------------------------------------------------

void UiService::addCanvas(Canvas& canvas) {
    // A canvas announced twice keeps its first serial, and so its place among canvases of equal
    // sortOrder.
    if (std::find(canvases_.begin(), canvases_.end(), &canvas) != canvases_.end()) return;
    canvas.serial_ = ++canvasSerial_;
    canvases_.push_back(&canvas);
}

void UiService::removeCanvas(Canvas& canvas) { std::erase(canvases_, &canvas); }

// Widget::onDisable() calls this after clearing live_, so a layout run from one of the callbacks
// below cannot put the widget back into the list.
void UiService::widgetGone(Widget& widget) {
    std::erase(drawList_, &widget);
    for (auto it = captures_.begin(); it != captures_.end();) {
        if (it->second == &widget) {
            // The id is copied first because the erase destroys the entry holding it. The walk
            // covers the whole map, as one widget can hold several pointers.
            int64_t id = it->first;
            it = captures_.erase(it);
            widget.pointerCancel(id);
        } else {
            ++it;
        }
    }
    // A field hidden mid-edit just loses focus: its owner is going away, not confirming.
    if (focused_ == &widget) {
        // Cleared directly because focus(nullptr) would run finishEdit().
        focused_ = nullptr;
        if (auto* input = engine_.service<Input>()) input->setTextEntry(false);
    }
}

// ---- layout --------------------------------------------------------------------------------

Vec2 UiService::screenSize() const {
    // The override wins, then a window with a real size. A window with a zero side falls through
    // to the configured size.
    if (screenOverride_) return *screenOverride_;
    if (Window* w = engine_.service<Window>(); w && w->width() > 0 && w->height() > 0)
        return {static_cast<float>(w->width()), static_cast<float>(w->height())};
    return config_.screenSize;
}

// The search starts at the parent, so a canvas does not count itself. It does not ask whether the
// canvas above is enabled: a canvas nested in a disabled one does not become a root.
bool UiService::hasCanvasAbove(const GameObject& o) const {
    for (const GameObject* p = o.parent(); p; p = p->parent())
        if (p->getComponent<Canvas>()) return true;
    return false;
}

void UiService::layout() {
    Vec2 screen = screenSize();
    drawList_.clear();
    std::vector<Canvas*> roots;
    for (Canvas* c : canvases_)
        if (c->isActiveAndEnabled() && !c->gameObject().destroyed() && !hasCanvasAbove(c->gameObject()))
            roots.push_back(c);
    // Lower sortOrder comes first, so it is drawn underneath and hit last. Equal orders fall back
    // to the serial, which puts the canvas added later on top.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortOrder != b->sortOrder ? a->sortOrder < b->sortOrder : a->serial_ < b->serial_;
    });
    for (Canvas* c : roots) {
        float scale = c->scaleFor(screen.x, screen.y);
        c->scale_ = scale;
        // Canvas rects are in reference units: a screen 1920 pixels wide at scale 1.5 gives a
        // width of 1280, and visit() multiplies by the scale again for window pixels.
        c->rect_ = {0, 0, screen.x / scale, screen.y / scale};
        visit(c->gameObject(), c->rect_, 1, scale);
    }
}

// Appends an object's widgets before going into its children, which is what makes the list back to
// front. Rects pass down in reference units, while widgets receive theirs in window pixels.
void UiService::visit(GameObject& o, const Rect& parentRect, float opacity, float scale) {
    auto* rt = o.getComponent<RectTransform>();
    // A root canvas is the whole screen whatever its own rect says.
    bool root = o.getComponent<Canvas>() && !hasCanvasAbove(o);
    Rect r = (rt && !root) ? rt->computeRect(parentRect) : parentRect;
    Rect sr{r.x * scale, r.y * scale, r.w * scale, r.h * scale};
    if (rt) {
        rt->rect_ = r;
        rt->screenRect_ = sr;
    }
    // Opacity multiplies down the tree: alpha 0.5 inside a parent at 0.5 gives 0.25.
    float op = opacity * (rt ? std::clamp(rt->alpha, 0.0f, 1.0f) : 1.0f);
    // Kept apart from op so that a widget's childOpacity() dims only the child objects, not the
    // widget itself or other widgets on the same object.
    float childOp = op;
    for (auto& c : o.components()) {
        auto* w = dynamic_cast<Widget*>(c.get());
        if (!w || !w->live_ || !w->isActiveAndEnabled()) continue;
        w->rect_ = sr;
        w->scale_ = scale;
        w->opacity_ = op;
        drawList_.push_back(w);
        childOp *= w->childOpacity();
    }
    for (GameObject* ch : o.children())
        if (ch->activeInHierarchy() && !ch->destroyed()) visit(*ch, r, childOp, scale);
}

// Climbs to the root canvas, then computes rects on the way back down, by the same rules as
// visit() but without its active checks, so hidden elements get a rect too. The scale is written
// only when a root canvas is found, and no stored layout changes.
std::optional<Rect> UiService::rectInCanvas(const GameObject& o, float& scale) const {
    if (auto* c = o.getComponent<Canvas>(); c && !hasCanvasAbove(o)) {
        Vec2 screen = screenSize();
        scale = c->scaleFor(screen.x, screen.y);
        return Rect{0, 0, screen.x / scale, screen.y / scale};
    }
    if (!o.parent()) return std::nullopt;
    auto parent = rectInCanvas(*o.parent(), scale);
    if (!parent) return std::nullopt;
    auto* rt = o.getComponent<RectTransform>();
    return rt ? rt->computeRect(*parent) : *parent;
}

std::optional<Rect> UiService::elementRect(const GameObject& element) {
    float scale = 1;
    auto r = rectInCanvas(element, scale);
    if (!r) return std::nullopt;
    return Rect{r->x * scale, r->y * scale, r->w * scale, r->h * scale};
}

// ---- hit testing and pointers ----------------------------------------------------------------

Widget* UiService::topTarget(Vec2 p) {
    // Backwards, so the widget drawn last is tried first. The list must be fresh: press(),
    // release() and raycast() each run layout() before coming here.
    for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it)
        if (((*it)->raycastTarget || (*it)->interactive()) && (*it)->hitTest(p)) return *it;
    return nullptr;
}

// Finds the nearest interactive widget, starting on the target's own object and stopping after the
// root canvas. It does not check acceptsTaps(), so a switched-off button is still found and blocks
// the tap instead of passing it to a control further up.
Widget* UiService::controlFor(Widget& target) {
    for (GameObject* o = &target.gameObject(); o; o = o->parent()) {
        for (auto& c : o->components()) {
            auto* w = dynamic_cast<Widget*>(c.get());
            if (w && w->interactive() && w->live_ && w->isActiveAndEnabled()) return w;
        }
        if (o->getComponent<Canvas>() && !hasCanvasAbove(*o)) break;
    }
    return nullptr;
}

UiService::Press UiService::press(int64_t id, Vec2 p) {
    layout();
    Widget* target = topTarget(p);
    Widget* control = target ? controlFor(*target) : nullptr;
    // A tap anywhere but on the field being edited ends its edit. That runs the field's
    // end-of-edit code, which may change the UI under the finger: look again after it.
    if (focused_ && control != focused_) {
        focus(nullptr);
        layout();
        target = topTarget(p);
        control = target ? controlFor(*target) : nullptr;
    }
    Press out;
    if (!target) {
        // Nothing was hit, so the path must not go on naming the taker of an earlier tap.
        lastTapPath_.clear();
        return out;
    }
    if (control && !control->acceptsTaps()) {
        lastTapPath_.clear();
        return out;
    }
    GameObject& taker = control ? control->gameObject() : target->gameObject();
    // Id and path are taken before pointerDown(), whose handler may destroy the object. With no
    // control, the target counts as the taker but nothing is captured.
    out.takerId = taker.id();
    lastTapPath_ = taker.path();
    if (control) {
        // Captured before pointerDown() runs: if the handler hides the control, widgetGone() finds
        // the entry and cancels the pointer.
        captures_[id] = control;
        out.held = true;
        control->pointerDown({id, p});
    }
    return out;
}

// Goes to the capturing control without a hit test, so a drag continues outside the control's
// rect. A pointer without a capture is ignored.
void UiService::move(int64_t id, Vec2 p) {
    auto it = captures_.find(id);
    if (it != captures_.end()) it->second->pointerMove({id, p});
}

void UiService::release(int64_t id, Vec2 p) {
    auto it = captures_.find(id);
    if (it == captures_.end()) return;
    Widget* w = it->second;
    // The capture ends before pointerUp(), so a handler that hides its own widget does not also
    // get a pointerCancel() for this pointer.
    captures_.erase(it);
    layout();
    Widget* target = topTarget(p);
    // Compares controls, not raw targets: letting go over a button's label still counts as over
    // the button. After sliding off, the control gets pointerUp() with false.
    bool over = target && controlFor(*target) == w;
    w->pointerUp({id, p}, over);
}

void UiService::readPointers() {
    Input* input = engine_.service<Input>();
    if (!input) return;
    // Mouse positions come in window points; layout is in drawable pixels (they differ on
    // high-density screens).
    float sx = 1, sy = 1;
    if (Window* win = engine_.service<Window>(); win && win->sdlWindow()) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(win->sdlWindow(), &ww, &wh);
        if (ww > 0 && wh > 0 && win->width() > 0) {
            // A drawable 1600 pixels wide in a window of 800 points gives sx = 2, so a pointer at
            // x = 100 lands at pixel 200.
            sx = static_cast<float>(win->width()) / static_cast<float>(ww);
            sy = static_cast<float>(win->height()) / static_cast<float>(wh);
        }
    }
    std::vector<Pointer> pointers = input->pointers();
    std::set<int64_t> seen;
    for (const Pointer& ptr : pointers) {
        Vec2 pos{ptr.position.x * sx, ptr.position.y * sy};
        seen.insert(ptr.id);
        auto known = tracked_.find(ptr.id);
        // A pointer is tracked only from its press, so plain hovering sends no moves, and a second
        // press of an id still down is ignored.
        if (ptr.pressedThisFrame && known == tracked_.end()) {
            tracked_[ptr.id] = pos;
            press(ptr.id, pos);
        } else if (known != tracked_.end() && (known->second.x != pos.x || known->second.y != pos.y)) {
            known->second = pos;
            move(ptr.id, pos);
        }
        // Looks the id up again, since the press above may just have added it: a tap that starts
        // and ends within one frame gets both its press and its release.
        if (ptr.releasedThisFrame && tracked_.count(ptr.id)) {
            tracked_.erase(ptr.id);
            release(ptr.id, pos);
        }
    }
    // A pointer that vanished without a release (a lost touch) lets go without tapping.
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        int64_t id = it->first;
        it = tracked_.erase(it);
        if (auto c = captures_.find(id); c != captures_.end()) {
            Widget* w = c->second;
            captures_.erase(c);
            w->pointerCancel(id);
        }
    }
}

void UiService::feedAxes() {
    Input* input = engine_.service<Input>();
    if (!input) return;
    AxisFeed feed;
    // Widgets add into one feed before anything reaches the input, so two controls giving 0.5 to
    // the same axis push it to 1.
    for (Widget* w : drawList_) w->feedAxes(feed);
    for (auto& [axis, value] : feed.values()) {
        input->setVirtualAxis(axis, value);
        fedAxes_.insert(axis);
    }
    // Controls that went away stop pushing their axis.
    for (auto it = fedAxes_.begin(); it != fedAxes_.end();) {
        if (feed.values().count(*it)) {
            ++it;
        } else {
            // Zero is written once and the axis forgotten; later frames leave it alone until a
            // control feeds it again.
            input->setVirtualAxis(*it, 0);
            it = fedAxes_.erase(it);
        }
    }
}

// ---- frame ---------------------------------------------------------------------------------

void UiService::frameBegin() {
    // Pointer handlers and ticks can both change the UI, so a layout follows each of them, and the
    // axes are read last from the resulting state.
    readPointers();
    layout();
    float dt = engine_.time().unscaledDeltaTime();
    // A tick may hide widgets (and so drop them from the list): walk a copy and skip the gone.
    std::vector<Widget*> list = drawList_;
    for (Widget* w : list)
        if (w->live_) w->tick(dt);
    layout();
    feedAxes();
}

void UiService::render() {
    layout();
    Window* win = engine_.service<Window>();
    if (!win || !win->hasGl()) return;
    glUsed_ = true;
    textures_.freeOrphans();
    painter_.begin();
    painter_.time = engine_.time().unscaledTime();
    for (Widget* w : drawList_) {
        // The painter carries scale and opacity as state, so both must be set before each widget
        // draws.
        painter_.scale = w->scale_;
        painter_.opacity = w->opacity_;
        w->draw(painter_);
    }
    renderer_.draw(painter_, win->width(), win->height());
}

// ---- automation ----------------------------------------------------------------------------

GameObject* UiService::tapAt(Vec2 p) {
    Press pr = press(kClickPointer, p);
    // A tap that hit only an image or panel captured nothing and needs no release.
    if (pr.held) release(kClickPointer, p);
    feedAxes();
    GameObject* taker = pr.takerId ? engine_.findById(pr.takerId) : nullptr;
    return taker && !taker->destroyed() ? taker : nullptr;
}

// Taps the centre of the element's rect, not the element itself: a widget covering that point
// takes the tap and is returned instead.
GameObject* UiService::click(GameObject& element) {
    auto r = elementRect(element);
    if (!r) {
        engine_.log().error("click: '{}' is not under a canvas", element.path());
        lastTapPath_.clear();
        return nullptr;
    }
    if (!element.activeInHierarchy())
        engine_.log().warning("click: '{}' is not active; the tap lands on whatever lies there", element.path());
    return tapAt(r->center());
}

// Returns the object that was hit, not its control: over a button's label that is a raycast target
// this gives the label, where tapAt() gives the button.
GameObject* UiService::raycast(Vec2 p) {
    layout();
    Widget* t = topTarget(p);
    return t ? &t->gameObject() : nullptr;
}

bool UiService::pointer(GameObject& element, bool down, Vec2 at) {
    int64_t id = kHeldPointerBase - static_cast<int64_t>(element.id());
    auto held = synthetic_.find(id);
    if (!down) {
        if (held == synthetic_.end()) {
            engine_.log().warning("pointer: no pointer is held on '{}'", element.path());
            return false;
        }
        // Releases at the last held point; `at` is not used here. If the control has gone
        // meanwhile, release() finds no capture and does nothing.
        Vec2 p = held->second;
        synthetic_.erase(held);
        release(id, p);
        feedAxes();
        return true;
    }
    auto r = elementRect(element);
    if (!r) {
        engine_.log().error("pointer: '{}' is not under a canvas", element.path());
        return false;
    }
    // With x = 100 and w = 200, at.x = 0.25 gives 150.
    Vec2 p{r->x + at.x * r->w, r->y + at.y * r->h};
    if (held != synthetic_.end()) {
        held->second = p;
        move(id, p);
        feedAxes();
        return captures_.count(id) > 0;
    }
    // Kept whatever the press hits, so a later release call finds the pointer even when no control
    // took it.
    synthetic_[id] = p;
    // The press may destroy the element, so it is looked up again by id afterwards.
    uint64_t elementId = element.id();
    Press pr = press(id, p);
    feedAxes();
    GameObject* taker = pr.takerId ? engine_.findById(pr.takerId) : nullptr;
    GameObject* self = engine_.findById(elementId);
    return taker && self && related(*taker, *self);
}

bool UiService::type(GameObject& object, const std::string& text) {
    auto* field = object.getComponent<InputField>();
    if (!field) {
        engine_.log().error("type: '{}' has no input field", object.path());
        return false;
    }
    if (!field->isActiveAndEnabled() || !field->interactable) {
        engine_.log().error("type: the field '{}' is hidden or not interactable", object.path());
        return false;
    }
    if (focused_ == field) {
        // Focus is dropped without focus(nullptr), so finishEdit() runs once, below, with the new
        // text in place.
        focused_ = nullptr;
        if (auto* input = engine_.service<Input>()) input->setTextEntry(false);
    }
    field->setText(text);
    field->finishEdit();
    return true;
}

void UiService::focus(InputField* field) {
    if (focused_ == field) return;
    InputField* old = focused_;
    // Switched before the old field's finishEdit(), so a handler that calls focus() itself sees
    // the new state and cannot end the old edit a second time.
    focused_ = field;
    if (auto* input = engine_.service<Input>()) input->setTextEntry(field != nullptr);
    // Last: the end-of-edit handler may do anything, including hiding this UI.
    if (old) old->finishEdit();
}

}  // namespace ic::ui
