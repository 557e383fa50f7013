/*
 * Turns the words of a test script into blows, throws and field changes on this process's copy of
 * the scene, and reports that copy as JSON. RunCombatCommand picks a handler by the first word and
 * the word count; the handlers find what they act on through Mine and Target and read their
 * arguments from w[2] on. CombatDump reads the scene at the moment of asking, but bodies and
 * blasts come from records kept between frames. StepCombat fills those records and drives the
 * stride, so it has to run every frame for either to work.
 */
#include "tests/game/peer_combat.h"

#include "characters/character_kinds.h"
#include "characters/character_system.h"
#include "characters/combat/fps_ray_active.h"
#include "characters/living/character_living.h"
#include "characters/projectiles/explosion.h"
#include "characters/projectiles/projectile.h"
#include "engine/core/game_object.h"
#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/rigidbody.h"
#include "game/player_manager.h"
#include "registry/dravik.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace dravik {

// Prints the by-name messages a death sends, so a test sees them happen.
class MessageProbe : public Component {
    DRAVIK_COMPONENT(MessageProbe, Component)
public:
    // Called through its registered name, so the name must stay equal to the message's.
    void DropItem() { Heard("DropItem"); }

private:
    void Heard(const char* message) const {
        // A holder without a DamageManager still prints its line, with an empty id.
        const auto* who = gameObject()->GetComponent<DamageManager>();
        std::printf("heard %s on '%s' id=%s\n", message, gameObject()->name.c_str(), who ? who->ID.c_str() : "");
        // Flushed at once, so a process reading this output through a pipe gets the line without
        // waiting for the buffer to fill.
        std::fflush(stdout);
    }
};

DRAVIK_METHODS(MessageProbe, Msg(&MessageProbe::DropItem));

