// engine/core/fields.h
//
// How field types read from and write to scene JSON, and how references are
// remapped when a tree is cloned. Included by the .cpp that defines a
// class's Reflect. Add a FieldTraits specialisation for a new field type.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/reflection.h"
#include "engine/core/templates.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace dravik {

namespace detail {
// out must have room for count floats.
bool ReadFloats(const Json& j, float* out, int count, std::string& error);
// In the string and three-number forms out changes only on success; the four-number form reads
// straight into it.
bool ReadColor(const Json& j, glm::vec4& out, std::string& error);  // [r,g,b,a], [r,g,b] or "#rrggbb[aa]"
std::string TypeNameOf(const Json& j);
// Resolves {"ref": id} / "id" / {"template": name} to an object: an error text or "".
std::string ResolveObject(const Json& j, const LoadContext& ctx, GameObject*& out);
}  // namespace detail

// Strict on purpose of type: 0, 1 and "true" are all refused.
template <>
struct FieldTraits<bool> {
    static bool Read(const Json& j, bool& out, LoadContext&, std::string& error) {
        if (!j.is_boolean()) return error = "expected true or false, got " + detail::TypeNameOf(j), false;
        out = j.get<bool>();
        return true;
    }
    static Json Write(const bool& v) { return v; }
    static void Remap(bool&, const RemapTable&) {}
};

// Whole numbers of each width and sign, checked against the range of T before the cast, so a value
// that does not fit is an error and is never wrapped.
template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool Read(const Json& j, T& out, LoadContext&, std::string& error) {
        // The JSON kind decides, not the value: 3.0 is parsed as a float and is refused.
        if (!j.is_number_integer())
            return error = "expected a whole number, got " + detail::TypeNameOf(j), false;
        // The parser stores non-negative integers as unsigned, so this is the usual branch, and it
        // lets values above the int64 maximum reach a uint64_t field. For a uint8_t field, 300 is
        // compared with 255 and refused.
        if (j.is_number_unsigned()) {
            const auto v = j.get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                return error = "number " + std::to_string(v) + " out of range", false;
            out = static_cast<T>(v);
            return true;
        }
        const auto v = j.get<int64_t>();
        // The v > 0 test keeps a negative value out of the unsigned comparison, where -1 would
        // turn into a huge number and fail even for a signed field. For an unsigned T the minimum
        // is 0, so -1 is already refused by the first half.
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
            return error = "number " + std::to_string(v) + " out of range", false;
        out = static_cast<T>(v);
        return true;
    }
    static Json Write(const T& v) { return v; }
    static void Remap(T&, const RemapTable&) {}
};

// Integers are accepted as well, so a scene may say 3 instead of 3.0.
template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Read(const Json& j, T& out, LoadContext&, std::string& error) {
        if (!j.is_number()) return error = "expected a number, got " + detail::TypeNameOf(j), false;
        const double v = j.get<double>();
        if (!std::isfinite(v)) return error = "expected a finite number", false;
        out = static_cast<T>(v);
        return true;
    }
    static Json Write(const T& v) { return v; }
    static void Remap(T&, const RemapTable&) {}
};

// Numbers are not turned into text: 12 without quotes is an error.
template <>
struct FieldTraits<std::string> {
    static bool Read(const Json& j, std::string& out, LoadContext&, std::string& error) {
        if (!j.is_string()) return error = "expected text, got " + detail::TypeNameOf(j), false;
        out = j.get<std::string>();
        return true;
    }
    static Json Write(const std::string& v) { return v; }
    static void Remap(std::string&, const RemapTable&) {}
};

// Shared body for the float vectors. N must equal the number of components of V, since both the
// read and the write run over exactly N elements.
template <int N>
struct FloatVectorTraits {
    template <typename V>
    static bool Read(const Json& j, V& out, LoadContext&, std::string& error) {
        // The vector's floats lie next to each other, so the address of the first one serves as an
        // array of N.
        return detail::ReadFloats(j, &out[0], N, error);
    }
    template <typename V>
    static Json Write(const V& v) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
    template <typename V>
    static void Remap(V&, const RemapTable&) {}
};
template <>
struct FieldTraits<glm::vec2> : FloatVectorTraits<2> {};
template <>
struct FieldTraits<glm::vec3> : FloatVectorTraits<3> {};

// Colours: [r, g, b, a] in 0-1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldTraits<glm::vec4> {
    static bool Read(const Json& j, glm::vec4& out, LoadContext&, std::string& error) {
        return detail::ReadColor(j, out, error);
    }
    // Four numbers come out even when the colour was read from a "#rrggbb" string.
    static Json Write(const glm::vec4& v) { return Json::array({v.x, v.y, v.z, v.w}); }
    static void Remap(glm::vec4&, const RemapTable&) {}
};

