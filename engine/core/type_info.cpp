#include "engine/core/type_info.h"

#include <map>

namespace dravik {

namespace {
std::map<std::string, const TypeInfo*, std::less<>>& Registry() {
    static std::map<std::string, const TypeInfo*, std::less<>> types;
    return types;
}
}  // namespace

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