namespace peer {
namespace {

using nlohmann::json;

json Vec(const glm::vec3& v) { return {v.x, v.y, v.z}; }
// Text that is not a number gives 0 and no error.
float Num(const std::string& s) { return std::strtof(s.c_str(), nullptr); }
// The caller must have checked that three words start at `at`: Throw reads from 2 and from 5,
// hence the eight words RunCombatCommand asks for.
glm::vec3 VecAt(const std::vector<std::string>& w, size_t at) { return {Num(w[at]), Num(w[at + 1]), Num(w[at + 2])}; }

// Null before there is a player manager and while it has no playing character, so callers test it
// first.
CharacterSystem* Mine() { return Dravik::playerManager ? Dravik::playerManager->playingCharacter.get() : nullptr; }

bool Live(const GameObject* o) { return o && !o->isTemplate() && !o->IsDestroyPending(); }

// A stroke starts where the character's own would (its feet plus the
// offset) and aims a metre above the target's feet: the body, not the floor.
glm::vec3 AimAt(const GameObject& target) { return target.transform()->position() + glm::vec3(0.f, 1.f, 0.f); }

// hit ray|cone TARGET DAMAGE [PENETRATE|DOT]: the local character strikes
// through DoDamage / DoOverlapDamage, as its weapon would.
std::string Hit(const std::vector<std::string>& w) {
    CharacterSystem* me = Mine();
    GameObject* target = w.size() > 4 ? Target(w[3]) : nullptr;
    if (!me) return "no character";
    if (!target) return "no target";
    const glm::vec3 origin = me->transform()->position() + me->DamageOffset;
    const glm::vec3 to = AimAt(*target) - origin;
    // The length runs to the aim point and the extra metre carries the stroke past it: a target
    // whose aim point is 4 m off gets a reach of 5.
    const float reach = glm::length(to) + 1.f;
    const int damage = std::atoi(w[4].c_str());
    if (w[2] == "ray") {
        const int penetrate = w.size() > 5 ? std::atoi(w[5].c_str()) : 1;
        me->DoDamage(origin, {SafeNormalize(to)}, damage, reach, penetrate, me->ID, me->Team);
    } else if (w[2] == "cone") {
        // As the dot product of two unit vectors, the default 0.5 is an angle of 60 degrees.
        const float dot = w.size() > 5 ? Num(w[5]) : 0.5f;
        me->DoOverlapDamage(origin, SafeNormalize(to), damage, reach, dot, me->ID, me->Team);
    } else {
        return "bad arguments";
    }
    return "ok";
}

// hurt TARGET DAMAGE: this peer's own ApplyDamage on its copy ("" attacker and team).
std::string Hurt(const std::vector<std::string>& w) {
    GameObject* target = Target(w[2]);
    auto* victim = target ? target->GetComponent<DamageManager>() : nullptr;
    // Answers for an unknown target and for one that has no DamageManager.
    if (!victim) return "no target";
    victim->ApplyDamage(std::atoi(w[3].c_str()), glm::vec3(0.f, 1.f, 0.f), "", "");
    return "ok";
}

// A walk through MoveTo, every frame until it ends.
struct Stride {
    // Horizontal, with its length normalized away by StartStride.
    glm::vec3 dir{0.f};
    // A moment on Time::WallClock(), not a duration.
    double until = 0;
    bool active = false;
} stride;

// stride DX DZ SECONDS [sprint]
std::string StartStride(const std::vector<std::string>& w) {
    CharacterSystem* me = Mine();
    if (!me) return "no character";
    // Written on every stride, so one without the word turns sprinting off; the end of a stride
    // leaves it as it is.
    me->Sprint = w.size() > 5 && w[5] == "sprint";
    // Only sets the plan, replacing a stride still under way; StepCombat does the walking. DX 3
    // and DZ 4 become the direction (0.6, 0, 0.8), so they choose the heading and not the speed.
    stride = {SafeNormalize(glm::vec3(Num(w[2]), 0.f, Num(w[3]))), Time::WallClock() + Num(w[4]), true};
    return "ok";
}

// throw X Y Z VX VY VZ: the local character's grenade, from there at that
// velocity; the answer is its view id.
std::string Throw(const std::vector<std::string>& w) {
    CharacterSystem* me = Mine();
    if (!me) return "no character";
    Projectile* thrown = Projectile::Throw("grenade", VecAt(w, 2), me->transform()->rotation(), me->ID, me->Team);
    if (!thrown) return "refused";
    // Set after the throw, so it replaces whatever velocity the grenade started with.
    if (auto* body = thrown->gameObject()->GetComponent<Rigidbody>()) body->SetVelocity(VecAt(w, 5));
    const auto* view = thrown->gameObject()->GetComponent<NetworkView>();
    // A grenade without a NetworkView has no id to give and answers "ok".
    return view ? std::to_string(view->viewID.id) : "ok";
}

// eat|drink N: the local character's own CharacterLiving, as food does.
std::string Need(const std::vector<std::string>& w) {
    CharacterSystem* me = Mine();
    auto* living = me ? me->gameObject()->GetComponent<CharacterLiving>() : nullptr;
    if (!living) return "no vital needs";
    const int num = std::atoi(w[2].c_str());
    // RunCombatCommand lets only these two words through, so whatever is not "eat" is "drink".
    if (w[0] == "eat")
        living->Eating(num);
    else
        living->Drinking(num);
    return "ok";
}

// setfield TARGET TYPE FIELD JSON: a reflected field, read as a scene file would.
std::string SetField(const std::vector<std::string>& w) {
    GameObject* target = Target(w[2]);
    Component* c = target ? target->GetComponent(w[3]) : nullptr;
    // Each step passes a null on, so an unknown target, component type or field all end in the
    // same answer.
    const FieldBase<Component>* field = c ? c->GetType().FindField(w[4]) : nullptr;
    if (!field) return "no such field";
    std::string text;
    // The words from 5 on are joined again with single spaces, so "[1," and "2]" make [1, 2].
    for (size_t i = 5; i < w.size(); ++i) text += (i > 5 ? " " : "") + w[i];
    // With exceptions turned off, malformed text comes back as a discarded value.
    const Json value = Json::parse(text, nullptr, false);
    LoadContext ctx;
    std::string error;
    // The discarded test stands first so that Read is not handed an invalid value; `error` is then
    // still empty and the answer ends after "bad value".
    if (value.is_discarded() || !field->Read(*c, value, ctx, error)) return "bad value " + error;
    return "ok";
}

std::string Flash() {
    // The cast of a null pointer is null, so having no character and having one of another kind
    // give the same answer.
    auto* me = dynamic_cast<PlayerCharacter*>(Mine());
    if (!me) return "no player character";
    me->ToggleFlash();
    return "ok";
}

// What this peer has seen appear: blasts, and the bodies the dead left.
struct Blast {
    glm::vec3 position;
    std::string ownerId, ownerTeam;
    double at;
};
// Grows for as long as the process runs: a blast stays listed after its Explosion is gone.
std::vector<Blast> blasts;
// The explosions found by the last step. The pointers are only compared, not followed, so they may
// outlive their objects.
std::set<const Explosion*> blastsAlive;

// Declared ahead because NoteBodies takes a pose when it first sees a body.
json Bones(const GameObject& root);

struct Body {
    std::string name;
    double at;
    json firstPose;  // the frame it appeared in, before it could fall
};
// Bodies() follows these keys, so they have to be objects still in the scene; NoteBodies rebuilds
// the map from the scene's list on each step to keep it so.
std::map<const GameObject*, Body> bodies;

// Records an explosion on the first step that finds it: one that lasts three frames gives one
// entry, and one that comes and goes between two steps gives none.
void NoteBlasts() {
    std::set<const Explosion*> now;
    for (Explosion* e : Scene::FindObjectsOfType<Explosion>()) {
        now.insert(e);
        if (!blastsAlive.count(e))
            blasts.push_back({e->transform()->position(), e->OwnerID, e->OwnerTeam, Time::WallClock()});
    }
    // Replaces the whole set, so an explosion that has gone is forgotten and a later one at the
    // same address counts as new.
    blastsAlive.swap(now);
}

// A body is a live root object named as some damageable's dead
// replacement, that is neither damageable itself nor a blast.
void NoteBodies() {
    // Gathered anew each step, from the damageables present at that moment.
    std::set<std::string> bodyNames;
    for (DamageManager* d : Scene::FindObjectsOfType<DamageManager>())
        if (d->DeadReplacement) bodyNames.insert(d->DeadReplacement->name);
    std::map<const GameObject*, Body> now;
    for (const auto& o : Scene::Objects()) {
        // Children are passed over, so the parts of a body are not taken for bodies themselves.
        if (!Live(o.get()) || o->transform()->parent() || !o->activeInHierarchy()) continue;
        // Known bodies are carried over before the name test: the damageable that named them may
        // be gone by now, and their time and first pose must not be taken again.
        const auto known = bodies.find(o.get());
        if (known != bodies.end()) {
            now.insert(*known);
            continue;
        }
        if (!bodyNames.count(o->name) || o->GetComponent<DamageManager>() || o->GetComponent<Explosion>()) continue;
        now[o.get()] = {o->name, Time::WallClock(), Bones(*o)};
    }
    // What was not carried over, because it was destroyed, switched off or given a parent, drops
    // out here.
    bodies.swap(now);
}

// Depth first, with the root's own name left out of the path: a Head under Hips becomes
// "Hips/Head". Siblings that share a name share a key, and the last one visited keeps it.
void BonesOf(const Transform& t, const std::string& path, json& out) {
    for (const Transform* child : t.children()) {
        const std::string name = path.empty() ? child->gameObject()->name : path + "/" + child->gameObject()->name;
        out[name] = Vec(child->position());
        BonesOf(*child, name, out);
    }
}

// Every descendant's world position by its path of names, and the root's
// place and forward direction.
json Bones(const GameObject& root) {
    json out = json::object();
    out["."] = Vec(root.transform()->position());
    out[".forward"] = Vec(root.transform()->forward());
    BonesOf(*root.transform(), "", out);
    return out;
}

// An object without a NetworkView gives -1.
int ViewOf(const GameObject& o) {
    const auto* view = o.GetComponent<NetworkView>();
    return view ? static_cast<int>(view->viewID.id) : -1;
}

json Characters() {
    json out = json::array();
    for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>()) {
        json e = {{"ID", c->ID},
                  {"IsMine", c->IsMine},
                  {"CharacterKey", c->CharacterKey},
                  {"UserID", c->UserID},
                  {"position", Vec(c->transform()->position())},
                  {"name", c->gameObject()->name},
                  {"view", ViewOf(*c->gameObject())},
                  {"HP", c->HP},
                  {"HPmax", c->HPmax},
                  {"Team", c->Team},
                  {"isAlive", c->isAlive},
                  {"initialized", c->initialized},
                  {"type", c->GetType().name},
                  {"strikes", static_cast<bool>(c->rayActive)},
                  {"leavesBody", static_cast<bool>(c->DeadReplacement)}};
        // These keys are present only when the character has a CharacterLiving, so a reader must
        // expect them to be missing.
        if (const auto* living = c->gameObject()->GetComponent<CharacterLiving>())
            e["Hungry"] = living->Hungry, e["Water"] = living->Water;
        // Likewise present only for a PlayerCharacter.
        if (const auto* player = dynamic_cast<const PlayerCharacter*>(c)) e["flash"] = player->ToggleFlashlight;
        out.push_back(e);
    }
    return out;
}

json Damageables() {
    json out = json::array();
    for (DamageManager* d : Scene::FindObjectsOfType<DamageManager>())
        out.push_back({{"name", d->gameObject()->name},
                       {"type", d->GetType().name},
                       {"view", ViewOf(*d->gameObject())},
                       {"ID", d->ID},
                       {"Team", d->Team},
                       {"HP", d->HP},
                       {"position", Vec(d->transform()->position())}});
    return out;
}

// Gives the pose at first sight beside the present one, so a test can measure how far each part
// has moved since.
json Bodies() {
    json out = json::array();
    for (const auto& [object, body] : bodies)
        out.push_back({{"name", body.name},
                       {"age", Time::WallClock() - body.at},
                       {"firstPose", body.firstPose},
                       {"pose", Bones(*object)}});
    return out;
}

// Lists past blasts too; the age, in wall clock seconds, tells a fresh one from an old one.
json Explosions() {
    json out = json::array();
    for (const Blast& b : blasts)
        out.push_back({{"position", Vec(b.position)},
                       {"OwnerID", b.ownerId},
                       {"OwnerTeam", b.ownerTeam},
                       {"age", Time::WallClock() - b.at}});
    return out;
}

// Lists every Projectile found, whatever its kind, ended ones included.
json Grenades() {
    json out = json::array();
    for (Projectile* p : Scene::FindObjectsOfType<Projectile>()) {
        const auto* view = p->gameObject()->GetComponent<NetworkView>();
        out.push_back({{"view", ViewOf(*p->gameObject())},
                       {"owner", view ? view->owner.id : -1},
                       {"OwnerID", p->OwnerID},
                       {"OwnerTeam", p->OwnerTeam},
                       {"position", Vec(p->transform()->position())},
                       {"ended", p->Ended()}});
    }
    return out;
}

}  // namespace