// Rotations: Euler degrees [x, y, z], or a quaternion {"x":..,"y":..,"z":..,"w":..}.
template <>
struct FieldTraits<glm::quat> {
    static bool Read(const Json& j, glm::quat& out, LoadContext&, std::string& error);
    static Json Write(const glm::quat& v);
    static void Remap(glm::quat&, const RemapTable&) {}
};

// Enums are read by name when EnumNames lists them, or by number. A name's position in kNames is
// its value: the third name gives 2. The list must therefore follow the enumerators from 0 without
// gaps.
template <typename E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Read(const Json& j, E& out, LoadContext&, std::string& error) {
        // For an enum without a name table this block is not compiled, and a string falls through
        // to the error for non-integers below.
        if constexpr (EnumNames<E>::kDefined) {
            if (j.is_string()) {
                const std::string s = j.get<std::string>();
                for (int i = 0; i < EnumNames<E>::kCount; ++i)
                    if (s == EnumNames<E>::kNames[i]) return out = static_cast<E>(i), true;
                // Lists the accepted names in the error, so a typing mistake can be corrected from
                // the message alone.
                std::string names;
                for (int i = 0; i < EnumNames<E>::kCount; ++i) names += (i ? ", " : "") + std::string(EnumNames<E>::kNames[i]);
                return error = "unknown value '" + s + "' (one of " + names + ")", false;
            }
        }
        if (!j.is_number_integer()) return error = "expected a name or a number, got " + detail::TypeNameOf(j), false;
        out = static_cast<E>(j.get<int64_t>());
        return true;
    }
    static Json Write(const E& v) {
        if constexpr (EnumNames<E>::kDefined) {
            // A value outside the table is written as a number, which Read also accepts.
            const int i = static_cast<int>(v);
            if (i >= 0 && i < EnumNames<E>::kCount) return EnumNames<E>::kNames[i];
        }
        return static_cast<int64_t>(v);
    }
    static void Remap(E&, const RemapTable&) {}
};

// Reads, writes and remaps element by element through the traits of T, so lists can nest and can
// hold references or reflected structs.
template <typename T>
struct FieldTraits<std::vector<T>> {
    static bool Read(const Json& j, std::vector<T>& out, LoadContext& ctx, std::string& error) {
        if (!j.is_array()) return error = "expected a list, got " + detail::TypeNameOf(j), false;
        // Clearing first makes resize create fresh elements; otherwise old values would show
        // through where an element's JSON leaves something unset.
        out.clear();
        // The full size is set before any element is read. A Ref element may leave a deferred call
        // holding the address of its slot, and growing the vector step by step would move the
        // slots. For the same reason the vector must not be resized until those calls have run.
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            std::string inner;
            // Each level puts its own index in front, so a bad entry in a nested list reads like
            // "[2]: [0]: expected a number, got text".
            if (!FieldTraits<T>::Read(j[i], out[i], ctx, inner)) return error = "[" + std::to_string(i) + "]: " + inner, false;
        }
        return true;
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(FieldTraits<T>::Write(e));
        return a;
    }
    static void Remap(std::vector<T>& v, const RemapTable& t) {
        for (auto& e : v) FieldTraits<T>::Remap(e, t);
    }
};

// Keys are text in JSON; integral keys are written in decimal ("12": ...).
template <typename K, typename T>
struct FieldTraits<std::map<K, T>> {
    // Replaces the whole map. An entry that fails ends the read, with the entries before it
    // already stored.
    static bool Read(const Json& j, std::map<K, T>& out, LoadContext& ctx, std::string& error) {
        if (!j.is_object()) return error = "expected an object, got " + detail::TypeNameOf(j), false;
        out.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            K key{};
            if constexpr (std::is_integral_v<K>) {
                char* end = nullptr;
                const long long v = std::strtoll(it.key().c_str(), &end, 10);
                // strtoll stops at the first character it cannot use: for "12a" end points at 'a',
                // so the key is refused. The empty key needs its own test, because there end
                // already points at the terminator and the key would pass as 0.
                if (it.key().empty() || *end != '\0') return error = "key '" + it.key() + "' is not a whole number", false;
                key = static_cast<K>(v);
            } else {
                key = it.key();
            }
            std::string inner;
            // out[key] creates the entry and reads into it in place. Map nodes do not move when
            // more keys are inserted, so an address kept by a deferred Ref stays valid.
            if (!FieldTraits<T>::Read(it.value(), out[key], ctx, inner)) return error = "[" + it.key() + "]: " + inner, false;
        }
        return true;
    }
    static Json Write(const std::map<K, T>& v) {
        Json o = Json::object();
        for (const auto& [k, e] : v) {
            if constexpr (std::is_integral_v<K>)
                o[std::to_string(k)] = FieldTraits<T>::Write(e);
            else
                o[k] = FieldTraits<T>::Write(e);
        }
        return o;
    }
    // Only the values are remapped; the keys stay as they are.
    static void Remap(std::map<K, T>& v, const RemapTable& t) {
        for (auto& [k, e] : v) FieldTraits<T>::Remap(e, t);
    }
};

