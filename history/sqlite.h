// A thin hold on SQLite: a connection and its prepared statements that close themselves, and errors
// as text with their result code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace lumo::sql {

struct Error {
    int code = 0;  // SQLite's primary result code; 0 for none
    std::string text;
    explicit operator bool() const { return code != 0; }
};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    // SQLITE_ROW, SQLITE_DONE, or an error code.
    int step();
    void reset();
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // flags as for sqlite3_open_v2. The connection is defensive (SQL cannot corrupt the file
    // through the schema or the journal) and does not trust the schema: a trigger or view in a
    // planted file cannot call functions with side effects.
    Error open(const std::string& path, int flags);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    Error exec(const std::string& sql);
    // A statement for sql; an empty one, with lastError() set, when it does not prepare.
    Statement prepare(const std::string& sql);
    // The first column of the first row of sql, or nullopt (lastError() says why when it failed).
    std::optional<std::int64_t> integer(const std::string& sql);
    Error lastError() const;
    std::int64_t lastInsertId() const;
    int changes() const;

private:
    sqlite3* m_db = nullptr;
};

}  // namespace lumo::sql
