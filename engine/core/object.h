// engine/core/object.h
//
// The base of everything a scene holds, and Ref<T>, the only way one object
// refers to another: a Ref turns false once its target is destroyed, so a
// missing object is always a checked condition, never a dangling pointer.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace dravik {

class Object;

// Shared between an object and every Ref to it. The object clears `target`
// when it goes; the last holder frees the lifeline. One thread, plain counts.
struct Lifeline {
    Object* target = nullptr;
    uint32_t holders = 1;
    void Hold() { ++holders; }
    void Release();  // out of line: frees the lifeline with the last holder
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique for the life of the process; never reused.
    uint64_t GetInstanceID() const { return instanceId; }
    Lifeline* GetLifeline() const { return lifeline; }

    // True from the moment Destroy is asked until the object is gone.
    bool IsDestroyPending() const { return destroyPending; }

protected:
    friend class Scene;
    bool destroyPending = false;

private:
    Lifeline* lifeline;
    uint64_t instanceId;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    Ref(const Ref& other) : life(other.life) {
        if (life) life->Hold();
    }
    Ref(Ref&& other) noexcept : life(std::exchange(other.life, nullptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    Ref(const Ref<U>& other) {
        Reset(other.get());
    }
    ~Ref() {
        if (life) life->Release();
    }

    Ref& operator=(const Ref& other) {
        if (this != &other) {
            if (other.life) other.life->Hold();
            if (life) life->Release();
            life = other.life;
        }
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            if (life) life->Release();
            life = std::exchange(other.life, nullptr);
        }
        return *this;
    }
    Ref& operator=(T* target) {
        Reset(target);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        Reset(nullptr);
        return *this;
    }

    T* get() const { return life && life->target ? static_cast<T*>(life->target) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Equal when both name the same live object, or both name nothing.
    template <typename U>
    bool operator==(const Ref<U>& other) const {
        return static_cast<const void*>(get()) == static_cast<const void*>(other.get());
    }
    bool operator==(const T* other) const { return get() == other; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    void Reset(T* target) {
        Lifeline* next = target ? static_cast<const Object*>(target)->GetLifeline() : nullptr;
        if (next) next->Hold();
        if (life) life->Release();
        life = next;
    }

    Lifeline* life = nullptr;
};

}  // namespace dravik