CharacterSystem* CharacterOf(const std::string& id) {
    // One about to be destroyed is passed over, so it does not hide a newer character with the
    // same ID.
    for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>())
        if (c->ID == id && !c->IsDestroyPending()) return c;
    return nullptr;
}

// The forms are tried in order and the plain name comes last, so an object called "me" cannot be
// reached by its name.
GameObject* Target(const std::string& who) {
    // Gives what follows the prefix, "7" for "player:7". It is empty both when the prefix differs
    // and when nothing follows, so a bare "player:" ends up in the name search.
    const auto after = [&](const char* prefix) {
        const std::string p(prefix);
        return who.rfind(p, 0) == 0 ? who.substr(p.size()) : std::string();
    };
    if (who == "me") return Mine() ? Mine()->gameObject() : nullptr;
    if (const std::string id = after("player:"); !id.empty()) {
        CharacterSystem* c = CharacterOf(id);
        return c ? c->gameObject() : nullptr;
    }
    if (const std::string view = after("view:"); !view.empty()) {
        NetworkView* v =
            Network::FindView(NetworkViewID(static_cast<uint32_t>(std::strtoul(view.c_str(), nullptr, 10))));
        return v ? v->gameObject() : nullptr;
    }
    // The name search below leaves templates out through Live, so this form is the way to name
    // one.
    if (const std::string name = after("template:"); !name.empty()) return Templates::Find(name);
    // When several live objects share the name, the first in scene order is taken.
    for (const auto& o : Scene::Objects())
        if (Live(o.get()) && o->name == who) return o.get();
    return nullptr;
}

