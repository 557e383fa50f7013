// engine/audio/audio_types.h
//
// Registers the audio components by name, for scene files.
#pragma once

namespace dravik {
void RegisterAudioTypes();
}
