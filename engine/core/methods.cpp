/*
 * Looks up methods by name through a chain of class tables, and turns argument types into readable
 * names for signatures.
 */
#include "engine/core/methods.h"

#include "engine/core/format.h"

#include <glm/vec3.hpp>

namespace dravik {

namespace {
// Built on first use, so NameType also works from static initialisers in other source files.
std::vector<std::pair<const std::type_info*, std::string>>& TypeNames() {
    static std::vector<std::pair<const std::type_info*, std::string>> names;
    return names;
}
}  // namespace

void MethodEntry::NameType(const std::type_info& type, std::string name) {
    TypeNames().emplace_back(&type, std::move(name));
}

std::string MethodEntry::TypeName(const std::type_info& type) {
    // Registered names come before the built-in ones, and the first registered for a type wins.
    // Types are compared by value, not by pointer.
    for (const auto& [t, n] : TypeNames())
        if (*t == type) return n;
    if (type == typeid(int)) return "int";
    if (type == typeid(float)) return "float";
    if (type == typeid(bool)) return "bool";
    if (type == typeid(std::string)) return "string";
    if (type == typeid(double)) return "double";
    if (type == typeid(glm::vec3)) return "vector";
    // The fallback text depends on the compiler.
    return type.name();
}

std::string MethodEntry::Signature() const {
    std::string out = "(";
    for (size_t i = 0; i < params.size(); ++i) {
        if (i) out += ", ";
        out += TypeName(*params[i]);
    }
    return out + ")";
}

namespace detail {
std::string_view MethodNameFromExpression(std::string_view expression) {
    // "&Spawner::Fire" is cut after its last colon, giving "Fire"; without a colon the loops below
    // strip the leading '&' and spaces.
    const size_t colon = expression.rfind(':');
    std::string_view name = colon == std::string_view::npos ? expression : expression.substr(colon + 1);
    while (!name.empty() && (name.front() == '&' || name.front() == ' ')) name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}
}  // namespace detail

// The base pointer is kept but not owned, so the base table must outlive this one.
MethodTable::MethodTable(std::string_view className, const MethodTable* base,
                         std::initializer_list<std::shared_ptr<MethodEntry>> list)
    : className(className), base(base), entries(list) {}

const MethodEntry* MethodTable::Find(std::string_view name) const {
    // The nearest class wins; within one table, the earliest entry does.
    for (const MethodTable* t = this; t; t = t->base)
        for (const auto& e : t->entries)
            if (e->name == name) return e.get();
    return nullptr;
}

}  // namespace dravik
