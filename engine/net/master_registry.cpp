/*
 * Keeps one entry per connection and lists entries by game type. Register either refreshes the
 * connection's entry or adds one under the caps, and Expire drops entries whose last refresh is
 * too old. List returns pointers into the table, so use them before the next Register, Remove or
 * Expire.
 */
#include "engine/net/master_registry.h"

#include <algorithm>

namespace dravik {

bool MasterRegistry::Register(uint64_t connection, std::string_view sourceAddress, HostData host, double now) {
    // The address the master saw comes first; reported ones follow, without repeats.
    std::vector<std::string> addresses{std::string(sourceAddress)};
    for (auto& a : host.ip)
        if (std::find(addresses.begin(), addresses.end(), a) == addresses.end() && !a.empty()) addresses.push_back(a);
    // Source A with reported B, A, C, D, E ends as A, B, C, D.
    if (addresses.size() > mastercaps::kAddresses) addresses.resize(mastercaps::kAddresses);
    host.ip = std::move(addresses);
    // A refresh is handled before the caps, so a full table still keeps its present hosts alive.
    for (auto& e : entries)
        if (e.connection == connection) {
            e.host = std::move(host);
            e.refreshed = now;
            return true;
        }
    const auto fromSource = std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.source == sourceAddress; });
    if (entries.size() >= settings.maxHosts || static_cast<size_t>(fromSource) >= settings.perAddress) return false;
    entries.push_back({connection, std::string(sourceAddress), now, std::move(host)});
    return true;
}

void MasterRegistry::Remove(uint64_t connection) {
    std::erase_if(entries, [&](const Entry& e) { return e.connection == connection; });
}

void MasterRegistry::Expire(double now) {
    std::erase_if(entries, [&](const Entry& e) { return now - e.refreshed > settings.expirySeconds; });
}

std::vector<const HostData*> MasterRegistry::List(std::string_view gameType) const {
    std::vector<const HostData*> out;
    for (const auto& e : entries)
        if (e.host.gameType == gameType) out.push_back(&e.host);
    return out;
}

}  // namespace dravik
