/*
 * Flies a thrown object on the one peer that drives it and mirrors it on the others. Throw creates
 * it and names its owner; the driver's Update then streams the pose until the time is up and
 * OnDead closes the flight. Followers take their pose and owner from PositionUpdate and EndFlight.
 * On every peer `ended` must be set before the object is destroyed, because OnDestroy leaves the
 * Spawn template behind only then.
 */
#include "characters/projectiles/projectile.h"

#include "characters/character_system.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/rigidbody.h"

namespace dravik {

// Positions are a stream, the newest wins; the end is reliable, so it keeps
// its place before the destroy that follows it on the same channel.
DRAVIK_METHODS(Projectile,
    Rpc(&Projectile::PositionUpdate, Sender::Owner, Delivery::StateStream),
    Rpc(&Projectile::EndFlight, Sender::Owner));

void Projectile::Reflect(Reflector<Projectile>& r) {
    r.Field("Duration", &Projectile::Duration);
    r.Field("Spawn", &Projectile::Spawn);
}

bool Projectile::Networked() { return Network::isNetworked(); }

// Offline, or without a view, there is no owner to follow, so the object drives itself.
bool Projectile::Drives() const { return !Networked() || !networkViewer || networkViewer->isMine(); }

void Projectile::Awake() { networkViewer = gameObject()->GetComponent<NetworkView>(); }

void Projectile::Start() {
    timeTemp = Time::time();
    // Another peer's grenade only follows its owner's stream: falling and
    // bouncing here as well would fight every update.
    if (!Drives())
        if (Rigidbody* body = gameObject()->GetComponent<Rigidbody>()) body->isKinematic = true;
}

Projectile* Projectile::Throw(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation,
                              const std::string& id, const std::string& team) {
    GameObject* object = Network::Instantiate(templateName, position, rotation, kGroup);
    Projectile* thrown = object ? object->GetComponent<Projectile>() : nullptr;
    // A template without this component is taken back at once, and the caller gets null as it does
    // for a failed instantiate.
    if (object && !thrown) {
        Log::Error("Damage: template '{}' is not a thrown object", std::string(templateName));
        Network::Destroy(object);
        return nullptr;
    }
    if (thrown) {
        // Set on the thrower's copy only; followers work both out in TakeOwner.
        thrown->OwnerID = id;
        thrown->OwnerTeam = team;
    }
    return thrown;
}

void Projectile::Update() {
    if (!Drives()) return;
    if (Time::time() >= timeTemp + Duration) {
        OnDead();
        return;
    }
    if (Networked() && networkViewer)
        networkViewer->RPC("PositionUpdate", RpcTarget::Others, transform()->position(), transform()->rotation(), OwnerID);
}

void Projectile::OnDead() {
    if (ended) return;
    // Set before any destroy, since OnDestroy reads it; it also turns a second call into a no-op.
    ended = true;
    if (!Networked() || !networkViewer) {
        Scene::Destroy(gameObject());
        return;
    }
    networkViewer->RPC("EndFlight", RpcTarget::Others, transform()->position(), transform()->rotation());
    // Copied first, because the id is still needed after the destroy below.
    const NetworkViewID view = networkViewer->viewID;
    Network::Destroy(networkViewer.get());
    if (Network::isServer()) Network::RemoveRPCs(view);
}

// The team stays empty when no character is controlled by the sender, and the lookup is not
// repeated.
void Projectile::TakeOwner(NetworkPlayer sender) {
    OwnerID = sender.ToString();
    OwnerTeam.clear();
    for (Component* c : Scene::OfType(CharacterSystem::StaticType())) {
        auto* character = static_cast<CharacterSystem*>(c);
        if (character->networkViewer && character->networkViewer->controller == sender) {
            OwnerTeam = character->Team;
            break;
        }
    }
    ownerTaken = true;
}

void Projectile::PositionUpdate(const glm::vec3& position, const glm::quat& rotation, const std::string&,
                                const NetworkMessageInfo& info) {
    // The id in the message goes unread: the sender itself decides the owner, once.
    if (!ownerTaken) TakeOwner(info.sender);
    transform()->SetPositionAndRotation(position, rotation);
}

void Projectile::EndFlight(const glm::vec3& position, const glm::quat& rotation, const NetworkMessageInfo& info) {
    if (!ownerTaken) TakeOwner(info.sender);
    transform()->SetPositionAndRotation(position, rotation);
    ended = true;
}

void Projectile::OnDestroy() {
    // An object removed before its flight ended leaves nothing, nor does one torn down by quitting
    // or a level change.
    if (!ended || isQuitting || Application::isQuitting() || Level::isLoadingLevel() || !Spawn) return;
    LeaveSpawn();
}

void Projectile::LeaveSpawn() {
    // Local on every peer: each runs its own blast, and only the host's (or
    // the offline one's) damage counts.
    GameObject* left = Instantiate(Spawn.get(), transform()->position(), transform()->rotation());
    if (!left) return;
    // An Explosion reads both fields in its Start, so they must be filled in before that runs.
    if (DamageBase* dealer = left->GetComponent<DamageBase>()) {
        dealer->OwnerID = OwnerID;
        dealer->OwnerTeam = OwnerTeam;
    }
}

}  // namespace dravik
