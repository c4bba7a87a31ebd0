/*
 * Tells which maker a MAC address belongs to from the IEEE registry CSVs. load reads each file's
 * assignment and organisation columns into one map per prefix length, choosing the map by the
 * assignment's number of hex digits. lookup first answers from the address's own group and local
 * bits, then tries the 36-, 28- and 24-bit maps, longest first. BackgroundVendors builds a
 * registry on its own thread and publishes it as a shared_ptr under a mutex. Lookups made before
 * that use an empty registry.
 */
#include "identity/vendors.h"

#include <array>

#include "files/regularfile.h"
#include "identity/mac.h"
#include "text/csv.h"
#include "text/hex.h"

namespace lumo {
namespace {

// The registry files are a few MiB; anything far larger is not one of them.
constexpr std::size_t kMaxRegistryFileSize = std::size_t{64} << 20;
// Read in this order. A repeated assignment overwrites the earlier name in its map, so a later
// file wins.
constexpr std::array kRegistryFiles = {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"};
// The owner of a 24-bit block that the registry hands out again in smaller pieces.
constexpr std::string_view kRegistrationAuthority = "IEEE Registration Authority";
// The registry's name for a block registered without a public maker; vendorNamed turns it into
// Kind::Private with no name.
constexpr std::string_view kPrivate = "Private";

MacVendor vendorNamed(const std::string& name) {
    return name == kPrivate ? MacVendor{MacVendor::Kind::Private, {}}
                            : MacVendor{MacVendor::Kind::Organisation, name};
}

}  // namespace

VendorRegistry VendorRegistry::load(const std::string& directory) {
    VendorRegistry registry;
    for (const char* name : kRegistryFiles) {
        const RegularFile file = readRegularFile(directory + "/" + name, kMaxRegistryFileSize);
        if (file.state != RegularFile::State::Read) {
            continue;
        }
        // Declared inside the loop, so the first record of every file is skipped as its header.
        bool header = true;
        forEachCsvRecord(file.content, [&](std::vector<std::string>& fields) {
            if (!header && fields.size() >= 3) {
                // Column 1 holds the hex assignment and column 2 the organisation; rows with fewer
                // than three fields are ignored.
                registry.add(fields[1], std::move(fields[2]));
            }
            header = false;
        });
    }
    return registry;
}

// Six hex digits make a 24-bit prefix, seven a 28-bit one and nine a 36-bit one. Any other length,
// unparsable hex or an empty name adds nothing.
void VendorRegistry::add(std::string_view assignment, std::string name) {
    const std::optional<std::uint64_t> prefix = parseHex(assignment);
    if (!prefix || name.empty()) {
        return;
    }
    switch (assignment.size()) {
        case 6: m_blocks24[*prefix] = std::move(name); break;
        case 7: m_blocks28[*prefix] = std::move(name); break;
        case 9: m_blocks36[*prefix] = std::move(name); break;
        default: break;
    }
}

MacVendor VendorRegistry::lookup(std::string_view mac) const {
    const std::optional<std::uint64_t> address = parseMac(mac);
    if (!address) {
        return {};
    }
    // The top octet of the 48-bit value. Bit 0 marks a group address and bit 1 a locally
    // administered one; e.g. "02:00:00:00:01:0a" gives 0x02 and so Kind::LocallyAdministered.
    const auto firstOctet = static_cast<unsigned>(*address >> 40);
    if (firstOctet & 0x01) {
        return {MacVendor::Kind::Group, {}};
    }
    if (firstOctet & 0x02) {
        return {MacVendor::Kind::LocallyAdministered, {}};
    }
    // Shifting keeps the leading bits: >>12 keeps 36, >>20 keeps 28 and >>24 keeps 24. Each result
    // matches the keys of the map for that length.
    if (const auto found = m_blocks36.find(*address >> 12); found != m_blocks36.end()) {
        return vendorNamed(found->second);
    }
    if (const auto found = m_blocks28.find(*address >> 20); found != m_blocks28.end()) {
        return vendorNamed(found->second);
    }
    // A 24-bit block owned by the Registration Authority is handed out again in smaller pieces. If
    // neither finer map holds the address, the answer is Unknown rather than the authority's name.
    if (const auto found = m_blocks24.find(*address >> 24);
        found != m_blocks24.end() && found->second != kRegistrationAuthority) {
        return vendorNamed(found->second);
    }
    return {};
}

// The thread uses m_mutex and m_registry through this. It is safe to start here only because
// m_loader is declared after both.
BackgroundVendors::BackgroundVendors(std::string directory)
    : m_loader([this, directory = std::move(directory)] {
          auto registry = std::make_shared<const VendorRegistry>(VendorRegistry::load(directory));
          std::lock_guard lock(m_mutex);
          m_registry = std::move(registry);
      }) {}

// Waits for loading to end, because the thread still writes members of this object.
BackgroundVendors::~BackgroundVendors() {
    m_loader.join();
}

// The pointer is copied under the lock and the lookup runs without it. The shared_ptr keeps the
// registry alive meanwhile.
MacVendor BackgroundVendors::lookup(std::string_view mac) const {
    std::shared_ptr<const VendorRegistry> registry;
    {
        std::lock_guard lock(m_mutex);
        registry = m_registry;
    }
    // The address's own bits (local, group) need no registry.
    static const VendorRegistry none;
    return (registry ? *registry : none).lookup(mac);
}

bool BackgroundVendors::loaded() const {
    std::lock_guard lock(m_mutex);
    return m_registry != nullptr;
}

// Unknown gives an empty string.
std::string vendorCsvText(const MacVendor& vendor) {
    switch (vendor.kind) {
        case MacVendor::Kind::Organisation: return vendor.name;
        case MacVendor::Kind::Private: return "private";
        case MacVendor::Kind::LocallyAdministered: return "locally administered";
        case MacVendor::Kind::Group: return "group address";
        case MacVendor::Kind::Unknown: break;
    }
    return {};
}

}  // namespace lumo
