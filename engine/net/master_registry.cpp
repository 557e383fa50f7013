#include "engine/net/master_registry.h"

#include <algorithm>

namespace dravik {

bool MasterRegistry::Register(uint64_t connection, std::string_view sourceAddress, HostData host, double now) {
    // The address the master saw comes first; reported ones follow, without repeats.
    std::vector<std::string> addresses{std::string(sourceAddress)};
    for (auto& a : host.ip)
        if (std::find(addresses.begin(), addresses.end(), a) == addresses.end() && !a.empty()) addresses.push_back(a);
    if (addresses.size() > mastercaps::kAddresses) addresses.resize(mastercaps::kAddresses);
    host.ip = std::move(addresses);
    if (const auto it = byConnection.find(connection); it != byConnection.end()) {
        Entry& e = entries[it->second];
        e.host = std::move(host);
        e.refreshed = now;
        return true;
    }
    const auto source = perSource.find(std::string(sourceAddress));
    const size_t fromSource = source == perSource.end() ? 0 : source->second;
    if (entries.size() >= settings.maxHosts || fromSource >= settings.perAddress) return false;
    if (entries.empty()) oldestRefresh = now;
    byConnection.emplace(connection, entries.size());
    ++perSource[std::string(sourceAddress)];
    entries.push_back({connection, std::string(sourceAddress), now, std::move(host)});
    return true;
}

void MasterRegistry::Remove(uint64_t connection) {
    if (byConnection.count(connection)) EraseWhere([&](const Entry& e) { return e.connection == connection; });
}

void MasterRegistry::Expire(double now) {
    // Called on every tick: a walk only once the oldest refresh can have run out.
    if (entries.empty() || now - oldestRefresh <= settings.expirySeconds) return;
    EraseWhere([&](const Entry& e) { return now - e.refreshed > settings.expirySeconds; });
    oldestRefresh = now;
    for (const Entry& e : entries) oldestRefresh = std::min(oldestRefresh, e.refreshed);
}

void MasterRegistry::EraseWhere(const std::function<bool(const Entry&)>& gone) {
    std::erase_if(entries, gone);
    byConnection.clear();
    perSource.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        byConnection.emplace(entries[i].connection, i);
        ++perSource[entries[i].source];
    }
}

std::vector<const HostData*> MasterRegistry::List(std::string_view gameType) const {
    std::vector<const HostData*> out;
    for (const auto& e : entries)
        if (e.host.gameType == gameType) out.push_back(&e.host);
    return out;
}

}  // namespace dravik
