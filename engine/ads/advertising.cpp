#include "engine/ads/advertising.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"

#include <cstdlib>
#include <cstring>

namespace dravik {

namespace {

struct Show {
    std::string kind;  // "" when nothing shows
    std::string placement;
    float startedAt = 0.f;
    AdOutcome outcome = AdOutcome::Completes;
    bool reportedShown = false;
};

Show current;
Ref<Component> receiverOwner;
RewardedVideoReceiver* receiver = nullptr;
Ref<AdvertOverlay> overlay;
int testMode = -1;  // -1 until first asked: then whether $DRAVIK_ADS is set

// Checks the owner's ref on each call, so a receiver whose owner is gone reads as null and is not
// called.
RewardedVideoReceiver* Receiver() { return receiverOwner ? receiver : nullptr; }

// The environment outranks the fallback; an unset or unknown value leaves the fallback in force.
AdOutcome OutcomeFromEnvironment(AdOutcome fallback) {
    const char* env = std::getenv("DRAVIK_ADS");
    if (!env) return fallback;
    if (!std::strcmp(env, "completes")) return AdOutcome::Completes;
    if (!std::strcmp(env, "closed")) return AdOutcome::ClosedEarly;
    if (!std::strcmp(env, "fails")) return AdOutcome::FailsToLoad;
    if (!std::strcmp(env, "none")) return AdOutcome::None;
    return fallback;
}

void EnsureOverlay() {
    if (overlay) return;
    GameObject* go = GameObject::Create("Advert");
    // A scene change must not take the overlay along, since its Update is what ends the advert.
    Scene::DontDestroyOnLoad(go);
    overlay = go->AddComponent<AdvertOverlay>();
}

}  // namespace

void Advertising::Initialize(std::string_view appKey, bool interstitials, bool rewardedVideos) {
    // The key identifies the app to an advert network; never print it.
    if (available())
        Log::Info("Ads: test stand-in ready (interstitials {}, rewarded videos {})", interstitials, rewardedVideos);
    else
        Log::Info("Ads: no advert network in this build; no adverts are shown");
}

void Advertising::SetRewardedVideoReceiver(Component* owner, RewardedVideoReceiver* r) {
    receiverOwner = owner;
    receiver = owner ? r : nullptr;
}

bool Advertising::isShowing() { return !current.kind.empty(); }
const std::string& Advertising::showing() { return current.kind; }

bool Advertising::available() {
    if (testMode < 0) testMode = std::getenv("DRAVIK_ADS") != nullptr;
    return testMode > 0;
}

void Advertising::SetTestMode(bool on) { testMode = on; }

bool Advertising::Begin(const char* kind, std::string_view placement) {
    if (!available()) return false;
    if (isShowing()) {
        Log::Warning("Ads: a {} is showing; the {} for '{}' is refused", current.kind, kind, std::string(placement));
        return false;
    }
    current = Show{kind, std::string(placement), Time::unscaledTime(), AdOutcome::Completes, false};
    ++shown;
    EnsureOverlay();
    return true;
}

bool Advertising::ShowInterstitial(std::string_view placement) { return Begin("interstitial", placement); }
bool Advertising::ShowMoreApps(std::string_view placement) { return Begin("more apps", placement); }

bool Advertising::ShowRewardedVideo(std::string_view placement) {
    if (!available()) return false;
    // The outcome is settled before Begin, so None and FailsToLoad put nothing on screen and do
    // not add to the count.
    const AdOutcome outcome = OutcomeFromEnvironment(nextRewardedOutcome);
    if (outcome == AdOutcome::None) {
        Log::Info("Ads: no rewarded video for '{}'", std::string(placement));
        return false;
    }
    if (outcome == AdOutcome::FailsToLoad) {
        Log::Info("Ads: the rewarded video for '{}' failed to load", std::string(placement));
        if (auto* r = Receiver()) r->onRewardedVideoFailedToLoad();
        return false;
    }
    if (!Begin("rewarded video", placement)) return false;
    // Begin has set Completes, so the chosen outcome is stored after it and before the loaded
    // callback, which runs inside this Show call.
    current.outcome = outcome;
    if (auto* r = Receiver()) r->onRewardedVideoLoaded();
    return true;
}

void Advertising::Tick() {
    if (!isShowing()) return;
    const bool rewarded = current.kind == "rewarded video";
    if (rewarded && !current.reportedShown) {
        current.reportedShown = true;
        if (auto* r = Receiver()) r->onRewardedVideoShown();
    }
    const float elapsed = Time::unscaledTime() - current.startedAt;
    const bool early = rewarded && current.outcome == AdOutcome::ClosedEarly;
    // With the default times, an advert begun at 10.0 ends on the first tick at or after 11.5, or
    // 10.5 for a rewarded video closed early.
    if (elapsed < (early ? closedEarlyAfter : showSeconds)) return;
    current = Show{};
    if (!rewarded) return;
    // Callbacks last: a receiver may show the next advert from them.
    if (!early)
        if (auto* r = Receiver()) r->onRewardedVideoFinished(1, "reward");
    // The receiver is looked up again, because the finished callback may have replaced it or
    // destroyed its owner.
    if (auto* r = Receiver()) r->onRewardedVideoClosed();
}

void Advertising::Reset() {
    current = Show{};
    receiverOwner = nullptr;
    receiver = nullptr;
    shown = 0;
    nextRewardedOutcome = AdOutcome::Completes;
    // Set to 1 rather than -1, so available() does not consult the environment afterwards.
    testMode = 1;
    if (overlay) Scene::Destroy(overlay->gameObject());
    overlay = nullptr;
}

void AdvertOverlay::Update() { Advertising::Tick(); }

void AdvertOverlay::OnGUI() {
    if (!Advertising::isShowing()) return;
    const int saved = GUI::depth;
    GUI::depth = 1000;  // in front of every game screen
    const Rect screen{0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    GUI::Box(screen, "Advert");
    GUI::depth = saved;
}

void AdvertOnly::Awake() {
    // Decided once, on Awake; switching test mode on later does not bring the object back.
    if (!Advertising::available()) gameObject()->SetActive(false);
}

DRAVIK_TYPE(AdvertOverlay)
DRAVIK_TYPE(AdvertOnly)

void RegisterAdsTypes() {
    Types::Register<AdvertOverlay>();
    Types::Register<AdvertOnly>();
}

}  // namespace dravik
