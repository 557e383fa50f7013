/*
 * Keeps the hosts in a vector and finds them through two maps, one from connection to index and
 * one counting live hosts per source address. Removing or expiring a host only marks its entry
 * through Drop; CompactIfDue later erases the marked ones and rewrites the indexes. Code that
 * walks the entries must therefore skip those marked gone.
 */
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
    // A refresh replaces the record in place and skips the caps, so a full table still lets its
    // own hosts stay.
    if (const auto it = byConnection.find(connection); it != byConnection.end()) {
        Entry& e = entries[it->second];
        e.host = std::move(host);
        e.refreshed = now;
        return true;
    }
    const auto source = perSource.find(std::string(sourceAddress));
    const size_t fromSource = source == perSource.end() ? 0 : source->second;
    if (size() >= settings.maxHosts || fromSource >= settings.perAddress) return false;
    if (size() == 0) oldestRefresh = now;
    // The index is taken before the push, when the size is still the new entry's position.
    byConnection.emplace(connection, entries.size());
    ++perSource[std::string(sourceAddress)];
    entries.push_back({connection, std::string(sourceAddress), now, std::move(host)});
    return true;
}

void MasterRegistry::Remove(uint64_t connection) {
    const auto it = byConnection.find(connection);
    if (it == byConnection.end()) return;
    Drop(entries[it->second]);
    CompactIfDue();
}

void MasterRegistry::Expire(double now) {
    // Called on every tick: a walk only once the oldest refresh can have run out.
    if (size() == 0 || now - oldestRefresh <= settings.expirySeconds) return;
    // Starts at now and sinks to the oldest survivor's time. Refreshes don't raise it in between,
    // so a walk may find nothing to drop.
    oldestRefresh = now;
    for (Entry& e : entries) {
        if (e.gone) continue;
        if (now - e.refreshed > settings.expirySeconds) Drop(e);
        else oldestRefresh = std::min(oldestRefresh, e.refreshed);
    }
    CompactIfDue();
}

// Leaves the entry in its place, so Expire can call this while it walks the table.
void MasterRegistry::Drop(Entry& e) {
    e.gone = true;
    ++goneCount;
    byConnection.erase(e.connection);
    if (const auto it = perSource.find(e.source); it != perSource.end() && --it->second == 0) perSource.erase(it);
}

void MasterRegistry::CompactIfDue() {
    // Of three entries, one gone (2 <= 3) waits and two gone (4 > 3) are swept.
    if (goneCount * 2 <= entries.size()) return;
    std::erase_if(entries, [](const Entry& e) { return e.gone; });
    goneCount = 0;
    for (size_t i = 0; i < entries.size(); ++i) byConnection[entries[i].connection] = i;
}

// The pointers lead into the table, so they hold only until the next change to it.
std::vector<const HostData*> MasterRegistry::List(std::string_view gameType) const {
    std::vector<const HostData*> out;
    for (const auto& e : entries)
        if (!e.gone && e.host.gameType == gameType) out.push_back(&e.host);
    return out;
}

}  // namespace dravik
