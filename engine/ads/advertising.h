// engine/ads/advertising.h
//
// The advertising layer the game talks to: interstitials, rewarded videos
// with their callbacks, and a page of more apps. This build has no advert
// network, so by default nothing is shown and every Show call says no: a
// desktop player never meets a mobile advert. In test mode (`SetTestMode`,
// or $DRAVIK_ADS set) a stand-in covers the screen with an "Advert" overlay
// for a short time (unscaled, so a paused game still gets through it), then
// reports the outcome chosen by `nextRewardedOutcome` (tests) or $DRAVIK_ADS
// ("completes", "closed", "fails", "none"). Everything runs on the main thread.
#pragma once

#include "engine/core/component.h"

#include <string>
#include <string_view>

namespace dravik {

enum class AdOutcome { Completes, ClosedEarly, FailsToLoad, None };

// The one receiver of rewarded-video callbacks; each does nothing by default.
class RewardedVideoReceiver {
public:
    virtual ~RewardedVideoReceiver() = default;
    virtual void onRewardedVideoLoaded() {}
    virtual void onRewardedVideoFailedToLoad() {}
    virtual void onRewardedVideoShown() {}
    virtual void onRewardedVideoFinished(int amount, const std::string& name) {}
    virtual void onRewardedVideoClosed() {}
};

class Advertising {
public:
    static void Initialize(std::string_view appKey, bool interstitials, bool rewardedVideos);
    static void SetAutoCache(bool on) { autoCache = on; }
    // Replaces any earlier receiver; it is forgotten when `owner` goes.
    static void SetRewardedVideoReceiver(Component* owner, RewardedVideoReceiver* receiver);

    // False (with a log line) while another advert shows.
    static bool ShowInterstitial(std::string_view placement);
    static bool ShowRewardedVideo(std::string_view placement);
    static bool ShowMoreApps(std::string_view placement);

    // Whether adverts can be shown at all: only the test stand-in can here.
    static bool available();
    static void SetTestMode(bool on);

    static bool isShowing();
    // "interstitial", "rewarded video", "more apps", or "" when none shows.
    static const std::string& showing();
    static int shownCount() { return shown; }

    static inline AdOutcome nextRewardedOutcome = AdOutcome::Completes;
    static inline float showSeconds = 1.5f;       // unscaled
    static inline float closedEarlyAfter = 0.5f;  // unscaled
    static inline bool autoCache = false;

    // Tests: nothing showing, no receiver, the default outcome, in test mode.
    static void Reset();

private:
    friend class AdvertOverlay;
    static bool Begin(const char* kind, std::string_view placement);
    static void Tick();
    static inline int shown = 0;
};

// A control that only an advert network gives a use (a reward button, a
// page of more games): it takes itself out of the screen when there is none.
class AdvertOnly : public Component {
    DRAVIK_COMPONENT(AdvertOnly, Component)
public:
    void Awake() override;
};

// The overlay that stands in for an advert on screen; made on demand.
class AdvertOverlay : public Component {
    DRAVIK_COMPONENT(AdvertOverlay, Component)
public:
    void Update() override;
    void OnGUI() override;
};

void RegisterAdsTypes();

}  // namespace dravik
