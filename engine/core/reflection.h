// engine/core/reflection.h
//
// Each component lists its settings fields once, in a static Reflect
// function; the same list drives scene loading, template cloning (references
// into the cloned tree are remapped) and the debug dump.
//
//   void Spawner::Reflect(Reflector<Spawner>& r) {
//       r.Field("Interval", &Spawner::Interval);   // seconds
//       r.Field("Target", &Spawner::Target);        // Ref<GameObject>
//   }
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravik {

class Component;
class GameObject;
class Transform;

// Maps originals to their copies while a tree is cloned: a flat open-address
// table, since every copy of a template fills one and looks it up per field.
class RemapTable {
public:
    using Entry = std::pair<const Object*, Object*>;
    void reserve(size_t count);
    Object*& operator[](const Object* key);
    const Entry* find(const Object* key) const;  // end() when absent
    const Entry* end() const { return nullptr; }
    size_t size() const { return count; }

private:
    size_t Slot(const Object* key) const;
    std::vector<Entry> slots;  // power-of-two size; a null key is a free slot
    size_t count = 0;
};

// What a field reader may need while a file loads: where it is (for error
// texts) and how to resolve references, which may point forward in the file.
class LoadContext {
public:
    std::string file;      // for error texts
    std::string location;  // "objects[2] 'Player' > Spawner.Target"

    // Resolves "ref" ids inside the file being loaded.
    std::unordered_map<std::string, GameObject*> objectsById;

    // Runs after every object of the file exists; returns an error text or "".
    void Defer(std::function<std::string()> fixup) { fixups.push_back(std::move(fixup)); }
    std::string RunFixups();

private:
    std::vector<std::function<std::string()>> fixups;
};

// How one field type reads from JSON, writes to JSON and remaps references.
// Specialise it for a new field type; the defaults cover numbers, text,
// vectors, colours, enums with names, lists, Ref<T> and reflected structs.
template <typename T, typename Enable = void>
struct FieldTraits;

// Names of an enum's values, in value order from 0. Fields of that enum are
// written and read by name ("solid"); a number is accepted too.
template <typename E>
struct EnumNames {
    static constexpr bool kDefined = false;
};

#define DRAVIK_ENUM_NAMES(Enum, ...)                                            \
    template <>                                                                 \
    struct dravik::EnumNames<Enum> {                                            \
        static constexpr bool kDefined = true;                                  \
        static constexpr const char* kNames[] = {__VA_ARGS__};                  \
        static constexpr int kCount = sizeof(kNames) / sizeof(kNames[0]);       \
    }

// A field of a host object (a component or a reflected struct).
template <typename Host>
struct FieldBase {
    std::string name;
    virtual ~FieldBase() = default;
    virtual bool Read(Host& host, const Json& value, LoadContext& ctx, std::string& error) const = 0;
    virtual Json Write(const Host& host) const = 0;
    virtual void Copy(Host& dst, const Host& src) const = 0;
    virtual void Remap(Host& host, const RemapTable& table) const = 0;
};

template <typename Host>
using FieldList = std::vector<std::unique_ptr<FieldBase<Host>>>;

template <typename Host, typename Class, typename M>
struct FieldImpl final : FieldBase<Host> {
    M Class::* member;
    static Class& As(Host& h) { return static_cast<Class&>(h); }
    static const Class& As(const Host& h) { return static_cast<const Class&>(h); }
    bool Read(Host& host, const Json& value, LoadContext& ctx, std::string& error) const override {
        return FieldTraits<M>::Read(value, As(host).*member, ctx, error);
    }
    Json Write(const Host& host) const override { return FieldTraits<M>::Write(As(host).*member); }
    void Copy(Host& dst, const Host& src) const override { As(dst).*member = As(src).*member; }
    void Remap(Host& host, const RemapTable& table) const override {
        FieldTraits<M>::Remap(As(host).*member, table);
    }
};

// Handed to a class's Reflect: a typed view on the field list being built.
template <typename Class, typename Host = Component>
class Reflector {
public:
    explicit Reflector(FieldList<Host>& list) : list(list) {}
    template <typename M>
    Reflector& Field(std::string_view name, M Class::* member) {
        auto field = std::make_unique<FieldImpl<Host, Class, M>>();
        field->name = std::string(name);
        field->member = member;
        list.push_back(std::move(field));
        return *this;
    }

private:
    FieldList<Host>& list;
};

// Reads a JSON object into a host through its field list. Unknown keys are
// errors (a typo in a scene should not pass silently); missing keys keep
// the constructor's default.
template <typename Host>
bool ReadFields(const FieldList<Host>& fields, Host& host, const Json& object, LoadContext& ctx,
                std::string_view typeName, std::string& error, std::initializer_list<std::string_view> skipKeys = {}) {
    if (!object.is_object()) {
        error = "expected an object";
        return false;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        bool skip = false;
        for (auto s : skipKeys) skip = skip || key == s;
        if (skip) continue;
        const FieldBase<Host>* field = nullptr;
        for (const auto& f : fields)
            if (f->name == key) field = f.get();
        if (!field) {
            error = std::string(typeName) + " has no field '" + key + "'";
            return false;
        }
        std::string fieldError;
        const std::string outer = ctx.location;
        ctx.location += std::string(outer.empty() ? "" : " > ") + std::string(typeName) + "." + key;
        if (!field->Read(host, it.value(), ctx, fieldError)) {
            error = std::string(typeName) + "." + key + ": " + fieldError;
            ctx.location = outer;
            return false;
        }
        ctx.location = outer;
    }
    return true;
}

}  // namespace dravik
