/*
 * Backs two lookups: a pointer-to-pointer hash table with linear probing, and a registry of type
 * descriptions sorted by name. The table grows through operator[], which calls reserve, which in
 * turn reinserts through operator[]; at least half of the slots stay empty, and the probe loops
 * rely on that to stop. The registry keeps only the address of each TypeInfo, so a registered one
 * must stay alive.
 */
#include "engine/core/type_info.h"

#include <map>

namespace dravik {

namespace {
std::map<std::string, const TypeInfo*, std::less<>>& Registry() {
    static std::map<std::string, const TypeInfo*, std::less<>> types;
    return types;
}
}  // namespace

size_t RemapTable::Slot(const Object* key) const {
    // The shift drops low address bits that alignment tends to leave equal; the mask below works
    // as a modulo because the slot count is a power of two.
    const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots.size() - 1);
}

void RemapTable::reserve(size_t wanted) {
    size_t size = 16;
    while (size < wanted * 2) size *= 2;
    if (size <= slots.size()) return;
    std::vector<Entry> old = std::move(slots);
    slots.assign(size, Entry{nullptr, nullptr});
    count = 0;
    // A slot depends on the table size, so each entry must be placed anew.
    for (const Entry& e : old)
        if (e.first) (*this)[e.first] = e.second;
}

Object*& RemapTable::operator[](const Object* key) {
    if ((count + 1) * 2 > slots.size()) reserve(count + 1);
    for (size_t i = Slot(key);; i = (i + 1) & (slots.size() - 1)) {
        if (slots[i].first == key) return slots[i].second;
        if (!slots[i].first) {
            slots[i] = {key, nullptr};
            ++count;
            return slots[i].second;
        }
    }
}

const RemapTable::Entry* RemapTable::find(const Object* key) const {
    if (slots.empty() || !key) return end();
    for (size_t i = Slot(key);; i = (i + 1) & (slots.size() - 1)) {
        if (slots[i].first == key) return &slots[i];
        if (!slots[i].first) return end();
    }
}

const FieldBase<Component>* TypeInfo::FindField(std::string_view fieldName) const {
    for (const auto& f : fields)
        if (f->name == fieldName) return f.get();
    return nullptr;
}

void Types::Add(const TypeInfo& type) { Registry()[type.name] = &type; }

const TypeInfo* Types::Find(std::string_view name) {
    auto& r = Registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : it->second;
}

std::vector<std::string> Types::Names() {
    std::vector<std::string> names;
    for (const auto& [n, t] : Registry()) names.push_back(n);
    return names;
}

}  // namespace dravik
