/*
 * Fire creates the object through the network layer, and from then on each peer runs its own copy:
 * Start notes the view and birth time, FixedUpdate moves it, and Update ends it. No position is
 * sent from here, so the copies agree only through their starting pose and Speed.
 */
#include "characters/projectiles/projectile_move.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"

namespace dravik {

DRAVIK_TYPE(ProjectileMove)

void ProjectileMove::Reflect(Reflector<ProjectileMove>& r) { r.Field("Speed", &ProjectileMove::Speed); }

ProjectileMove* ProjectileMove::Fire(std::string_view templateName, const glm::vec3& position,
                                     const glm::quat& rotation) {
    GameObject* object = Network::Instantiate(templateName, position, rotation, kGroup);
    return object ? object->GetComponent<ProjectileMove>() : nullptr;
}

void ProjectileMove::Start() {
    networkViewer = gameObject()->GetComponent<NetworkView>();
    startTime = Time::time();
}

void ProjectileMove::Update() {
    if (Time::time() < startTime + kLifeTime) return;
    const bool networked = Network::isNetworked();
    // A networked copy owned by another peer matches neither branch: it flies on past its lifetime
    // until the owner's destroy arrives.
    if (!networked || !networkViewer) {
        Scene::Destroy(gameObject());
    } else if (networkViewer->isMine()) {
        // The owner's destroy also takes the creation out of the server's
        // buffer, so a fast gun does not fill it for late joiners.
        Network::Destroy(networkViewer.get());
    }
}

void ProjectileMove::FixedUpdate() {
    // At the default Speed, a step of 0.02 s moves it 2 m.
    transform()->SetPosition(transform()->position() + transform()->forward() * (Speed * Time::fixedDeltaTime()));
}

}  // namespace dravik
