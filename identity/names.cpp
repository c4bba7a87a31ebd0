#include "identity/names.h"

#include "text/unicodeclass.h"
#include "text/utf8.h"

namespace lumo {

std::string& DeviceNames::of(NameSource source) {
    switch (source) {
        case NameSource::Dns: return dns;
        case NameSource::Mdns: return mdns;
        case NameSource::Netbios: break;
    }
    return netbios;
}

const std::string& DeviceNames::of(NameSource source) const {
    return const_cast<DeviceNames*>(this)->of(source);
}

const std::string& DeviceNames::first() const {
    return !dns.empty() ? dns : !mdns.empty() ? mdns : netbios;
}

const char* nameSourceLabel(NameSource source) {
    switch (source) {
        case NameSource::Dns: return "DNS";
        case NameSource::Mdns: return "mDNS";
        case NameSource::Netbios: break;
    }
    return "NetBIOS";
}

namespace {

// The characters of name as lumo keeps them; empty when name is not UTF-8.
std::string cleanCharacters(std::string_view name) {
    std::string clean;
    for (std::size_t pos = 0; pos < name.size();) {
        const Utf8Step step = decodeUtf8(name, pos);
        if (!step.valid) {
            return {};
        }
        const char32_t c = step.codePoint;
        if (isLineOrParagraphSeparator(c)) {
            clean += ' ';
        } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !isBidiControl(c)) {
            clean.append(name.substr(pos, step.length));
        }
        pos += step.length;
    }
    return clean;
}

}  // namespace

std::string cleanNetworkName(std::string_view name) {
    std::string clean = cleanCharacters(name);
    while (!clean.empty() && clean.back() == '.') {
        clean.pop_back();  // the root's dot
    }
    return clean.size() <= kMaxNameBytes ? clean : std::string();
}

std::string cleanNameFromFile(std::string_view name) {
    std::string clean = cleanCharacters(name);
    return clean.size() <= kMaxNameBytes ? clean : std::string();
}

}  // namespace lumo
