/*
 * Gives the core tests a shared journal, the bodies of the recording component and the tables that
 * expose fields and messages by name. Scene files, dumps and SendMessage depend on the names in
 * these tables, so a renamed entry breaks the tests that use it. RegisterProbeTypes has to run
 * before a scene file that mentions these components is loaded.
 */
#include "tests/core/probe_components.h"

#include "engine/core/core_types.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"

// The names pair with the values of Mood by position, so both lists must keep the same order.
DRAVIK_ENUM_NAMES(dravik::testing::Mood, "calm", "angry", "sleepy");

namespace dravik::testing {

std::vector<std::string>& Journal() {
    // Built on first use and returned by reference, so clearing it in a test empties the list that
    // the recorders write to.
    static std::vector<std::string> journal;
    return journal;
}

void Recorder::Start() {
    Note("Start");
    if (StartWaitingRoutines) {
        // A routine runs to its first wait at once; both wait before they write, so nothing
        // follows "Start" in the journal yet.
        StartRoutine(WaitNextFrame());
        StartRoutine(WaitEndOfFrame());
    }
}

Routine Recorder::WaitNextFrame() {
    for (;;) {
        co_await NextFrame{};
        Note("NextFrame");
    }
}

Routine Recorder::WaitEndOfFrame() {
    for (;;) {
        co_await EndOfFrame{};
        Note("EndOfFrame");
    }
}

void Recorder::Reflect(Reflector<Recorder>& r) {
    r.Field("Label", &Recorder::Label);
    r.Field("StartWaitingRoutines", &Recorder::StartWaitingRoutines);
}

DRAVIK_METHODS(Recorder, Msg(&Recorder::OnHit), Msg(&Recorder::Ping))

void Drop::Reflect(Reflector<Drop, Drop>& r) {
    r.Field("item", &Drop::item);
    r.Field("count", &Drop::count);
    r.Field("spawnAt", &Drop::spawnAt);
}

void Settings::Reflect(Reflector<Settings>& r) {
    // Registration order is visible: a test expects Count to be the first field.
    r.Field("Count", &Settings::Count);
    r.Field("Speed", &Settings::Speed);
    r.Field("Loud", &Settings::Loud);
    r.Field("Title", &Settings::Title);
    r.Field("Offset", &Settings::Offset);
    r.Field("Tint", &Settings::Tint);
    r.Field("State", &Settings::State);
    r.Field("Ids", &Settings::Ids);
    r.Field("Target", &Settings::Target);
    r.Field("Anchor", &Settings::Anchor);
    r.Field("Listener", &Settings::Listener);
    r.Field("Drops", &Settings::Drops);
}

DRAVIK_TYPE(Settings)

void LoudSettings::Reflect(Reflector<LoudSettings>& r) { r.Field("Volume", &LoudSettings::Volume); }

DRAVIK_METHODS(LoudSettings, Msg(&LoudSettings::Shout))

void RegisterProbeTypes() {
    RegisterCoreTypes();
    Types::Register<Recorder>();
    Types::Register<Settings>();
    Types::Register<LoudSettings>();
}

}  // namespace dravik::testing
