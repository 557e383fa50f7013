// building/save_notice.h
//
// A short line at the top of the screen after the player saves the world
// ("World saved"), so a save the player asked for is seen to have happened.
// It counts on the unscaled clock: the palette that offers a save pauses the
// game. Made on demand in the scene, so it goes with the scene.
#pragma once

#include "engine/core/component.h"

#include <string>
#include <string_view>

namespace dravik {

class SaveNotice : public Component {
    DRAVIK_COMPONENT(SaveNotice, Component)
public:
    static constexpr float kSeconds = 2.f;  // unscaled
    static constexpr const char* kSaved = "World saved";
    static constexpr const char* kFailed = "World not saved";

    // Saves the world at once and says how it went; a world that does not
    // save at all (a client's copy of a shared world) gets no notice.
    static void SaveNowAndTell();
    // Shows `text` from now for kSeconds, in place of any earlier notice.
    static void Show(std::string_view text);
    // The notice on screen now, or "" when none.
    static std::string_view Showing();

    void OnDestroy() override;
    void OnGUI() override;

private:
    static inline Ref<SaveNotice> current;
    std::string text;
    float shownAt = 0.f;
};

}  // namespace dravik
