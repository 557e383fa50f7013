// meshing/mesh_buffer.h
//
// A growable array of plain values for the mesh builder's lists. Clear keeps
// the storage, so after the first few rebuilds the builder appends without
// touching the heap; Append hands out room for a whole face at once, so the
// hot loop writes through a pointer instead of one push per value.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

namespace dravik {

template <typename T>
class MeshBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "the builder's lists hold plain values");

public:
    MeshBuffer() = default;
    MeshBuffer(const MeshBuffer& other) { *this = other; }
    MeshBuffer& operator=(const MeshBuffer& other) {
        if (this != &other) {
            count = 0;
            std::memcpy(Append(other.count), other.items.get(), other.count * sizeof(T));
        }
        return *this;
    }
    MeshBuffer(MeshBuffer&&) noexcept = default;
    MeshBuffer& operator=(MeshBuffer&&) noexcept = default;

    // Room for n more values; the caller writes all of them.
    T* Append(size_t n) {
        if (count + n > capacity) Grow(count + n);
        T* out = items.get() + count;
        count += n;
        return out;
    }
    void Add(const T& value) { *Append(1) = value; }
    // Room for n more values without counting them yet: a loop that writes
    // many small runs keeps its own end pointer from here and hands it back
    // through SetEnd, which takes any point up to the room made.
    T* Room(size_t n) {
        Reserve(count + n);
        return items.get() + count;
    }
    void SetEnd(const T* end) { count = static_cast<size_t>(end - items.get()); }
    void Clear() { count = 0; }
    void Reserve(size_t n) {
        if (n > capacity) Grow(n);
    }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    size_t Capacity() const { return capacity; }
    const T* data() const { return items.get(); }
    T* data() { return items.get(); }
    const T& operator[](size_t i) const { return items[i]; }
    std::span<const T> view() const { return {items.get(), count}; }
    const T* begin() const { return items.get(); }
    const T* end() const { return items.get() + count; }

private:
    void Grow(size_t need) {
        size_t next = capacity < 64 ? 64 : capacity * 2;
        while (next < need) next *= 2;
        std::unique_ptr<T[]> bigger(new T[next]);
        if (count) std::memcpy(bigger.get(), items.get(), count * sizeof(T));
        items = std::move(bigger);
        capacity = next;
    }

    std::unique_ptr<T[]> items;
    size_t count = 0;
    size_t capacity = 0;
};

}  // namespace dravik
