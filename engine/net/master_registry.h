// engine/net/master_registry.h
//
// The master server's table of hosted games. A registration belongs to the
// connection that made it, is refreshed by sending it again, and goes when
// it expires or its connection closes. Caps per source address and in total
// keep one machine from filling the list. Time is passed in, so a test can
// run an expiry on the manual clock.
#pragma once

#include "engine/net/master_protocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravik {

class MasterRegistry {
public:
    struct Limits {
        double expirySeconds = 60;
        size_t maxHosts = 1000;
        size_t perAddress = 8;
    };
    explicit MasterRegistry(Limits caps) : settings(caps) {}

    // Registers or refreshes the connection's host; false when over a cap.
    bool Register(uint64_t connection, std::string_view sourceAddress, HostData host, double now);
    void Remove(uint64_t connection);
    void Expire(double now);
    std::vector<const HostData*> List(std::string_view gameType) const;
    size_t size() const { return entries.size() - goneCount; }
    const Limits& limits() const { return settings; }

private:
    struct Entry {
        uint64_t connection;
        std::string source;
        double refreshed;
        HostData host;
        bool gone = false;
    };
    void Drop(Entry& e);
    void CompactIfDue();

    Limits settings;
    // Registration order, so lists are stable. A host that goes is marked
    // and the marks are swept once they are half the table: thousands of
    // hosts leaving at once cost no walk each.
    std::vector<Entry> entries;
    size_t goneCount = 0;
    // A refresh finds its entry and a new host its source's count without a
    // walk over every host: 10,000 hosts refresh every 20 s.
    std::unordered_map<uint64_t, size_t> byConnection;  // index into entries
    std::unordered_map<std::string, size_t> perSource;   // live entries from each address
    double oldestRefresh = 0;                            // no live entry was refreshed before this
};

}  // namespace dravik
