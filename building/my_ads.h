// building/my_ads.h
//
// The advert hook of the sandbox: shows the opening interstitial, receives
// the rewarded-video callbacks and, for each video watched to the end, makes
// three more palette cells usable ("unblock" in the preference store). It
// survives level loads, so a return to the sandbox finds the one already
// living and the newcomer removes itself.
#pragma once

#include "engine/ads/advertising.h"
#include "engine/core/component.h"

#include <string>

namespace dravik {

class myAds : public Component, public RewardedVideoReceiver {
    DRAVIK_COMPONENT(myAds, Component)
public:
    std::string appKey;

    static constexpr const char* kUnlockKey = "unblock";
    static constexpr int kFirstUnlocked = 3;
    static constexpr int kUnlockStep = 3;
    static constexpr const char* kPlacement = "HomeScreen";

    static void Reflect(Reflector<myAds>& r);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static void showAdUnblock();
    void onRewardedVideoFinished(int amount, const std::string& name) override;

private:
    static inline Ref<myAds> living;
};

}  // namespace dravik
