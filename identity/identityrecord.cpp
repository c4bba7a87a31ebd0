/*
 * Converts identity sources and kinds to and from their stored keys and their labels, and merges
 * newly heard records into a device's list. Lookup by key scans kIdentitySources and
 * kIdentityKinds, so a value left out of those arrays is never found from its key. keepRecord asks
 * heldOnce whether a kind gets one slot per source or one slot per distinct value.
 */
#include "identity/identityrecord.h"

namespace lumo {

std::string_view identitySourceKey(IdentitySource source) {
    switch (source) {
        case IdentitySource::Dns: return "dns";
        case IdentitySource::Mdns: return "mdns";
        case IdentitySource::Netbios: return "netbios";
    }
    return {};
}

std::string_view identityKindKey(IdentityKind kind) {
    switch (kind) {
        case IdentityKind::Name: return "name";
        case IdentityKind::Service: return "service";
        case IdentityKind::Model: return "model";
        case IdentityKind::Maker: return "maker";
    }
    return {};
}

std::optional<IdentitySource> identitySourceOfKey(std::string_view key) {
    for (const IdentitySource source : kIdentitySources) {
        if (identitySourceKey(source) == key) {
            return source;
        }
    }
    return std::nullopt;
}

std::optional<IdentityKind> identityKindOfKey(std::string_view key) {
    for (const IdentityKind kind : kIdentityKinds) {
        if (identityKindKey(kind) == key) {
            return kind;
        }
    }
    return std::nullopt;
}

const char* identitySourceLabel(IdentitySource source) {
    switch (source) {
        case IdentitySource::Dns: return "DNS";
        case IdentitySource::Mdns: return "mDNS";
        case IdentitySource::Netbios: return "NetBIOS";
    }
    return "";
}

bool heldOnce(IdentityKind kind) {
    return kind != IdentityKind::Service;
}

void keepRecord(std::vector<IdentityRecord>& records, IdentityRecord record) {
    for (IdentityRecord& kept : records) {
        // For services only a kept record of the same value matches, so different services of one
        // source sit side by side.
        if (kept.source != record.source || kept.kind != record.kind ||
            (!heldOnce(record.kind) && kept.value != record.value)) {
            continue;
        }
        // A changed name or model replaces the old one with the new record's firstSeen; the same
        // value keeps the earlier one. A name first heard in scan A and again in scan B keeps A's
        // firstSeen and takes B's lastSeen.
        if (kept.value == record.value) {
            record.firstSeen = kept.firstSeen;
        }
        kept = std::move(record);
        return;
    }
    records.push_back(std::move(record));
}

std::vector<IdentityRecord> allRecords(const IdentityByDevice& devices) {
    std::vector<IdentityRecord> all;
    for (const auto& [device, records] : devices) {
        // The map orders by MAC, then by address, so records of one card stay together.
        all.insert(all.end(), records.begin(), records.end());
    }
    return all;
}

}  // namespace lumo