bool RunCombatCommand(const std::vector<std::string>& w, std::string& answer) {
    // `w` must hold at least one word.
    const std::string& cmd = w[0];
    const size_t n = w.size();
    // The counts include w[1], which no handler reads: "hit" needs itself, w[1], the kind, the
    // target and the damage. A known command with too few words returns false like an unknown one
    // and leaves `answer` untouched.
    if (cmd == "hit" && n >= 5)
        answer = Hit(w);
    else if (cmd == "hurt" && n >= 4)
        answer = Hurt(w);
    else if (cmd == "stride" && n >= 5)
        answer = StartStride(w);
    else if (cmd == "throw" && n >= 8)
        answer = Throw(w);
    else if ((cmd == "eat" || cmd == "drink") && n >= 3)
        answer = Need(w);
    else if (cmd == "flash" && n >= 2)
        answer = Flash();
    else if (cmd == "setfield" && n >= 6)
        answer = SetField(w);
    else if (cmd == "timescale" && n >= 3)
        Time::timeScale = Num(w[2]), answer = "ok";
    else
        return false;
    return true;
}

bool CombatDump(const std::vector<std::string>& w, json& out) {
    const std::string what = w.size() > 2 ? w[2] : "";
    if (what == "characters")
        out = Characters();
    else if (what == "damageables")
        out = Damageables();
    else if (what == "bodies")
        out = Bodies();
    else if (what == "explosions")
        out = Explosions();
    else if (what == "grenades")
        out = Grenades();
    else if (what == "bones" && w.size() > 3) {
        GameObject* target = Target(w[3]);
        // An unknown target gives JSON null and still returns true, which keeps it apart from a
        // dump name that does not exist.
        out = target ? Bones(*target) : json();
    } else {
        return false;
    }
    return true;
}

void StepCombat() {
    if (stride.active) {
        CharacterSystem* me = Mine();
        const bool walking = me && Time::WallClock() < stride.until;
        // The first frame past the end sends one zero move, so the character is told to stop
        // before the stride goes inactive.
        if (me) me->MoveTo(walking ? stride.dir : glm::vec3(0.f));
        // Losing the character ends the stride as well; it does not resume with the next one.
        stride.active = walking;
    }
    NoteBlasts();
    NoteBodies();
}

void InstallMessageProbes() {
    Types::Register<MessageProbe>();
    // Names without a template are skipped. The probe goes on the template itself, so this has to
    // run before the characters to be heard are made from it.
    for (const char* name : {"player_policeman", "player_farmer", "player_salaryman", "player_nunew", "player_doctor"})
        if (GameObject* preset = Templates::Find(name)) preset->AddComponent<MessageProbe>();
}

}  // namespace peer
}  // namespace dravik
