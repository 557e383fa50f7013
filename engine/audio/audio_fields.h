// engine/audio/audio_fields.h
//
// How scene files name sound clips in component fields: a clip is the name
// of content/sounds/<name>.wav, or null for none. Any component may hold
// clips (one or a list) by including this.
#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/core/fields.h"

namespace dravik {

template <>
struct FieldTraits<AudioClipPtr> {
    static bool Read(const Json& j, AudioClipPtr& out, LoadContext&, std::string& error);
    static Json Write(const AudioClipPtr& v) { return v ? Json(v->name) : Json(nullptr); }
    static void Remap(AudioClipPtr&, const RemapTable&) {}
};

}  // namespace dravik
