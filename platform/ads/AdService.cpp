/*
 * Plays two ad networks in process: a load is a timed entry that later fills or does not, and a
 * shown full-screen ad is a record that ends after a set time. Loads from both networks go into
 * one list in Impl, and tick(), run by frameBegin(), completes the due ones by calling back into
 * the ad object that asked. Interstitials, rewarded videos and placement videos compete for a
 * single full-screen slot, and whether a video counts as watched is worked out when that slot is
 * emptied. The ad objects keep their own flags, which screenState() gathers for the presenter and
 * stateJson() turns into JSON.
 */
#include "platform/ads/AdService.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ic::ads {

namespace {
// The returned names are the keys of the "banners" object in stateJson(), so changing one changes
// that output for its readers.
const char* positionKey(BannerPosition p) {
    switch (p) {
        case BannerPosition::TopLeft: return "top_left";
        case BannerPosition::TopRight: return "top_right";
        case BannerPosition::BottomLeft: return "bottom_left";
        case BannerPosition::BottomRight: return "bottom_right";
    }
    return "?";
}
}  // namespace

// Everything the stand-ins share: the clock, the pending loads and the one full-screen slot.
struct AdService::Impl {
    Engine& engine;
    // Refers to the service's own settings_ and is read at the moment of use, so a changed fill
    // rate also counts for loads already pending, while a changed delay counts only for loads
    // asked for later.
    StandInSettings& settings;

    // `due` is on the engine's time() clock, while startedUnscaled below is on unscaledTime(); the
    // two must not be compared with each other.
    struct PendingLoad {
        double due;
        std::function<void(bool filled)> complete;
        std::weak_ptr<void> alive;  // the ad object that asked; a dropped object's load is abandoned
    };
    std::vector<PendingLoad> loads;

    struct FullScreen {
        FullScreenKind kind;
        std::string label;
        double startedUnscaled;
        // Empty for interstitials, which report nothing on closing; the two video kinds use it to
        // deliver the reward or the result.
        std::function<void(bool watched)> onClose;
    };
    std::optional<FullScreen> fullScreen;
    // Tells the presenter at once when a full-screen ad opens or closes, so taps in the same
    // frame already land on (or no longer on) its placeholder.
    std::function<void()> changed;

    struct Counters {
        int shows = 0, requests = 0;
    };
    Counters interstitial, rewarded;

    class Banner;
    class Interstitial;
    class Rewarded;
    class Main;
    class Second;
    // Weak, so whoever holds the banner decides how long it lives; once the last holder lets go,
    // it drops out of screenState().
    std::vector<std::weak_ptr<Banner>> banners;
    std::weak_ptr<Interstitial> currentInterstitial;
    std::unique_ptr<Main> mainNetwork;
    std::unique_ptr<Second> secondNetwork;

    // The nested ad classes are still incomplete here, so the constructor and destructor are
    // defined after them, where the unique_ptrs can create and delete their objects.
    Impl(Engine& e, StandInSettings& s);
    ~Impl();

    // The callers' completions use a raw `this`, so `alive` has to expire together with that
    // object; tick() checks it before the call.
    void scheduleLoad(std::weak_ptr<void> alive, std::function<void(bool)> complete) {
        loads.push_back({engine.time().time() + settings.loadDelay, std::move(complete), std::move(alive)});
    }
    // At a rate of 1 or more no random number is drawn. At 0.25, a draw of 0.1 fills and a draw of
    // 0.3 does not.
    bool fill() { return settings.fillRate >= 1 || engine.random().value() < settings.fillRate; }

