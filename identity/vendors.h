// Who made a network card, from the IEEE registry of MAC address blocks as Debian's ieee-data ships
// it: 24-bit (oui.csv), 28-bit (mam.csv) and 36-bit (oui36.csv, iab.csv) prefixes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace lumo {

inline constexpr const char* kIeeeRegistryDirectory = "/usr/share/ieee-data";

struct MacVendor {
    enum class Kind {
        Unknown,              // not a MAC address, or not in the registry
        Organisation,         // name holds the maker
        Private,              // registered without a public name
        LocallyAdministered,  // set by software: random, virtual, a phone's private address
        Group,                // multicast or broadcast
    };
    Kind kind = Kind::Unknown;
    std::string name;
};

class VendorRegistry {
public:
    // Reads the registry files in directory; a missing or unreadable file contributes nothing.
    static VendorRegistry load(const std::string& directory = kIeeeRegistryDirectory);

    // The maker of mac as arp prints it ("02:00:00:00:01:0a", or "0:11:22:aa:bb:cc" without
    // leading zeros), longest prefix first.
    MacVendor lookup(std::string_view mac) const;

    bool empty() const { return m_blocks24.empty() && m_blocks28.empty() && m_blocks36.empty(); }

private:
    void add(std::string_view assignment, std::string name);

    std::unordered_map<std::uint64_t, std::string> m_blocks24;
    std::unordered_map<std::uint64_t, std::string> m_blocks28;
    std::unordered_map<std::uint64_t, std::string> m_blocks36;
};

}  // namespace lumo

namespace lumo {

// The registry, loaded on a thread of its own so that it never delays the window or a scan; until
// it is there no maker is known.
class BackgroundVendors {
public:
    explicit BackgroundVendors(std::string directory = kIeeeRegistryDirectory);
    ~BackgroundVendors();
    BackgroundVendors(const BackgroundVendors&) = delete;
    BackgroundVendors& operator=(const BackgroundVendors&) = delete;

    MacVendor lookup(std::string_view mac) const;
    bool loaded() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const VendorRegistry> m_registry;
    std::thread m_loader;  // last: it starts once the rest exists
};

// The vendor as the CSV export writes it: the name, "locally administered", "group address",
// "private", or empty.
std::string vendorCsvText(const MacVendor& vendor);

}  // namespace lumo
