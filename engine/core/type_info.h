// engine/core/type_info.h
//
// Run-time description of a component class: its name (as scene files write
// it), how to make one, its reflected fields and its method table. Types are
// registered by name so scene files can name them.
#pragma once

#include "engine/core/component.h"
#include "engine/core/methods.h"
#include "engine/core/reflection.h"

#include <map>
#include <string>
#include <type_traits>

namespace dravik {

class TypeInfo {
public:
    std::string name;
    const TypeInfo* base = nullptr;
    Component* (*create)() = nullptr;
    FieldList<Component> fields;  // base fields first
    const MethodTable* methods = nullptr;
    uint8_t frameHooks = 0;  // FrameHook bits: which per-frame hooks the class has

    bool IsA(const TypeInfo& other) const {
        for (const TypeInfo* t = this; t; t = t->base)
            if (t == &other) return true;
        return false;
    }
    const FieldBase<Component>* FindField(std::string_view fieldName) const;

    template <typename T>
    static void CollectFields(FieldList<Component>& list) {
        using Base = typename T::Super;
        if constexpr (!std::is_same_v<Base, Component> && !std::is_same_v<Base, void>) CollectFields<Base>(list);
        // Only the class's own Reflect: an inherited one was run for its base.
        if constexpr (std::is_invocable_v<decltype(&T::Reflect), Reflector<T>&>) {
            Reflector<T> r(list);
            T::Reflect(r);
        }
    }
};

// The name → type registry scene files use.
class Types {
public:
    static void Add(const TypeInfo& type);
    static const TypeInfo* Find(std::string_view name);
    template <typename T>
    static void Register() {
        Add(T::StaticType());
    }
    static std::vector<std::string> Names();
};

namespace detail {
template <typename T>
const TypeInfo* BaseTypeOf() {
    using Base = typename T::Super;
    if constexpr (std::is_same_v<Base, Component> || std::is_same_v<Base, void>)
        return nullptr;
    else
        return &Base::StaticType();
}

template <typename T>
const MethodTable* BaseMethodsOf() {
    const TypeInfo* base = BaseTypeOf<T>();
    return base ? base->methods : nullptr;
}

template <typename T>
TypeInfo MakeTypeInfo(const char* name, const MethodTable* methods) {
    TypeInfo info;
    info.name = name;
    info.base = BaseTypeOf<T>();
    if constexpr (!std::is_abstract_v<T>) info.create = []() -> Component* { return new T(); };
    TypeInfo::CollectFields<T>(info.fields);
    info.methods = methods;
    info.frameHooks = T::FrameHooks();
    return info;
}
}  // namespace detail

}  // namespace dravik

// In the class's .cpp, once: a class without messages or remote calls.
#define DRAVIK_TYPE(Class)                                                                  \
    const ::dravik::TypeInfo& Class::StaticType() {                                         \
        static const ::dravik::MethodTable methods(#Class, ::dravik::detail::BaseMethodsOf<Class>(), {}); \
        static const ::dravik::TypeInfo info = ::dravik::detail::MakeTypeInfo<Class>(#Class, &methods); \
        return info;                                                                        \
    }

// In the class's .cpp, once: a class with a method table, e.g.
//   DRAVIK_METHODS(Chunk, Msg(&Chunk::OnHit), Rpc(&Chunk::ReceiveData, Sender::Server));
#define DRAVIK_METHODS(Class, ...)                                                          \
    const ::dravik::TypeInfo& Class::StaticType() {                                         \
        static const ::dravik::MethodTable methods(#Class, ::dravik::detail::BaseMethodsOf<Class>(), \
                                                   {__VA_ARGS__});                          \
        static const ::dravik::TypeInfo info = ::dravik::detail::MakeTypeInfo<Class>(#Class, &methods); \
        return info;                                                                        \
    }
