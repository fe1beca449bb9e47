// A thin RAII layer over SQLite's C API: a connection, a prepared statement and a transaction, each
// released by its destructor. Every failure raises SqliteError with SQLite's own code and message, so the
// caller can tell a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB) from a full disk or a read-only folder.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace brellis {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // The primary result code (SQLITE_CORRUPT, SQLITE_FULL, ...), extended codes masked off.
    int Code() const { return code_ & 0xff; }
    // The file is not a database, or its pages are damaged.
    bool IsCorrupt() const;

private:
    int code_;
};

class SqliteDb {
public:
    SqliteDb() = default;
    // Opens (and with create, makes) the file; raises SqliteError when it cannot.
    SqliteDb(const std::string& path, bool readOnly, bool create);
    // Opens the file for reading as it lies, with no journal nor locks (SQLite's immutable mode): for a
    // file nobody writes, in a folder this program may not write.
    static SqliteDb Immutable(const std::string& path);
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    bool IsOpen() const { return db_ != nullptr; }
    void Close();
    // Runs one or more statements that return no rows of interest.
    void Exec(const std::string& sql);
    // The first column of the first row of a query as an integer (0 without a row).
    std::int64_t QueryInt(const std::string& sql);
    std::string QueryText(const std::string& sql);
    // True when SQLite opened the file for reading only (a read-only file or folder).
    bool ReadOnly() const;
    sqlite3* Handle() const { return db_; }
    // Raises SqliteError for a result code that is not a success, with the connection's message.
    void Throw(int rc, const std::string& what) const;

private:
    sqlite3* db_ = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteDb& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as in SQL.
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    SqliteStatement& Bind(int index, double value);
    SqliteStatement& BindText(int index, const std::string& value);
    SqliteStatement& BindBlob(int index, const std::string& bytes);
    SqliteStatement& BindNull(int index);

    // True while a row is there to read; false when the statement is done.
    bool Step();
    // Ready to run again with new parameters.
    void Reset();

    // Columns count from 0.
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::string Blob(int column) const;

private:
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back by the destructor unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void Commit();

private:
    SqliteDb& db_;
    bool open_ = true;
};

} // namespace brellis
