// tests/core/probe_components.h
//
// Small components the core tests build scenes from: one that writes every
// hook it receives into a shared journal, and one with fields of each kind.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace dravik::testing {

std::vector<std::string>& Journal();

// Writes "<name>.<Hook>" to the journal for each hook it gets.
class Recorder : public Component {
    DRAVIK_COMPONENT(Recorder, Component)
public:
    std::string Label = "rec";
    bool StartWaitingRoutines = false;  // Start begins one routine of each wait kind

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override;
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnLevelWasLoaded(int level) override { Note("OnLevelWasLoaded"); }

    // Messages.
    void OnHit(const int& amount) { Note("OnHit " + std::to_string(amount)); }
    void Ping() { Note("Ping"); }

    Routine WaitNextFrame();
    Routine WaitEndOfFrame();

    static void Reflect(Reflector<Recorder>& r);

private:
    void Note(const std::string& what) { Journal().push_back(Label + "." + what); }
};

// A field of every supported kind, including references.
enum class Mood { calm, angry, sleepy };

struct Drop {
    std::string item;
    int count = 0;
    Ref<GameObject> spawnAt;
    static void Reflect(Reflector<Drop, Drop>& r);
};

class Settings : public Component {
    DRAVIK_COMPONENT(Settings, Component)
public:
    int Count = 1;
    float Speed = 2.5f;  // metres per second
    bool Loud = false;
    std::string Title = "none";
    glm::vec3 Offset{0.f};
    glm::vec4 Tint{1.f};
    Mood State = Mood::calm;
    std::vector<int> Ids;
    Ref<GameObject> Target;
    Ref<Transform> Anchor;
    Ref<Recorder> Listener;
    std::vector<Drop> Drops;

    static void Reflect(Reflector<Settings>& r);
};

// Derived component: base fields and messages carry over.
class LoudSettings : public Settings {
    DRAVIK_COMPONENT(LoudSettings, Settings)
public:
    int Volume = 11;
    void Shout() { ++shouts; }
    int shouts = 0;
    static void Reflect(Reflector<LoudSettings>& r);
};

void RegisterProbeTypes();

}  // namespace dravik::testing
