#include "building/my_ads.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/storage/player_prefs.h"

namespace dravik {

DRAVIK_TYPE(myAds)

void myAds::Reflect(Reflector<myAds>& r) { r.Field("appKey", &myAds::appKey); }

// Each return to the sandbox brings a new one from the scene; a second hook
// would show a second interstitial and count every reward twice.
void myAds::Awake() {
    if (living && living.get() != this) {
        Scene::Destroy(this);
        return;
    }
    living = this;
    if (!transform()->parent()) Scene::DontDestroyOnLoad(gameObject());
}

void myAds::Start() {
    if (living.get() != this) return;
    Advertising::SetAutoCache(true);
    Advertising::ShowInterstitial(kPlacement);
    Advertising::Initialize(appKey, true, true);
    Advertising::SetRewardedVideoReceiver(this, this);
}

void myAds::OnDestroy() {
    if (living.get() == this) living = nullptr;
}

void myAds::showAdUnblock() { Advertising::ShowRewardedVideo(kPlacement); }

void myAds::onRewardedVideoFinished(int amount, const std::string& name) {
    PlayerPrefs::SetInt(kUnlockKey, PlayerPrefs::GetInt(kUnlockKey, kFirstUnlocked) + kUnlockStep);
}

}  // namespace dravik
