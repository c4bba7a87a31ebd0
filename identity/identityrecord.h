// What a source says of a device, as one record: which source, what kind of thing, its value, and
// when it was first and last heard. A new source or kind adds records, never fields.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumo {

// Who said it. A new source is one more value here, with its line in kIdentitySources and its
// forms in identityrecord.cpp (the compiler asks for them).
enum class IdentitySource { Dns, Mdns, Netbios };

// Every source, in the order the names pass counts them in its log.
inline constexpr IdentitySource kIdentitySources[] = {IdentitySource::Dns, IdentitySource::Mdns,
                                                      IdentitySource::Netbios};

// What it said: a name the device goes by, a service it offers, its model, its maker.
enum class IdentityKind { Name, Service, Model, Maker };

inline constexpr IdentityKind kIdentityKinds[] = {IdentityKind::Name, IdentityKind::Service,
                                                  IdentityKind::Model, IdentityKind::Maker};

// The forms the history keeps: "dns", "mdns", "netbios"; "name", "service", "model", "maker".
// Files written by lumo hold them, so none is ever changed.
std::string_view identitySourceKey(IdentitySource source);
std::string_view identityKindKey(IdentityKind kind);
// nullopt for a key this lumo does not know (a newer one's).
std::optional<IdentitySource> identitySourceOfKey(std::string_view key);
std::optional<IdentityKind> identityKindOfKey(std::string_view key);

// "DNS", "mDNS" or "NetBIOS": how lumo names the source beside what it said.
const char* identitySourceLabel(IdentitySource source);

// Whether a source says one thing of this kind of a device (a name, a model, a maker), or many (the
// services it offers).
bool heldOnce(IdentityKind kind);

struct IdentityRecord {
    // The card's MAC as the device list printed it; the history keeps it in its own form (and
    // what it reads back is in that form).
    std::string mac;
    std::string ip;
    IdentitySource source = IdentitySource::Dns;
    IdentityKind kind = IdentityKind::Name;
    std::string value;  // cleaned: plain text, valid UTF-8
    std::chrono::system_clock::time_point firstSeen;
    std::chrono::system_clock::time_point lastSeen;
    bool operator==(const IdentityRecord&) const = default;
};

// Keeps record among the records of its device: it takes the place of the one of its source and
// kind (of a kind heldOnce) or of its value, the first seen of that one kept when the value is the
// same; otherwise it is added.
void keepRecord(std::vector<IdentityRecord>& records, IdentityRecord record);

// A device as one scan lists it: its MAC as printed, and its address. What a source said belongs
// to a card at an address, so that what was found for one address is not shown for another.
using MacAtIp = std::pair<std::string, std::string>;

// The records of each device, by MAC and address.
using IdentityByDevice = std::map<MacAtIp, std::vector<IdentityRecord>>;

// Every record of every device, in the map's order.
std::vector<IdentityRecord> allRecords(const IdentityByDevice& devices);

}  // namespace lumo
