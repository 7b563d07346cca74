#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::standin {

// Raised for failures of the database engine itself (disk full, corrupt file).
// The request dispatcher turns it into a 500 answer; callers never use it for
// expected outcomes such as "not found".
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prepared statements kept for reuse, keyed by their SQL text. Only used
// while the connection's lock is held.
class StatementCache {
public:
    ~StatementCache() { clear(); }
    void clear();
    sqlite3_stmt* take(sqlite3* db, std::string_view sql);
    void give_back(std::string_view sql, sqlite3_stmt* stmt);

private:
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> m_free;
};

// One prepared statement. Values are always bound, never spliced into the SQL
// text, so no outside input can change a statement's meaning.
class Statement {
public:
    Statement(sqlite3* db, StatementCache& cache, std::string_view sql);
    ~Statement();
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;

    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, char const* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, std::string const& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bind_blob(int index, std::string_view value);
    Statement& bind_null(int index);
    Statement& bind_optional(int index, std::optional<std::string> const& value);

    // Advances to the next row; false when there are no more rows.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::string text(int column) const;
    std::optional<std::string> optional_text(int column) const;
    int64_t integer(int column) const;
    bool is_null(int column) const;

private:
    sqlite3* m_db;
    StatementCache& m_cache;
    std::string m_sql;
    sqlite3_stmt* m_stmt { nullptr };
};

class Database;

// A handle that proves the caller holds the connection; statements are only
// made through it. Write transactions commit when the callback returns and
// roll back when it throws.
class Tx {
public:
    Tx(sqlite3* db, StatementCache& cache)
        : m_db(db)
        , m_cache(cache)
    {
    }
    Statement query(std::string_view sql) const { return Statement(m_db, m_cache, sql); }
    int64_t changes() const;
    // Writes the blob in `column` of the files row `rowid` to the file open
    // at `fd`, a piece at a time (never the whole blob in memory); false
    // when reading or writing fails.
    bool copy_file_data(int64_t rowid, int fd) const;

private:
    sqlite3* m_db;
    StatementCache& m_cache;
};

enum class CreateIfMissing { Yes, No };

// The default data folder's own name (under the user's data home).
inline constexpr char const* kDataFolderName = "quorvandelle-standin";

// Creates the folder (and any missing parents) readable by its owner only;
// the program's own data folder is tightened when it already exists.
void make_private_folder(std::filesystem::path const& folder);

class Database {
public:
    static std::unique_ptr<Database> open(std::string const& path);
    ~Database();

    // Reads run on a few connections of their own (WAL lets them read
    // beside the writer), so calls that only read do not queue behind each
    // other or behind a write.
    template <typename Fn> auto read(Fn&& fn)
    {
        if (m_readers.empty()) {
            std::lock_guard lock(m_mutex);
            Tx tx(m_db, m_cache);
            return fn(tx);
        }
        ReaderLease lease(*this);
        Tx tx(lease.reader().db, lease.reader().cache);
        return fn(tx);
    }

    // Every change runs in one IMMEDIATE transaction with synchronous=FULL in
    // WAL mode: once the callback's answer has been sent, the change is on
    // disk even if the process is killed right after.
    template <typename Fn> auto write(Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        exec("BEGIN IMMEDIATE");
        Tx tx(m_db, m_cache);
        try {
            if constexpr (std::is_void_v<decltype(fn(tx))>) {
                fn(tx);
                exec("COMMIT");
                return;
            } else {
                auto result = fn(tx);
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            exec_ignoring_errors("ROLLBACK");
            throw;
        }
    }

private:
    explicit Database(sqlite3* db)
        : m_db(db)
    {
    }
    void exec(char const* sql);
    void exec_ignoring_errors(char const* sql);
    void migrate();

    struct Reader {
        sqlite3* db { nullptr };
        StatementCache cache;
    };

    // Holds one free reader connection for as long as it lives. When every
    // reader is busy, callers queue and are handed a reader in the order they
    // came, so none waits behind a stream of later arrivals.
    class ReaderLease {
    public:
        explicit ReaderLease(Database& db);
        ~ReaderLease();
        ReaderLease(ReaderLease const&) = delete;
        ReaderLease& operator=(ReaderLease const&) = delete;
        Reader& reader() const { return *m_reader; }

    private:
        Database& m_db;
        Reader* m_reader;
    };

    sqlite3* m_db;
    std::mutex m_mutex;
    StatementCache m_cache;
    std::vector<std::unique_ptr<Reader>> m_readers;
    struct ReaderWait {
        std::condition_variable handed;
        Reader* reader { nullptr };
    };
    std::mutex m_readers_mutex;
    std::vector<Reader*> m_free_readers;
    std::deque<ReaderWait*> m_reader_queue;
};

} // namespace qv::standin