    // When the slot is taken the running ad stays as it is and the new `onClose` is dropped
    // uncalled, so on false the caller has to report the failure itself.
    bool openFullScreen(FullScreenKind kind, std::string label, std::function<void(bool)> onClose) {
        if (fullScreen) {
            engine.log().warning("Ad '{}' not shown: another full-screen ad is showing", label);
            return false;
        }
        fullScreen = FullScreen{kind, std::move(label), engine.time().unscaledTime(), std::move(onClose)};
        if (changed) changed();
        return true;
    }
    void closeFullScreen() {
        if (!fullScreen) return;
        // The slot is emptied before anyone is told. The presenter then sees no ad, and onClose
        // may open another at once, which openFullScreen would refuse if the old record were still
        // in place.
        FullScreen f = std::move(*fullScreen);
        fullScreen.reset();
        if (changed) changed();
        // With a videoLength of 5, closing after 4 s gives false and after 5 s gives true. The
        // tiny addition keeps a time that rounding left just short of the length from counting as
        // unwatched.
        bool watched = engine.time().unscaledTime() - f.startedUnscaled + 1e-9 >= settings.videoLength;
        if (f.onClose) f.onClose(watched);
    }
    void tick() {
        double now = engine.time().time();
        // Completing a load may start another (a handler requesting the next ad): take the due ones first.
        std::vector<PendingLoad> due;
        std::erase_if(loads, [&](PendingLoad& l) {
            if (now + 1e-9 < l.due) return false;
            due.push_back(std::move(l));
            return true;
        });
        // A load started by a handler in this loop lands in `loads`, not in `due`, so it waits for
        // a later tick even when the delay is zero. The fill is drawn only for loads whose asker
        // still exists.
        for (auto& l : due)
            if (!l.alive.expired()) l.complete(fill());
        if (!fullScreen) return;
        // Both limits run from the same start as videoLength. For a video that closes by itself to
        // be sure to count as watched, autoClose must be no shorter than videoLength: with 5 and a
        // limit of 4, it can end unwatched.
        const double limit = fullScreen->kind == FullScreenKind::Interstitial ? settings.interstitialAutoClose
                                                                              : settings.autoClose;
        if (engine.time().unscaledTime() - fullScreen->startedUnscaled + 1e-9 >= limit) closeFullScreen();
    }
};

// Must be owned by a shared_ptr, as createBanner makes it, because loadAd passes weak_from_this()
// as the sign that the banner still exists.
class AdService::Impl::Banner : public BannerView, public std::enable_shared_from_this<Banner> {
public:
    Banner(Impl& impl, std::string unit, AdSize size, BannerPosition pos)
        : impl_(impl), unit_(std::move(unit)), size_(size), position_(pos) {}
    void loadAd(const AdRequest&) override {
        if (destroyed_) return;
        impl_.scheduleLoad(weak_from_this(), [this](bool filled) {
            loaded_ = filled;
            if (!filled) impl_.engine.log().info("Banner '{}' did not fill", unit_);
        });
    }
    // Independent of loading: a banner may be shown before its load completes, and the state then
    // reads visible but not loaded. After destroy() this no longer has an effect.
    void show() override { visible_ = !destroyed_; }
    void hide() override { visible_ = false; }
    void destroy() override {
        destroyed_ = true;
        visible_ = loaded_ = false;
    }
    AdScreenState::Banner state() const { return {position_, size_, loaded_, visible_, destroyed_, unit_}; }
    BannerPosition position() const { return position_; }

private:
    Impl& impl_;
    std::string unit_;
    AdSize size_;
    BannerPosition position_;
    bool loaded_ = false, visible_ = false, destroyed_ = false;
};

class AdService::Impl::Interstitial : public InterstitialAd, public std::enable_shared_from_this<Interstitial> {
public:
    Interstitial(Impl& impl, std::string unit) : impl_(impl), unit_(std::move(unit)) {}
    void loadAd(const AdRequest&) override {
        // Counted when asked for, whether or not the load fills. The counters live in Impl, so
        // they run on when the game replaces its interstitial object.
        ++impl_.interstitial.requests;
        impl_.scheduleLoad(weak_from_this(), [this](bool filled) { loaded_ = filled; });
    }
    bool isLoaded() const override { return loaded_; }
    void show() override {
        if (!loaded_) return;
        // If another ad holds the slot, this returns with loaded_ still true, so the same ad can
        // be shown later without a new load.
        if (!impl_.openFullScreen(FullScreenKind::Interstitial, "Interstitial " + unit_, {})) return;
        loaded_ = false;  // an ad is shown once
        ++impl_.interstitial.shows;
    }

private:
    Impl& impl_;
    std::string unit_;
    bool loaded_ = false;
};

