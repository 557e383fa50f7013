/*
 * Loads the fonts and then installs the layers of a frame one after another, passing the caller's
 * choice about the sound card on to the mixer.
 */
#include "apps/shared/game_layers.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_mixer.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/input/touch_input.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"

namespace dravik {

bool InstallGameLayers(bool audioDevice, std::string& error) {
    // The only step that reports failure comes first, so false means no layer was installed.
    if (!Font::LoadDefaults(error)) return false;
    Input::Install();
    ScriptedInput::Install();
    TouchInput::Install();
    RenderSystem::Install();
    CanvasRenderer::Install();
    EventSystem::Install();
    GUI::Install();
    AudioMixer::Install(audioDevice);
    AnimationSystem::Install();
    return true;
}

}  // namespace dravik
