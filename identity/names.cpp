/*
 * Picks the names a device is shown under and filters names from the network or from files into
 * the form that is kept. DeviceNames holds one string per source, reached through of().
 * deviceNames fills it from each source's latest Name record, and namesByDevice does this for
 * every device, keeping only devices that have a name.
 */
#include "identity/names.h"

#include "text/unicodeclass.h"
#include "text/utf8.h"

namespace lumo {

// Any source other than Dns and Mdns selects netbios.
std::string& DeviceNames::of(IdentitySource source) {
    switch (source) {
        case IdentitySource::Dns: return dns;
        case IdentitySource::Mdns: return mdns;
        case IdentitySource::Netbios: break;
    }
    return netbios;
}

const std::string& DeviceNames::of(IdentitySource source) const {
    // The non-const overload only picks a member, so calling it through const_cast changes
    // nothing.
    return const_cast<DeviceNames*>(this)->of(source);
}

const std::string& DeviceNames::first() const {
    return !dns.empty() ? dns : !mdns.empty() ? mdns : netbios;
}

DeviceNames deviceNames(std::span<const IdentityRecord> records) {
    DeviceNames names;
    std::map<IdentitySource, const IdentityRecord*> last;
    for (const IdentityRecord& record : records) {
        if (record.kind != IdentityKind::Name) {
            continue;
        }
        // A source's first record inserts a null pointer here, which the test below replaces at
        // once.
        const IdentityRecord*& latest = last[record.source];
        // Using >= means that of two records seen at the same moment, the later one in records
        // wins.
        if (latest == nullptr || record.lastSeen >= latest->lastSeen) {
            latest = &record;
        }
    }
    for (const auto& [source, record] : last) {
        names.of(source) = record->value;
    }
    return names;
}

NamesByDevice namesByDevice(const IdentityByDevice& devices) {
    NamesByDevice names;
    for (const auto& [device, records] : devices) {
        if (DeviceNames found = deviceNames(records); !found.empty()) {
            names.emplace(device, std::move(found));
        }
    }
    return names;
}

namespace {

// The characters of name as lumo keeps them; empty when name is not UTF-8.
std::string cleanCharacters(std::string_view name) {
    std::string clean;
    for (std::size_t pos = 0; pos < name.size();) {
        const Utf8Step step = decodeUtf8(name, pos);
        // One malformed sequence empties the whole name, not just that character.
        if (!step.valid) {
            return {};
        }
        const char32_t c = step.codePoint;
        if (isLineOrParagraphSeparator(c)) {
            clean += ' ';
        } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !isBidiControl(c)) {
            // Kept characters are copied as their original bytes; a tab or DEL is dropped.
            clean.append(name.substr(pos, step.length));
        }
        pos += step.length;
    }
    return clean;
}

}  // namespace

std::string cleanNetworkName(std::string_view name) {
    std::string clean = cleanCharacters(name);
    // Strips every trailing dot, so "printer.local." gives "printer.local" and "..." gives empty.
    while (!clean.empty() && clean.back() == '.') {
        clean.pop_back();  // the root's dot
    }
    // The byte limit applies after cleaning, so dropped characters do not count toward it.
    return clean.size() <= kMaxNameBytes ? clean : std::string();
}

std::string cleanNameFromFile(std::string_view name) {
    std::string clean = cleanCharacters(name);
    return clean.size() <= kMaxNameBytes ? clean : std::string();
}

}  // namespace lumo
