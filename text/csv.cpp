#include "text/csv.h"

namespace lumo {
namespace csvdetail {

// Reads the record at pos into fields; returns where the next record starts.
std::size_t readRecord(std::string_view text, std::size_t pos, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
                field += '"';
                ++pos;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')) {
            pos += c == '\r' ? 2 : 1;
            fields.push_back(std::move(field));
            return pos;
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return pos;
}

}  // namespace csvdetail

std::string csvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(field);
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace lumo
