/*
 * Wraps SQLite's C handles in owning classes: Database opens and closes one connection and hands
 * out Statements, and each Statement finalizes its own prepared statement when destroyed or moved
 * over. Results come back as an Error that holds the primary result code and its message, and is
 * empty on success. A Statement is used by binding its parameters, stepping while it yields rows,
 * reading columns on each row, and calling reset before it runs again.
 */
#include "history/sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace lumo::sql {

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

// Moving leaves the source null, so only one destructor finalizes the statement; sqlite3_finalize
// on null does nothing.
Statement::Statement(Statement&& other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view's storage may end after this call;
    // the explicit length means no terminator is needed.
    sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

int Statement::step() {
    // An empty Statement, as a failed prepare gives, steps to SQLITE_MISUSE instead of passing
    // null to SQLite.
    return m_statement == nullptr ? SQLITE_MISUSE : sqlite3_step(m_statement);
}

void Statement::reset() {
    sqlite3_reset(m_statement);
    // reset alone keeps the bound values; clearing them sets every parameter back to NULL for the
    // next run.
    sqlite3_clear_bindings(m_statement);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string Statement::text(int column) const {
    // The text is fetched before its byte count, because fetching it may convert the value and the
    // count then fits the converted form. A NULL column reads as an empty string, so only isNull
    // tells the two apart.
    const auto* bytes = sqlite3_column_text(m_statement, column);
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

Database::~Database() {
    close();
}

Error Database::open(const std::string& path, int flags) {
    close();
    const int result = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (result != SQLITE_OK) {
        // The message is read before close, since it belongs to the handle that open may still
        // return on failure.
        Error error{result & 0xFF, m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(result)};
        close();
        return error;
    }
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return {};
}

void Database::close() {
    if (m_db != nullptr) {
        // With statements not yet finalized, close_v2 defers freeing the connection until the last
        // of them is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Error Database::exec(const std::string& sql) {
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return lastError();
    }
    return {};
}

Statement Database::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        // The handle may be null here; the failed prepare's message stays for lastError.
        sqlite3_finalize(statement);
        return {};
    }
    return Statement(statement);
}

std::optional<std::int64_t> Database::integer(const std::string& sql) {
    Statement statement = prepare(sql);
    // An empty statement steps to SQLITE_MISUSE and so also gives nullopt; only the first row's
    // first column is read.
    if (statement.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return statement.integer(0);
}

Error Database::lastError() const {
    if (m_db == nullptr) {
        return {SQLITE_MISUSE, "no database"};
    }
    return {sqlite3_errcode(m_db) & 0xFF, sqlite3_errmsg(m_db)};
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

}  // namespace lumo::sql
