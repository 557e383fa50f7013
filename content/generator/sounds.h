// content/generator/sounds.h
//
// Every sound of the game, synthesised: noise bursts, tones and envelopes.
#pragma once

#include "engine/audio/audio_clip.h"

#include <vector>

namespace dravik::content {

std::vector<AudioClipPtr> AllSounds();

}  // namespace dravik::content