class AdService::Impl::Rewarded : public RewardBasedVideoAd {
public:
    explicit Rewarded(Impl& impl) : impl_(impl) {}
    void loadAd(const AdRequest&, const std::string& adUnitId) override {
        ++impl_.rewarded.requests;
        ++generation_;
        unit_ = adUnitId;
        // Each request takes a new number and its completion carries it. If loads 1 and 2 are both
        // pending, load 1 finds generation_ at 2 and ends without an event, so only the latest
        // request reports a result.
        impl_.scheduleLoad(token_, [this, g = generation_](bool filled) {
            if (g != generation_) return;  // a newer load replaced this one
            loaded_ = filled;
            if (filled) {
                if (onAdLoaded) onAdLoaded();
            } else if (onAdFailedToLoad) {
                onAdFailedToLoad("No fill");
            }
        });
    }
    bool isLoaded() const override { return loaded_; }
    void show() override {
        if (!loaded_) return;
        // This runs on closing: the reward comes first, and only for a watched video, then
        // onAdClosed in either case. A handler may therefore settle on onAdClosed whether a reward
        // was given.
        if (!impl_.openFullScreen(FullScreenKind::RewardedVideo, "Rewarded video " + unit_, [this](bool watched) {
                if (watched && onAdRewarded) onAdRewarded(Reward{"coins", 10});
                if (onAdClosed) onAdClosed();
            }))
            return;
        // Cleared before the opening events, so a handler that asks isLoaded() already sees the ad
        // as used.
        loaded_ = false;
        ++impl_.rewarded.shows;
        if (onAdOpening) onAdOpening();
        if (onAdStarted) onAdStarted();
    }

private:
    Impl& impl_;
    std::string unit_;
    bool loaded_ = false;
    int generation_ = 0;
    // Its value is unused; it exists so that pending loads can hold a weak pointer to something
    // that lives exactly as long as this object, which no shared_ptr owns.
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

class AdService::Impl::Main : public MainAdNetwork {
public:
    explicit Main(Impl& impl) : impl_(impl), rewarded_(impl) {}
    void initialize(const std::string& appId) override {
        initialized_ = true;
        impl_.engine.log().info("Main ad network initialised (application '{}')", appId);
    }
    std::shared_ptr<BannerView> createBanner(const std::string& unit, AdSize size, BannerPosition pos) override {
        auto b = std::make_shared<Banner>(impl_, unit, size, pos);
        // Keeps at most one listed banner per corner and clears out dead entries. A replaced
        // banner that the game still holds keeps working as an object but is no longer part of the
        // screen state.
        std::erase_if(impl_.banners, [&](auto& w) {
            auto s = w.lock();
            return !s || s->position() == pos;
        });
        impl_.banners.push_back(b);
        return b;
    }
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unit) override {
        auto i = std::make_shared<Interstitial>(impl_, unit);
        // Only the newest interstitial is reported by stateJson(); earlier ones can still load and
        // show.
        impl_.currentInterstitial = i;
        return i;
    }
    RewardBasedVideoAd& rewardBasedVideo() override { return rewarded_; }
    bool initialized() const { return initialized_; }
    const Rewarded& rewarded() const { return rewarded_; }

private:
    Impl& impl_;
    Rewarded rewarded_;
    bool initialized_ = false;
};

class AdService::Impl::Second : public SecondAdNetwork {
    class Content : public PlacementContent {
    public:
        Content(Second& net, std::string placement) : net_(net), placement_(std::move(placement)) {}
        bool isShowAd() const override { return true; }
        void show(std::function<void(ShowResult)> onFinish) override {
            net_.showPlacement(placement_, std::move(onFinish));
        }

