/*
 * Turns JSON values into floats, colours, rotations and object references, and words the errors.
 * The bool readers fill the error text and return false; ResolveObject returns the text itself,
 * with an empty one for success. ReadFloats does the list checking for both colours and Euler
 * angles.
 */
#include "engine/core/fields.h"

#include "engine/core/transform.h"

#include <cstdlib>

namespace dravik {

namespace detail {

// Wording for error messages; the default case takes the signed and unsigned integers.
std::string TypeNameOf(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "true/false";
        case Json::value_t::string: return "text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_float: return "a number with decimals";
        default: return "a number";
    }
}

// The length must match exactly. Elements are stored as they pass, so after a failure at [2] the
// first two are already overwritten.
bool ReadFloats(const Json& j, float* out, int count, std::string& error) {
    if (!j.is_array() || j.size() != static_cast<size_t>(count))
        return error = "expected a list of " + std::to_string(count) + " numbers, got " + TypeNameOf(j), false;
    for (int i = 0; i < count; ++i) {
        const Json& v = j[static_cast<size_t>(i)];
        // The comma expression stores the text and then yields false.
        if (!v.is_number()) return error = "[" + std::to_string(i) + "]: expected a number, got " + TypeNameOf(v), false;
        const double d = v.get<double>();
        if (!std::isfinite(d)) return error = "[" + std::to_string(i) + "]: expected a finite number", false;
        out[i] = static_cast<float>(d);
    }
    return true;
}

// "#ff8000" gives 255/255 = 1, 128/255 = about 0.502, 0, and alpha 1 because the string has no
// fourth pair.
bool ReadColor(const Json& j, glm::vec4& out, std::string& error) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // This check must come before the conversion: strtol would quietly stop at a character
        // that is not a hex digit.
        const bool shape = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                           s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!shape) return error = "expected a colour \"#rrggbb\" or \"#rrggbbaa\", got '" + s + "'", false;
        auto channel = [&](size_t at) { return static_cast<float>(std::strtol(s.substr(at, 2).c_str(), nullptr, 16)) / 255.f; };
        out = {channel(1), channel(3), channel(5), s.size() == 9 ? channel(7) : 1.f};
        return true;
    }
    // Three numbers mean an opaque colour. Lists of other lengths go on to the four-number read,
    // which reports a wrong count.
    if (j.is_array() && j.size() == 3) {
        float rgb[3];
        if (!ReadFloats(j, rgb, 3, error)) return false;
        out = {rgb[0], rgb[1], rgb[2], 1.f};
        return true;
    }
    return ReadFloats(j, &out[0], 4, error);
}

// On failure out is null and the returned text is not empty.
std::string ResolveObject(const Json& j, const LoadContext& ctx, GameObject*& out) {
    out = nullptr;
    if (j.is_object() && j.contains("template")) {
        if (!j["template"].is_string()) return "expected a template name";
        const std::string name = j["template"].get<std::string>();
        out = Templates::Find(name);
        return out ? "" : "no template '" + name + "'";
    }
    std::string id;
    if (j.is_string()) {
        id = j.get<std::string>();
    } else if (j.is_object() && j.contains("ref") && (j["ref"].is_string() || j["ref"].is_number_integer())) {
        // Integer ids become decimal text, so {"ref": 7} finds the object stored under "7".
        id = j["ref"].is_string() ? j["ref"].get<std::string>() : std::to_string(j["ref"].get<int64_t>());
    } else {
        return "expected null, {\"ref\": id} or {\"template\": name}, got " + TypeNameOf(j);
    }
    auto it = ctx.objectsById.find(id);
    if (it == ctx.objectsById.end()) return "no object with id '" + id + "' in this file";
    out = it->second;
    return "";
}

}  // namespace detail

bool FieldTraits<glm::quat>::Read(const Json& j, glm::quat& out, LoadContext&, std::string& error) {
    if (j.is_object()) {
        float q[4];
        const char* keys[] = {"x", "y", "z", "w"};
        for (int i = 0; i < 4; ++i) {
            if (!j.contains(keys[i]) || !j[keys[i]].is_number()) return error = std::string("quaternion needs a number '") + keys[i] + "'", false;
            q[i] = j[keys[i]].get<float>();
            if (!std::isfinite(q[i])) return error = "expected finite numbers", false;
        }
        // The constructor takes w first, while q holds x, y, z, w.
        const glm::quat v(q[3], q[0], q[1], q[2]);
        // Normalizing divides by the length, so near-zero input is refused first. Any other length
        // is fine: w = 2 with x, y, z at 0 becomes w = 1.
        if (glm::length(v) < 1e-6f) return error = "a zero quaternion is no rotation", false;
        out = glm::normalize(v);
        return true;
    }
    float e[3];
    if (!detail::ReadFloats(j, e, 3, error)) return false;
    out = EulerToQuat({e[0], e[1], e[2]});
    return true;
}

// Writes the Euler list, one of the two forms Read takes.
Json FieldTraits<glm::quat>::Write(const glm::quat& v) {
    const glm::vec3 e = QuatToEuler(v);
    return Json::array({e.x, e.y, e.z});
}

}  // namespace dravik