// References: null, {"ref": "id"} (an object of this file, "id" alone works
// too) or {"template": "name"}. A Ref to a component takes that object's
// first component of the type.
template <typename T>
struct FieldTraits<Ref<T>> {
    // Null and templates are settled at once, so a template must already be registered when the
    // field is read. An id is only queued here: true then means "accepted so far", and a missing
    // object or component is reported by the deferred call.
    static bool Read(const Json& j, Ref<T>& out, LoadContext& ctx, std::string& error) {
        if (j.is_null()) return out = nullptr, true;
        if (j.is_object() && j.contains("template")) {
            GameObject* go = nullptr;
            if (std::string e = detail::ResolveObject(j, ctx, go); !e.empty()) return error = e, false;
            return Assign(go, out, error);
        }
        // Objects later in the file may not exist yet: resolve after the file is read.
        const std::string where = ctx.location;
        // The deferred call writes through this address, so the field must stay alive and in place
        // until it has run. The JSON and the location text are copied instead, as both may be gone
        // or changed by then.
        Ref<T>* target = &out;
        Json copy = j;
        // Kept as a pointer, so the lookup sees the ids added after this field was read. The
        // context has to outlive its deferred calls.
        LoadContext* context = &ctx;
        ctx.Defer([target, copy, context, where]() -> std::string {
            GameObject* go = nullptr;
            if (std::string e = detail::ResolveObject(copy, *context, go); !e.empty()) return where + ": " + e;
            std::string e;
            if (!Assign(go, *target, e)) return where + ": " + e;
            return "";
        });
        return true;
    }
    // Picks what the reference holds from the found object: the object itself, its transform, or a
    // component. go must not be null; both callers get here only after ResolveObject reported no
    // error.
    static bool Assign(GameObject* go, Ref<T>& out, std::string& error) {
        if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
            out = go;
        } else if constexpr (std::is_same_v<T, Transform>) {
            out = go->transform();
        } else {
            T* c = go->GetComponent<T>();
            // Without such a component out keeps its old value and the error names the object.
            if (!c) return error = "'" + go->name + "' has no " + T::StaticType().name, false;
            out = c;
        }
        return true;
    }
    // Meant for people to read, not for loading back: Read knows "ref" and "template", not
    // "object". An empty reference gives null.
    static Json Write(const Ref<T>& v) {
        if (!v) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>)
            return Json{{"object", v->name}};
        else if constexpr (std::is_same_v<T, Object>)
            return Json{{"object", v->GetInstanceID()}};
        else
            return Json{{"object", v->name()}};
    }
    // Points a reference at the copy of its target. A target that is not in the table, such as an
    // object outside the cloned tree, keeps the reference it had.
    static void Remap(Ref<T>& v, const RemapTable& t) {
        if (!v) return;
        // The table is keyed by Object address, so the pointer is converted to that base first.
        auto it = t.find(static_cast<const Object*>(v.get()));
        // The cast is unchecked: the table must pair each object with a copy of the same type.
        if (it != t.end()) v = static_cast<T*>(it->second);
    }
};

// Plain structs with a static Reflect(Reflector<S, S>&) read as JSON objects.
template <typename S>
concept ReflectedStruct = requires(Reflector<S, S>& r) { S::Reflect(r); } && !std::is_base_of_v<Component, S>;

// Lets a plain struct be a field, also inside a list or a map. Components are excluded by the
// concept, even though they may have a Reflect too.
template <ReflectedStruct S>
struct FieldTraits<S> {
    // The list is built once for each struct type, on first use, and then shared by reading,
    // writing and remapping. The reference stays valid for the rest of the run.
    static const FieldList<S>& Fields() {
        static const FieldList<S> list = [] {
            FieldList<S> l;
            Reflector<S, S> r(l);
            S::Reflect(r);
            return l;
        }();
        return list;
    }
    static bool Read(const Json& j, S& out, LoadContext& ctx, std::string& error) {
        return ReadFields(Fields(), out, j, ctx, "", error);
    }
    static Json Write(const S& v) {
        Json o = Json::object();
        for (const auto& f : Fields()) o[f->name] = f->Write(v);
        return o;
    }
    // Passes the table on to each field, so references deep inside nested structs are remapped
    // too.
    static void Remap(S& v, const RemapTable& t) {
        for (const auto& f : Fields()) f->Remap(v, t);
    }
};

}  // namespace dravik
