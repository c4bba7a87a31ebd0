/*
 * Converts the remark map to the remark file's JSON text and back. Encoding writes the fixed
 * layout by hand and passes every mac and remark through appendJsonString. Decoding replaces bad
 * UTF-8, has acceptableJson check the text, then streams it through RemarkReader. RemarkReader is
 * a SAX handler that keeps a stack of places to know where each value lands, and it fails on any
 * value of the wrong type. The reader gathers devices in document order; decodeRemarks then keeps
 * those with a non-empty mac, and a later device overwrites an earlier one with the same mac.
 */
#include "store/remarkjson.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "store/lenientjson.h"
#include "text/utf8.h"

namespace lumo {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x80) {
            const Utf8Step step = decodeUtf8(text, pos);
            if (!step.valid) {
                out += "\\ufffd";
            } else if (step.codePoint == 0x2028 || step.codePoint == 0x2029) {
                out += step.codePoint == 0x2028 ? "\\u2028" : "\\u2029";
            } else {
                out.append(text.substr(pos, step.length));
            }
            pos += step.length;
            continue;
        }
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0xF];
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++pos;
    }
    out += '"';
}

// Folds a member name for the case-insensitive match; besides ASCII, the four characters whose
// case mapping lands on an ASCII letter (ı, İ, ſ and the Kelvin sign) fold too.
std::string foldName(std::string_view name) {
    // Each code point is decoded and re-encoded, so any character other than the folded ones comes
    // out unchanged; "DEVİCES" folds to "devices" because İ maps to i.
    std::string folded;
    for (std::size_t pos = 0; pos < name.size();) {
        const Utf8Step step = decodeUtf8(name, pos);
        char32_t c = step.codePoint;
        if (c == 0x130 || c == 0x131) {
            c = 'i';
        } else if (c == 0x17F) {
            c = 's';
        } else if (c == 0x212A) {
            c = 'k';
        } else if (c >= 'A' && c <= 'Z') {
            c = c - 'A' + 'a';
        }
        appendUtf8(folded, c);
        pos += step.length;
    }
    return folded;
}

enum class Member { Other, Devices, Ip, Mac, Remark, Online };

// Outside a device object only "devices" is recognised, so a root-level member named "mac" is
// Other and gets skipped. Inside a device object the four device members match after folding, e.g.
// "MAC" or "Remark".
Member memberOf(const std::string& key, bool inDevice) {
    const std::string folded = foldName(key);
    if (!inDevice) {
        return folded == "devices" ? Member::Devices : Member::Other;
    }
    static constexpr std::pair<std::string_view, Member> kDeviceMembers[] = {
        {"ip", Member::Ip}, {"mac", Member::Mac}, {"remark", Member::Remark}, {"online", Member::Online}};
    for (const auto& [name, member] : kDeviceMembers) {
        if (folded == name) {
            return member;
        }
    }
    return Member::Other;
}

// One element of the devices array as read. An element lacking mac, or a null element, keeps an
// empty mac and is dropped by decodeRemarks.
struct StoredDevice {
    std::string mac;
    std::string remark;
};

