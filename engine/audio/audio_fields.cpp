/*
 * Reads a clip field from JSON: null clears it, text loads that sound, and any other type fails
 * with `out` untouched.
 */
#include "engine/audio/audio_fields.h"

namespace dravik {

bool FieldTraits<AudioClipPtr>::Read(const Json& j, AudioClipPtr& out, LoadContext&, std::string& error) {
    if (j.is_null()) return out = nullptr, true;
    if (!j.is_string()) return error = "expected a sound name, got " + detail::TypeNameOf(j), false;
    out = LoadContentClip(j.get<std::string>());
    return true;
}

}  // namespace dravik
