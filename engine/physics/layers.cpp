/*
 * Keeps the layer name table and edits the collision matrix. Name lookups go through Loaded(),
 * which fills one static table on the first request and again after ReloadNames() clears its flag.
 * The matrix does not depend on the names or their file. Layer numbers are range-checked before
 * they index either one.
 */
#include "engine/physics/layers.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/json.h"
#include "engine/core/log.h"

#include <array>

namespace dravik {

namespace {

struct NameTable {
    std::array<std::string, Layers::kCount> names;
    bool loaded = false;
};

NameTable& Table() {
    static NameTable table;
    return table;
}

void Load(NameTable& t) {
    // Set before the file is read, so a missing or bad file warns once instead of on each lookup.
    t.loaded = true;
    t.names = {};
    t.names[0] = "Default";
    const std::string path = Application::contentPath() + "/layers.json";
    const auto text = File::ReadAll(path);
    if (!text) {
        Log::Warning("Physics: no layer names at '{}'; only layer 0 is named", path);
        return;
    }
    const Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.contains("layers") || !doc["layers"].is_object()) {
        Log::Warning("Physics: '{}' is not a layer table; only layer 0 is named", path);
        return;
    }
    for (const auto& [key, value] : doc["layers"].items()) {
        char* end = nullptr;
        const long index = std::strtol(key.c_str(), &end, 10);
        // The whole key must be a number from 0 to 31: "7" passes, while "3x", "" and "32" are
        // skipped.
        if (end == key.c_str() || *end != '\0' || index < 0 || index >= Layers::kCount || !value.is_string()) {
            Log::Warning("Physics: '{}': skipped layer entry '{}'", path, key);
            continue;
        }
        t.names[static_cast<size_t>(index)] = value.get<std::string>();
    }
}

NameTable& Loaded() {
    NameTable& t = Table();
    if (!t.loaded) Load(t);
    return t;
}

}  // namespace

const std::string& Layers::LayerToName(int layer) {
    static const std::string none;
    if (layer < 0 || layer >= kCount) return none;
    return Loaded().names[static_cast<size_t>(layer)];
}

int Layers::NameToLayer(const std::string& name) {
    if (name.empty()) return -1;
    const NameTable& t = Loaded();
    for (int i = 0; i < kCount; ++i)
        if (t.names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

void Layers::ReloadNames() { Table().loaded = false; }

void Layers::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kCount || b < 0 || b >= kCount) {
        Log::Warning("Physics: IgnoreLayerCollision({}, {}) names a layer outside 0-31; ignored", a, b);
        return;
    }
    if (ignore) {
        // Collide() reads only the first layer's row, so both rows change together: ignoring 3 and
        // 5 clears bit 5 in row 3 and bit 3 in row 5.
        matrix[a] &= ~(1u << b);
        matrix[b] &= ~(1u << a);
    } else {
        matrix[a] |= 1u << b;
        matrix[b] |= 1u << a;
    }
}

bool Layers::GetIgnoreLayerCollision(int a, int b) {
    // Checked here because Collide() clamps: layer 40 would otherwise answer for layer 31.
    if (a < 0 || a >= kCount || b < 0 || b >= kCount) return false;
    return !Collide(a, b);
}

void Layers::ResetCollisionMatrix() {
    for (auto& row : matrix) row = ~0u;
}

}  // namespace dravik