// Walks the document in order. Any value of the wrong type stops the walk, which fails the decode.
class RemarkReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Every element of the last "devices" array, in order, including nulls and objects without
    // mac.
    std::vector<StoredDevice> devices;

    bool null() override { return scalar(Kind::Null, nullptr); }
    bool boolean(bool) override { return scalar(Kind::Bool, nullptr); }
    bool number_integer(number_integer_t) override { return scalar(Kind::Number, nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Number, nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Number, nullptr); }
    bool string(string_t& value) override { return scalar(Kind::String, &value); }
    bool binary(binary_t&) override { return false; }

    // The root object opens the member list, and each object element of the devices array opens a
    // new device. An object under an unknown member is skipped whole. An object under a known
    // member (devices, ip, mac, remark, Online) fails the decode, as does an object in any other
    // place.
    bool start_object(std::size_t) override {
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return true;
        }
        switch (place()) {
            case Place::Root: m_stack.push_back(Place::DeviceList); return true;
            case Place::DeviceElement:
                devices.emplace_back();
                m_stack.push_back(Place::DeviceObject);
                return true;
            case Place::DeviceListMember:
            case Place::DeviceObjectMember:
                if (m_member == Member::Other) {
                    m_skipDepth = 1;
                    return true;
                }
                return false;
            default: return false;
        }
    }

    bool start_array(std::size_t) override {
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return true;
        }
        if (place() == Place::DeviceListMember && m_member == Member::Devices) {
            devices.clear();  // a later "devices" replaces an earlier one
            m_stack.push_back(Place::DeviceArray);
            return true;
        }
        // Only an unknown member's array is skipped. A root array, an array inside the devices
        // array, or an array under ip, mac, remark or Online fails the decode.
        if (m_member == Member::Other && isMemberValue()) {
            m_skipDepth = 1;
            return true;
        }
        return false;
    }

    bool end_object() override { return endContainer(); }
    bool end_array() override { return endContainer(); }

    // Inside a skipped container keys are ignored, so m_member stays Other until the skip ends and
    // the next key at the current level is read.
    bool key(string_t& name) override {
        if (m_skipDepth == 0) {
            m_member = memberOf(name, m_stack.back() == Place::DeviceObject);
        }
        return true;
    }

    // Any syntax error ends the parse with failure instead of recovering, and sax_parse then
    // returns false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Only DeviceList, DeviceArray and DeviceObject are pushed on m_stack for open containers. The
    // other values come from place() and name where the next value lands.
    enum class Place {
        Root,
        DeviceList,
        DeviceArray,
        DeviceObject,
        DeviceListMember,
        DeviceElement,
        DeviceObjectMember,
        Done
    };
    enum class Kind { Null, Bool, Number, String };

    // Where the next value lands.
    Place place() const {
        if (m_stack.empty()) {
            return m_rootSeen ? Place::Done : Place::Root;
        }
        switch (m_stack.back()) {
            case Place::DeviceList: return Place::DeviceListMember;
            case Place::DeviceArray: return Place::DeviceElement;
            case Place::DeviceObject: return Place::DeviceObjectMember;
            default: return Place::Done;
        }
    }

    // True where the next value belongs to a named member, either at the root object's level or
    // inside a device object.
    bool isMemberValue() const {
        const Place p = place();
        return p == Place::DeviceListMember || p == Place::DeviceObjectMember;
    }

    // Closing a skipped container only lowers the skip depth. Otherwise the open container is
    // popped, and once the root object closes, m_rootSeen makes place() report Done.
    bool endContainer() {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return true;
        }
        m_stack.pop_back();
        if (m_stack.empty()) {
            m_rootSeen = true;
        }
        return true;
    }

    // While skipping, every scalar is accepted unseen. At the root, a scalar is the whole
    // document.
    bool scalar(Kind kind, string_t* text) {
        if (m_skipDepth > 0) {
            return true;
        }
        const Place p = place();
        if (p == Place::Root) {
            m_rootSeen = true;
            return kind == Kind::Null;  // a document of just null holds no remarks
        }
        switch (p) {
            case Place::DeviceElement:
                if (kind != Kind::Null) {
                    return false;
                }
                devices.emplace_back();  // a null element is an empty device, skipped later
                return true;
            // At the root object's level an unknown member may hold any scalar. "devices" may only
            // be null, which leaves the device list as it was.
            case Place::DeviceListMember: return m_member == Member::Other || kind == Kind::Null;
            case Place::DeviceObjectMember: return deviceMember(kind, text);
            default: return false;
        }
    }

    // A null under any device member counts as missing, and unknown members take any scalar.
    // Online must be a boolean, whose value is dropped. ip, mac and remark must be strings, and
    // ip's text is dropped. A repeated mac or remark in one object keeps the last.
    bool deviceMember(Kind kind, string_t* text) {
        if (m_member == Member::Other || kind == Kind::Null) {
            return true;
        }
        if (m_member == Member::Online) {
            return kind == Kind::Bool;
        }
        if (kind != Kind::String) {
            return false;
        }
        if (m_member == Member::Mac) {
            devices.back().mac = std::move(*text);
        } else if (m_member == Member::Remark) {
            devices.back().remark = std::move(*text);
        }
        return true;
    }

    // Open containers from the root object inward, not counting those inside a skipped part.
    std::vector<Place> m_stack;
    // The member named by the last key read outside a skipped part; it decides what the next value
    // may be.
    Member m_member = Member::Other;
    // Nesting depth inside an unknown member's object or array. It is 0 when nothing is being
    // skipped; while above 0, every event is accepted without effect.
    int m_skipDepth = 0;
    // Set once the root value has ended, so place() gives Done rather than Root for anything after
    // it.
    bool m_rootSeen = false;
};

}  // namespace

// An empty map is written as "devices": null, which decodes back to an empty map. Each entry is
// written in the map's sorted mac order, with an empty ip and Online false; {"aa:01": "tv"} gives
// one object with ip "", mac "aa:01", remark "tv" and Online false. An entry with an empty mac is
// written, but decoding drops it.
std::string encodeRemarks(const RemarkMap& remarks) {
    if (remarks.empty()) {
        return "{\n  \"devices\": null\n}";
    }
    std::string out = "{\n  \"devices\": [";
    bool first = true;
    for (const auto& [mac, remark] : remarks) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {\n      \"ip\": \"\",\n      \"mac\": ";
        appendJsonString(out, mac);
        out += ",\n      \"remark\": ";
        appendJsonString(out, remark);
        out += ",\n      \"Online\": false\n    }";
    }
    out += "\n  ]\n}";
    return out;
}

std::optional<RemarkMap> decodeRemarks(std::string_view json) {
    // Bad UTF-8 inside a string is not a decoding error: it reads as U+FFFD.
    const std::optional<std::string> text = acceptableJson(replaceInvalidUtf8(json));
    RemarkReader reader;
    // true is sax_parse's strict flag, so text left after the first value fails. A text refused by
    // acceptableJson and a wrong type seen by the reader also end in nullopt.
    if (!text || !nlohmann::json::sax_parse(*text, &reader, nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    RemarkMap remarks;
    // Devices without mac, including null elements, are dropped. The assignment lets a later
    // device with the same mac replace an earlier one's remark, and a device without a remark maps
    // to "".
    for (StoredDevice& device : reader.devices) {
        if (!device.mac.empty()) {
            remarks[device.mac] = std::move(device.remark);
        }
    }
    return remarks;
}

}  // namespace lumo