    private:
        // A plain reference, so content must not be shown after the service that owns the network
        // is gone.
        Second& net_;
        std::string placement_;
    };

public:
    explicit Second(Impl& impl) : impl_(impl) {}
    bool isSupported() const override { return impl_.settings.secondNetworkSupported; }
    bool isInitialized() const override { return initialized_; }
    void initialize(const std::string& gameId, bool testMode) override {
        // A repeated call does nothing, so the first loads below are scheduled only once.
        if (!isSupported() || initialized_) return;
        initialized_ = true;
        impl_.engine.log().info("Second ad network initialised (game '{}', test mode {})", gameId,
                                testMode ? "on" : "off");
        for (const char* p : {"video", "rewardedVideo"}) reload(p);
    }
    bool isReady(const std::string& placement) const override {
        auto it = std::find(ready_.begin(), ready_.end(), placement);
        return initialized_ && it != ready_.end();
    }
    std::shared_ptr<PlacementContent> getPlacementContent(const std::string& placement) override {
        if (!isReady(placement)) return nullptr;
        return std::make_shared<Content>(*this, placement);
    }
    void showPlacement(const std::string& placement, std::function<void(ShowResult)> onFinish) {
        // Checked again because content may be kept for a while: two contents taken for the same
        // placement both exist, but after one is shown the other reports Failed until the
        // placement has loaded again.
        if (!isReady(placement)) {
            if (onFinish) onFinish(ShowResult::Failed);
            return;
        }
        bool opened = impl_.openFullScreen(FullScreenKind::PlacementVideo, "Video placement " + placement,
                                           [this, placement, onFinish](bool watched) {
                                               // The result is reported before the next load is
                                               // scheduled, so inside onFinish the placement is
                                               // still not ready.
                                               if (onFinish)
                                                   onFinish(watched ? ShowResult::Finished : ShowResult::Skipped);
                                               reload(placement);
                                           });
        if (!opened) {
            // The closing callback above holds a copy of onFinish, not the moved original, which
            // is why it can still be called here.
            if (onFinish) onFinish(ShowResult::Failed);
            return;
        }
        std::erase(ready_, placement);
    }

private:
    void reload(std::string placement) {
        impl_.scheduleLoad(token_, [this, placement](bool filled) {
            // The readiness test keeps a placement from being listed twice.
            if (filled && !isReady(placement)) ready_.push_back(placement);
        });
    }
    Impl& impl_;
    bool initialized_ = false;
    std::vector<std::string> ready_;
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

AdService::Impl::Impl(Engine& e, StandInSettings& s) : engine(e), settings(s) {
    mainNetwork = std::make_unique<Main>(*this);
    secondNetwork = std::make_unique<Second>(*this);
}
AdService::Impl::~Impl() = default;

// Impl gets a reference to the member settings_, not to the parameter, which ends with this
// constructor. Nothing in Impl's construction may read the settings, since settings_ need not be
// initialised by then.
AdService::AdService(Engine& engine, StandInSettings settings)
    : impl_(std::make_unique<Impl>(engine, settings_)), settings_(settings) {
    // Captures the service's address, so the service must stay where it was built.
    impl_->changed = [this] {
        if (presenter_) presenter_->present(screenState());
    };
}
AdService::~AdService() = default;

MainAdNetwork& AdService::main() { return *impl_->mainNetwork; }
SecondAdNetwork& AdService::second() { return *impl_->secondNetwork; }

void AdService::frameBegin() { impl_->tick(); }

// Banner loads, show() and hide() do not call `changed`, so they reach the presenter through this
// call or with the next full-screen change.
void AdService::afterLateUpdate() {
    if (presenter_) presenter_->present(screenState());
}

bool AdService::fullScreenShowing() const { return impl_->fullScreen.has_value(); }
void AdService::closeFullScreen() { impl_->closeFullScreen(); }

AdScreenState AdService::screenState() const {
    AdScreenState s;
    for (auto& w : impl_->banners)
        if (auto b = w.lock()) s.banners.push_back(b->state());
    if (impl_->fullScreen) {
        s.fullScreen = impl_->fullScreen->kind;
        s.fullScreenLabel = impl_->fullScreen->label;
        s.fullScreenElapsed = impl_->engine.time().unscaledTime() - impl_->fullScreen->startedUnscaled;
    }
    return s;
}

nlohmann::json AdService::stateJson() const {
    using nlohmann::json;
    json banners = json::object();
    // All four corners are filled in first, so a reader finds every key even where no banner was
    // created.
    for (auto p :
         {BannerPosition::TopLeft, BannerPosition::TopRight, BannerPosition::BottomLeft, BannerPosition::BottomRight})
        banners[positionKey(p)] = {{"loaded", false}, {"visible", false}};
    for (auto& b : screenState().banners)
        banners[positionKey(b.position)] = {{"loaded", b.loaded}, {"visible", b.visible && !b.destroyed}};
    // Null once the game has let its interstitial go; `loaded` then reads false, while the counts
    // remain.
    auto inter = impl_->currentInterstitial.lock();
    // Which full-screen ad shows, as a plain value (an optional here upsets g++ 12's flow analysis).
    auto showing = [&](FullScreenKind k) { return impl_->fullScreen && impl_->fullScreen->kind == k; };
    return {{"initialized", impl_->mainNetwork->initialized()},
            {"banners", banners},
            {"interstitial",
             {{"loaded", inter && inter->isLoaded()},
              {"showing", showing(FullScreenKind::Interstitial)},
              {"shows", impl_->interstitial.shows},
              {"requests", impl_->interstitial.requests}}},
            {"rewarded",
             {{"loaded", impl_->mainNetwork->rewarded().isLoaded()},
              {"showing", showing(FullScreenKind::RewardedVideo)},
              {"shows", impl_->rewarded.shows},
              {"requests", impl_->rewarded.requests}}},
            {"second",
             {{"initialized", impl_->secondNetwork->isInitialized()},
              {"videoReady", impl_->secondNetwork->isReady("video")},
              {"rewardedVideoReady", impl_->secondNetwork->isReady("rewardedVideo")},
              {"showing", showing(FullScreenKind::PlacementVideo)}}}};
}

}  // namespace ic::ads
