// ISC dhcpd's declarations of devices: the leases of dhcpd.leases, and host declarations as
// dhcpd.conf (or an OMAPI client, in dhcpd.leases) writes them.
#include <algorithm>
#include <map>
#include <optional>

#include "identity/mac.h"
#include "import/importlines.h"
#include "import/importreaders.h"

namespace lumo {
namespace {

struct Token {
    std::string text;
    std::size_t line = 0;
    bool quoted = false;
};

bool isPunctuation(char c) {
    return c == '{' || c == '}' || c == ';';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A quoted string from just after its opening quote: \" and \\ stand for themselves, \ooo for the
// byte of that octal value (dhcpd writes what is not printable so). Returns where it ends.
std::size_t readString(std::string_view text, std::size_t pos, Token& token, std::size_t& line) {
    for (; pos < text.size() && text[pos] != '"'; ++pos) {
        if (text[pos] == '\n') {
            ++line;
        }
        if (text[pos] != '\\' || pos + 1 == text.size()) {
            token.text += text[pos];
            continue;
        }
        const auto isOctal = [&](std::size_t at) {
            return at < text.size() && text[at] >= '0' && text[at] <= '7';
        };
        if (isOctal(pos + 1) && isOctal(pos + 2) && isOctal(pos + 3)) {
            const int value = (text[pos + 1] - '0') * 64 + (text[pos + 2] - '0') * 8 + (text[pos + 3] - '0');
            token.text += static_cast<char>(value & 0xFF);
            pos += 3;
        } else {
            token.text += text[++pos];
        }
    }
    return pos + 1;
}

std::vector<Token> tokensOf(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t line = 1;
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (isSpace(c)) {
            line += c == '\n' ? 1 : 0;
            ++pos;
        } else if (c == '#') {
            pos = std::min(text.find('\n', pos), text.size());
        } else if (c == '"') {
            Token token{{}, line, true};
            pos = readString(text, pos + 1, token, line);
            tokens.push_back(std::move(token));
        } else if (isPunctuation(c)) {
            tokens.push_back({std::string(1, c), line, false});
            ++pos;
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && !isSpace(text[pos]) && !isPunctuation(text[pos]) &&
                   text[pos] != '"' && text[pos] != '#') {
                ++pos;
            }
            tokens.push_back({std::string(text.substr(start, pos - start)), line, false});
        }
    }
    return tokens;
}

bool isWord(const Token& token, std::string_view word) {
    return !token.quoted && token.text == word;
}

// A lease or host declaration being read.
struct Declaration {
    bool isLease = false;
    std::string key;  // the lease's address, or the host's name
    ImportRecord record;
};

// A statement that ends inside a declaration: the hardware address, and a lease's client's name.
void takeStatement(const std::vector<Token>& statement, Declaration& declaration) {
    if (statement.size() == 3 && isWord(statement[0], "hardware") && isWord(statement[1], "ethernet")) {
        declaration.record.mac = statement[2].text;
    } else if (declaration.isLease && statement.size() == 2 && isWord(statement[0], "client-hostname")) {
        declaration.record.name = statement[1].text;
    }
}

ImportRecord finished(Declaration& declaration) {
    ImportRecord record = std::move(declaration.record);
    if (record.mac.empty()) {
        record.skip = SkipReason::NoMac;
    }
    return record;
}

// Every lease and host declaration, in order; whatever else the file declares is passed over.
std::vector<Declaration> declarationsOf(const std::vector<Token>& tokens) {
    std::vector<Declaration> declarations;
    std::vector<std::optional<Declaration>> open;  // one a brace; nullopt for another block
    std::vector<Token> statement;
    for (const Token& token : tokens) {
        if (isWord(token, "{")) {
            std::optional<Declaration> opened;
            if (statement.size() == 2 && (isWord(statement[0], "lease") || isWord(statement[0], "host"))) {
                opened.emplace();
                opened->isLease = isWord(statement[0], "lease");
                opened->key = statement[1].text;
                opened->record.line = statement[0].line;
                opened->record.name = opened->isLease ? std::string() : statement[1].text;
            }
            open.push_back(std::move(opened));
            statement.clear();
        } else if (isWord(token, "}") || isWord(token, ";")) {
            if (isWord(token, ";") && !open.empty() && open.back()) {
                takeStatement(statement, *open.back());
            }
            if (isWord(token, "}") && !open.empty()) {
                if (open.back()) {
                    declarations.push_back(std::move(*open.back()));
                }
                open.pop_back();
            }
            statement.clear();
        } else {
            statement.push_back(token);
        }
    }
    for (std::optional<Declaration>& unclosed : open) {  // a file cut short: what it got to
        if (unclosed) {
            declarations.push_back(std::move(*unclosed));
        }
    }
    return declarations;
}

// The last declaration of a lease (its address) stands, and the last one of a MAC that names it:
// dhcpd appends each change to the file.
void supersede(std::vector<ImportRecord>& records, const std::vector<Declaration>& declarations) {
    std::map<std::string, std::size_t> laterLease;
    std::map<std::uint64_t, std::size_t> laterMac;
    for (std::size_t index = records.size(); index-- > 0;) {
        ImportRecord& record = records[index];
        const Declaration& declaration = declarations[index];
        const std::optional<std::uint64_t> mac = parseAnyMac(record.mac);
        const std::string leaseKey = declaration.isLease ? declaration.key : std::string();
        std::size_t later = 0;
        if (!leaseKey.empty() && laterLease.count(leaseKey) != 0) {
            later = laterLease[leaseKey];
        } else if (mac && !record.name.empty() && laterMac.count(*mac) != 0) {
            later = laterMac[*mac];
        }
        if (!leaseKey.empty()) {
            laterLease.emplace(leaseKey, record.line);
        }
        if (later != 0) {
            record.skip = SkipReason::Superseded;
            record.otherLine = later;
        } else if (mac && !record.name.empty()) {
            laterMac.emplace(*mac, record.line);
        }
    }
}

// Whether a line of text opens a lease or host declaration: "lease 198.51.100.7 {".
bool opensDeclaration(const TextLine& line) {
    const std::vector<std::string_view> words = wordsOf(withoutComment(line.text));
    return words.size() >= 2 && (words[0] == "lease" || words[0] == "host") &&
           ((words.size() >= 3 && words[2].front() == '{') || words[1].back() == '{');
}

}  // namespace

std::optional<ParsedImport> readIscDhcp(std::string_view content) {
    const std::vector<TextLine> lines = textLines(content);
    if (std::none_of(lines.begin(), lines.end(), opensDeclaration)) {
        return std::nullopt;
    }
    std::vector<Declaration> declarations = declarationsOf(tokensOf(content));
    ParsedImport parsed;
    parsed.format = ImportFormat::IscDhcp;
    for (Declaration& declaration : declarations) {
        parsed.records.push_back(finished(declaration));
    }
    supersede(parsed.records, declarations);
    return parsed;
}

}  // namespace lumo
