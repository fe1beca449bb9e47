// The RAII layer over SQLite's C API.
#include "history/Sqlite.h"

#include <sqlite3.h>
#include <utility>

namespace brellis {

bool SqliteError::IsCorrupt() const {
    return Code() == SQLITE_CORRUPT || Code() == SQLITE_NOTADB;
}

// The read-only flag wins over create: a file is created only when it is opened for writing, and
// any open failure is thrown as an SqliteError.
SqliteDb::SqliteDb(const std::string& path, bool readOnly, bool create) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    // One connection per thread: the writer has its own, every reader opens its own.
    flags |= SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the message comes from
        // that handle if there is one and from the result code if not; Close then releases the
        // handle so it is not leaked.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        Close();
        throw SqliteError(rc, message);
    }
    // Errors carry SQLite's extended result codes from here on, not only the primary ones.
    sqlite3_extended_result_codes(db_, 1);
    // A reader that meets the writer's checkpoint waits a little instead of failing at once.
    sqlite3_busy_timeout(db_, 2000);
}

// The immutable=1 URI parameter tells SQLite the file will not change while it is open, so it
// reads without locking. No busy time-out is set on this connection.
SqliteDb SqliteDb::Immutable(const std::string& path) {
    // A URI: the characters that would end the path are escaped.
    std::string uri = "file:";
    for (const char c : path) {
        // Each escaped character becomes '%' plus two upper-case hex digits: '?' (0x3F) is written
        // as "%3F", '#' as "%23" and '%' as "%25".
        if (c == '%' || c == '?' || c == '#') {
            static const char* const kHex = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    // It starts with no handle and is moved out to the caller.
    SqliteDb db;
    const int rc = sqlite3_open_v2(uri.c_str(), &db.db_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db.db_ != nullptr ? sqlite3_errmsg(db.db_) : sqlite3_errstr(rc);
        db.Close();
        throw SqliteError(rc, message);
    }
    sqlite3_extended_result_codes(db.db_, 1);
    return db;
}

SqliteDb::~SqliteDb() {
    Close();
}

// The source is left without a handle, so its destructor closes nothing.
SqliteDb::SqliteDb(SqliteDb&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

// Close can be called more than once because db_ is reset to null afterwards.
void SqliteDb::Close() {
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

// The message is the given context, then ": ", then SQLite's detail; with no context it is the
// detail alone.
void SqliteDb::Throw(int rc, const std::string& what) const {
    const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw SqliteError(rc, what.empty() ? detail : what + ": " + detail);
}

void SqliteDb::Exec(const std::string& sql) {
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Throw(rc, {});
}

// Reads the first column of the first row, and returns 0 when the query gives no row.
std::int64_t SqliteDb::QueryInt(const std::string& sql) {
    SqliteStatement st(*this, sql);
    return st.Step() ? st.Int(0) : 0;
}

std::string SqliteDb::QueryText(const std::string& sql) {
    SqliteStatement st(*this, sql);
    return st.Step() ? st.Text(0) : std::string();
}

bool SqliteDb::ReadOnly() const {
    return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1;
}

// Only the first SQL statement in the text is prepared, and a prepare error is thrown through the
// connection.
SqliteStatement::SqliteStatement(SqliteDb& db, const std::string& sql) : db_(db) {
    const int rc =
        sqlite3_prepare_v2(db.Handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db.Throw(rc, {});
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        db_.Throw(rc, {});
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
    const int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK)
        db_.Throw(rc, {});
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone before Step
// runs.
SqliteStatement& SqliteStatement::BindText(int index, const std::string& value) {
    const int rc =
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        db_.Throw(rc, {});
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, const std::string& bytes) {
    const int rc =
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        db_.Throw(rc, {});
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        db_.Throw(rc, {});
    return *this;
}

// Returns true for each row and false once the statement is done; any other code throws.
bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.Throw(rc, {});
    return false;
}

// Clearing the bindings as well means a parameter left unbound on the next run is NULL, not the
// previous value.
void SqliteStatement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::Real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

// The length comes from sqlite3_column_bytes, so text holding NUL bytes is kept whole; a NULL
// column gives an empty string.
std::string SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string SqliteStatement::Blob(int column) const {
    const void* blob = sqlite3_column_blob(stmt_, column);
    return blob == nullptr ? std::string()
                           : std::string(static_cast<const char*>(blob),
                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// BEGIN IMMEDIATE takes the write lock at the start, so a busy file fails here instead of partway
// through the writes.
SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
    db_.Exec("BEGIN IMMEDIATE");
}

// Any transaction not committed, for example one left by an exception, is rolled back; the result
// is ignored because a destructor must not throw.
SqliteTransaction::~SqliteTransaction() {
    if (open_)
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// open_ is cleared only after COMMIT succeeds, so a failed COMMIT is still rolled back by the
// destructor.
void SqliteTransaction::Commit() {
    db_.Exec("COMMIT");
    open_ = false;
}

} // namespace brellis
