/*
 * Keeps the server's data in one SQLite file, with one connection held by the Database itself and
 * a pool of further connections for reading. Database::open prepares the file, brings the tables
 * up to date and only then fills the pool, from which a ReaderLease lends one connection at a
 * time. A Statement borrows a prepared statement from a StatementCache, is bound and stepped, and
 * gives it back when destroyed. Failures to open, prepare or step are thrown as DatabaseError,
 * while copying a stored file out reports failure by its result. Statements and leases must be
 * gone before the Database is destroyed.
 */
#include "db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>

namespace qv::standin {

// Finalizes only the idle statements. One that is still taken is not in the lists, so it has to be
// given back before this runs if its connection is to close.
void StatementCache::clear()
{
    for (auto& [sql, list] : m_free) {
        for (auto* stmt : list)
            sqlite3_finalize(stmt);
    }
    m_free.clear();
}

// Hands out an idle statement for exactly this SQL text or prepares a new one. The statement
// leaves the list while it is in use, so two uses of the same SQL at once get separate statements
// and cannot disturb each other's rows or bindings.
sqlite3_stmt* StatementCache::take(sqlite3* db, std::string_view sql)
{
    if (auto it = m_free.find(std::string(sql)); it != m_free.end() && !it->second.empty()) {
        auto* stmt = it->second.back();
        it->second.pop_back();
        return stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    // The length is passed because a string_view need not end in a zero byte.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("prepare failed: ") + sqlite3_errmsg(db));
    return stmt;
}

void StatementCache::give_back(std::string_view sql, sqlite3_stmt* stmt)
{
    // The reset ends a query that was left before its last row, which would otherwise keep its
    // read open. Clearing the bindings matters as well, because a reset keeps them and the next
    // user of this SQL would inherit old values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto& list = m_free[std::string(sql)];
    // At most four idle statements are kept for each SQL text; a fifth given back is finalized, so
    // a burst of nested uses does not stay in memory.
    if (list.size() >= 4) {
        sqlite3_finalize(stmt);
        return;
    }
    list.push_back(stmt);
}

// If take throws, the object was never constructed and its destructor does not run, so nothing is
// given back.
Statement::Statement(sqlite3* db, StatementCache& cache, std::string_view sql)
    : m_db(db)
    , m_cache(cache)
    , m_sql(sql)
    , m_stmt(cache.take(db, sql))
{
}

Statement::~Statement()
{
    m_cache.give_back(m_sql, m_stmt);
}

// Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so
// the caller's string may end before the statement is stepped.
Statement& Statement::bind(int index, std::string_view value)
{
    sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

// Stores the bytes as a BLOB rather than as TEXT. SQLite never treats a blob and a text as equal,
// so a value written with this has to be looked up with this too.
Statement& Statement::bind_blob(int index, std::string_view value)
{
    sqlite3_bind_blob(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind_null(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Statement& Statement::bind_optional(int index, std::optional<std::string> const& value)
{
    if (value)
        return bind(index, *value);
    return bind_null(index);
}

// Answers true while there is a row to read and false at the end. Everything else throws,
// including a broken constraint or a lock still held when the busy timeout runs out. Column values
// belong to the current row, so they must be read before the next step.
bool Statement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DatabaseError(std::string("step failed: ") + sqlite3_errmsg(m_db));
}

// Steps to the end and drops any rows, for statements run for their effect.
void Statement::run()
{
    while (step()) { }
}

std::string Statement::text(int column) const
{
    // Reading as a blob serves TEXT and BLOB columns alike and keeps embedded zero bytes. The size
    // is asked for after the pointer, since fetching the value may convert it and change its
    // length.
    auto* data = sqlite3_column_blob(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    // SQLite gives a null pointer for NULL and also for a blob of no bytes, so both come back as
    // an empty string; optional_text tells them apart.
    if (!data)
        return {};
    return std::string(static_cast<char const*>(data), static_cast<size_t>(size));
}

std::optional<std::string> Statement::optional_text(int column) const
{
    // The type is checked before the value is fetched, because SQLite leaves the column type
    // undefined once a fetch has converted the value.
    if (is_null(column))
        return std::nullopt;
    return text(column);
}

// NULL reads as 0 here, so a column that may be NULL needs is_null first.
int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::is_null(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// Streams the data column of one files row to fd in pieces, so that a large file is never held in
// memory whole. It takes the SQLite rowid, not the text id. The descriptor stays open, and after a
// false result part of the data may already have been written. Empty data succeeds without a
// write.
bool Tx::copy_file_data(int64_t rowid, int fd) const
{
    sqlite3_blob* blob = nullptr;
    // The 0 opens the blob for reading only. On failure SQLite leaves either null or a handle that
    // may be closed, and closing null does nothing.
    if (sqlite3_blob_open(m_db, "main", "files", "data", rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return false;
    }
    int const size = sqlite3_blob_bytes(blob);
    char piece[64 * 1024];
    bool ok = true;
    for (int at = 0; ok && at < size;) {
        // The last piece is shorter: 100000 bytes go out as 65536 and then 34464.
        int const n = std::min<int>(sizeof piece, size - at);
        ok = sqlite3_blob_read(blob, piece, n, at) == SQLITE_OK;
        // write may accept less than it was given, so the rest is offered again from where it
        // stopped. A call interrupted by a signal is repeated; any other error, or a write of
        // nothing, ends both loops.
        for (int written = 0; ok && written < n;) {
            ssize_t w = ::write(fd, piece + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            written += static_cast<int>(std::max<ssize_t>(w, 0));
        }
        at += n;
    }
    sqlite3_blob_close(blob);
    return ok;
}

// Counts the rows of the latest INSERT, UPDATE or DELETE on this connection, without those changed
// by triggers or cascades. Ask right after the statement, before another write replaces the
// number.
int64_t Tx::changes() const
{
    return sqlite3_changes(m_db);
}

namespace {

// Reads beyond this many at once wait in the queue of ReaderLease.
constexpr int kReaderConnections = 8;

// SQLite counts every allocation under one process-wide mutex unless told
// not to, which makes the reader connections take turns. The counts are
// never read here. The setting only takes before the library starts; when
// something else started it first, it stays as it was.
void configure_sqlite_once()
{
    static std::once_flag once;
    // sqlite3_config must not run alongside other SQLite calls, so threads opening databases
    // together wait here until the first has finished.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// One connection to the database file; the writer and every reader wait up
// to five seconds for a lock.
sqlite3* open_connection(std::string const& path)
{
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the error text and has to be
        // closed. The message is copied first because closing frees it.
        std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw DatabaseError("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(raw, 5000);
    return raw;
}

} // namespace

// The order matters: permissions are set before SQLite writes anything, the library is configured
// before its first connection, and the tables exist before a reader opens.
std::unique_ptr<Database> Database::open(std::string const& path)
{
    std::filesystem::path file(path);
    if (file.has_parent_path())
        make_private_folder(file.parent_path());
    // The file holds the token secret and the password hashes: only its
    // owner may read it. SQLite gives the -wal and -shm files the mode of
    // the database file; files left by an older start are tightened too.
    if (int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // chmod simply fails for a side file that does not exist, and that result is ignored.
    for (char const* suffix : { "", "-wal", "-shm", "-journal" })
        ::chmod((path + suffix).c_str(), 0600);
    configure_sqlite_once();
    std::unique_ptr<Database> db(new Database(open_connection(path)));
    // With a write-ahead log, readers go on seeing the last committed state while a write is under
    // way. The mode is stored in the file, so the reader connections below need not set it.
    db->exec("PRAGMA journal_mode=WAL");
    // Syncs the log at every commit, so that a committed change survives a power cut.
    db->exec("PRAGMA synchronous=FULL");
    // SQLite enforces foreign keys per connection and this turns it on; without it the ON DELETE
    // CASCADE clauses in the schema would do nothing.
    db->exec("PRAGMA foreign_keys=ON");
    db->migrate();
    for (int i = 0; i < kReaderConnections; ++i) {
        auto reader = std::make_unique<Reader>();
        reader->db = open_connection(path);
        sqlite3_exec(reader->db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        // m_readers owns the connections and m_free_readers only points to the idle ones, so the
        // pointer is taken before the unique_ptr is moved away.
        db->m_free_readers.push_back(reader.get());
        db->m_readers.push_back(std::move(reader));
    }
    return db;
}

// Borrows a reader connection for the lifetime of the lease, blocking without a time limit when
// none is free. Waiting threads are served in order of arrival.
Database::ReaderLease::ReaderLease(Database& db)
    : m_db(db)
{
    std::unique_lock lock(db.m_readers_mutex);
    // A free reader is taken only when nobody is queued, so a newcomer cannot pass a waiting
    // thread.
    if (!db.m_free_readers.empty() && db.m_reader_queue.empty()) {
        m_reader = db.m_free_readers.back();
        db.m_free_readers.pop_back();
        return;
    }
    // The queue holds a pointer to this local object, which stays valid because the constructor
    // does not return before a reader has been handed over.
    ReaderWait wait;
    db.m_reader_queue.push_back(&wait);
    // The wait releases the mutex so that leases can end meanwhile, and the condition sends a
    // spurious wake-up back to sleep.
    wait.handed.wait(lock, [&] { return wait.reader != nullptr; });
    m_reader = wait.reader;
}

Database::ReaderLease::~ReaderLease()
{
    std::lock_guard lock(m_db.m_readers_mutex);
    if (m_db.m_reader_queue.empty()) {
        m_db.m_free_readers.push_back(m_reader);
        return;
    }
    // The reader goes straight to the longest waiting thread and never passes through the free
    // list, where another thread could take it first.
    ReaderWait* next = m_db.m_reader_queue.front();
    m_db.m_reader_queue.pop_front();
    next->reader = m_reader;
    // Notifying under the lock is needed: the condition variable lives on the waiter's stack, and
    // the waiter could otherwise see its reader, return and destroy it before this call is done.
    next->handed.notify_one();
}

Database::~Database()
{
    // A connection with statements still prepared would refuse to close.
    for (auto& reader : m_readers) {
        reader->cache.clear();
        sqlite3_close(reader->db);
    }
    // This cache belongs to the Database's own connection, which is closed last, after the
    // readers.
    m_cache.clear();
    sqlite3_close(m_db);
}

// Creates the folder with any missing parents and limits the new ones to their owner. Nothing is
// thrown: if creation fails, opening the database file fails afterwards and reports it.
void make_private_folder(std::filesystem::path const& folder)
{
    std::error_code ec;
    std::filesystem::path missing;
    // Walks up to the first folder that exists, leaving the topmost absent one in missing. For
    // /a/b/c where only /a exists, missing is first /a/b/c and then /a/b. This has to happen
    // before the creation, after which new and old folders look the same.
    for (auto part = folder; !part.empty() && !std::filesystem::exists(part, ec); part = part.parent_path()) {
        missing = part;
        // The root is its own parent, so without this the walk would never end.
        if (part == part.parent_path())
            break;
    }
    std::filesystem::create_directories(folder, ec);
    // Folders made here, and the program's own data folder, are private;
    // a folder the user named for other things keeps its mode.
    if (!missing.empty()) {
        for (auto part = folder;; part = part.parent_path()) {
            ::chmod(part.c_str(), 0700);
            // Tested after the chmod, so that the topmost new folder is included: in the example
            // /a/b/c and /a/b change and /a keeps its mode.
            if (part == missing || part == part.parent_path())
                break;
        }
    } else if (folder.filename() == kDataFolderName) {
        ::chmod(folder.c_str(), 0700);
    }
}

// Runs one or more statements in turn and stops at the first that fails; the ones before it stay
// in effect unless the SQL opened a transaction.
void Database::exec(char const* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the error text, so it is copied and then freed before the throw.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

// Neither throws nor reports anything, so it suits only statements whose failure the caller can
// live with.
void Database::exec_ignoring_errors(char const* sql)
{
    sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

// Creates the tables in one transaction, then adds later columns one by one. CREATE TABLE IF NOT
// EXISTS leaves an existing table as it is, so a column new to an old file needs its own ALTER
// TABLE below. BEGIN IMMEDIATE takes the write lock at once, and the recount of space_counts
// shares the transaction, so no other connection sees the counts emptied.
void Database::migrate()
{
    // The schema is created idempotently so that the server starts on an
    // existing file as well as on none.
    exec(R"SQL(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash BLOB NOT NULL,
  password_salt BLOB NOT NULL,
  password_iterations INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash BLOB PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  spent_at INTEGER
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS spaces (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  is_public INTEGER NOT NULL DEFAULT 0,
  public_token TEXT,
  learning_path TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
-- A user's spaces in the order their lists show them, newest change first
-- and then by id, so that a page is read off the index without sorting.
CREATE INDEX IF NOT EXISTS spaces_owner_listed ON spaces(owner_id, updated_at DESC, id);
DROP INDEX IF EXISTS spaces_owner;
-- How many spaces each user owns, kept by the triggers below, so that a
-- page of a long list is counted without reading the whole list; worked
-- out afresh at every start, so a file from before it counts right too.
CREATE TABLE IF NOT EXISTS space_counts (
  owner_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  spaces INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS space_counts_insert AFTER INSERT ON spaces BEGIN
  INSERT INTO space_counts (owner_id, spaces) VALUES (new.owner_id, 1)
    ON CONFLICT(owner_id) DO UPDATE SET spaces = spaces + 1;
END;
CREATE TRIGGER IF NOT EXISTS space_counts_delete AFTER DELETE ON spaces BEGIN
  UPDATE space_counts SET spaces = spaces - 1 WHERE owner_id = old.owner_id;
END;
CREATE TRIGGER IF NOT EXISTS space_counts_owner AFTER UPDATE OF owner_id ON spaces
  WHEN new.owner_id <> old.owner_id BEGIN
  UPDATE space_counts SET spaces = spaces - 1 WHERE owner_id = old.owner_id;
  INSERT INTO space_counts (owner_id, spaces) VALUES (new.owner_id, 1)
    ON CONFLICT(owner_id) DO UPDATE SET spaces = spaces + 1;
END;
DELETE FROM space_counts;
INSERT INTO space_counts (owner_id, spaces) SELECT owner_id, COUNT(*) FROM spaces GROUP BY owner_id;
CREATE TABLE IF NOT EXISTS space_shares (
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (space_id, email)
);
CREATE INDEX IF NOT EXISTS space_shares_email ON space_shares(email);
CREATE TABLE IF NOT EXISTS resources (
  id TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  title TEXT NOT NULL,
  link TEXT NOT NULL,
  resource_type TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  metadata TEXT NOT NULL DEFAULT '{}',
  extraction_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS resources_space ON resources(space_id, position);
CREATE INDEX IF NOT EXISTS resources_extraction ON resources(extraction_id);
CREATE TABLE IF NOT EXISTS playlists (
  id TEXT PRIMARY KEY,
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS playlist_items (
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  resource_id TEXT NOT NULL REFERENCES resources(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  PRIMARY KEY (playlist_id, resource_id)
);
CREATE INDEX IF NOT EXISTS playlist_items_resource ON playlist_items(resource_id);
CREATE TABLE IF NOT EXISTS analyses (
  resource_id TEXT PRIMARY KEY REFERENCES resources(id) ON DELETE CASCADE,
  analysis_id TEXT NOT NULL UNIQUE,
  signal TEXT NOT NULL,
  question TEXT NOT NULL,
  extraction TEXT NOT NULL,
  map_version INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS memory_sections (
  id TEXT PRIMARY KEY,
  resource_id TEXT NOT NULL REFERENCES resources(id) ON DELETE CASCADE,
  section_key TEXT NOT NULL,
  branch_index INTEGER NOT NULL,
  posts TEXT NOT NULL,
  UNIQUE (resource_id, section_key)
);
CREATE TABLE IF NOT EXISTS memory_status (
  memory_id TEXT NOT NULL REFERENCES memory_sections(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  learning_status TEXT,
  signal_usefulness TEXT,
  PRIMARY KEY (memory_id, user_id)
);
CREATE TABLE IF NOT EXISTS files (
  id TEXT PRIMARY KEY,
  resource_id TEXT NOT NULL REFERENCES resources(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  file_type TEXT NOT NULL,
  entity_name TEXT NOT NULL DEFAULT '',
  data BLOB NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS files_resource ON files(resource_id, created_at);
CREATE INDEX IF NOT EXISTS files_user ON files(user_id);
CREATE TABLE IF NOT EXISTS threads (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  resource_id TEXT NOT NULL REFERENCES resources(id) ON DELETE CASCADE,
  created_by TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  position_x TEXT NOT NULL,
  position_y TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS threads_resource ON threads(resource_id, seq);
CREATE TABLE IF NOT EXISTS comments (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  thread_id TEXT NOT NULL REFERENCES threads(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  comment TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS comments_thread ON comments(thread_id, seq);
CREATE TABLE IF NOT EXISTS reactions (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  comment_id TEXT NOT NULL REFERENCES comments(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  emoji TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (comment_id, user_id, emoji)
);
CREATE TABLE IF NOT EXISTS analysis_quota (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  used INTEGER NOT NULL,
  PRIMARY KEY (user_id, day)
);
CREATE TABLE IF NOT EXISTS analytics_events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  api_key TEXT NOT NULL,
  event TEXT NOT NULL,
  distinct_id TEXT NOT NULL,
  properties TEXT NOT NULL,
  timestamp TEXT NOT NULL,
  received_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS user_memories (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  memory_type TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 0,
  payload TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS user_memories_user ON user_memories(user_id, memory_type, created_at);
CREATE TABLE IF NOT EXISTS organizations (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  org_name TEXT NOT NULL,
  org_url TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS org_members (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  roles TEXT NOT NULL,
  status TEXT NOT NULL,
  invited_by TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  UNIQUE (org_id, user_id)
);
CREATE INDEX IF NOT EXISTS org_members_user ON org_members(user_id);
CREATE TABLE IF NOT EXISTS org_invitations (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  roles TEXT NOT NULL,
  invited_by TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  UNIQUE (org_id, email)
);
CREATE INDEX IF NOT EXISTS org_invitations_email ON org_invitations(email);
CREATE TABLE IF NOT EXISTS subscriptions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  price_id TEXT NOT NULL,
  user_seats INTEGER NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS billing_pages (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  price_id TEXT NOT NULL DEFAULT '',
  promo_code TEXT NOT NULL DEFAULT '',
  additional_users INTEGER NOT NULL DEFAULT 0,
  state TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS payments (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  price_id TEXT NOT NULL,
  amount_cents INTEGER NOT NULL,
  promo_code TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS payments_user ON payments(user_id, created_at);
CREATE TABLE IF NOT EXISTS bug_reports (
  id TEXT PRIMARY KEY,
  description TEXT NOT NULL,
  screenshot TEXT,
  user_email TEXT NOT NULL,
  user_agent TEXT NOT NULL,
  timestamp TEXT NOT NULL,
  url TEXT NOT NULL,
  received_at TEXT NOT NULL
);
COMMIT;
)SQL");
    // Refresh tokens belong to the sign-in that began their chain.
    bool has_session = read([](Tx& tx) {
        return tx.query("SELECT 1 FROM pragma_table_info('refresh_tokens') WHERE name = 'session_id'").step();
    });
    // With foreign keys on, SQLite accepts an added REFERENCES column only if it defaults to NULL,
    // so tokens from before it have no session.
    if (!has_session)
        exec("ALTER TABLE refresh_tokens ADD COLUMN session_id TEXT REFERENCES sessions(id) ON DELETE CASCADE");
    // A space counts its changes, so that a save made from an older copy is
    // recognised; spaces made before the count start at 1.
    bool has_revision = read(
        [](Tx& tx) { return tx.query("SELECT 1 FROM pragma_table_info('spaces') WHERE name = 'revision'").step(); });
    // An added NOT NULL column must have a default other than NULL, which SQLite also gives to the
    // existing rows.
    if (!has_revision)
        exec("ALTER TABLE spaces ADD COLUMN revision INTEGER NOT NULL DEFAULT 1");
    // When a reader marked an insight learned, for the learning figures by
    // day; insights marked before the time was kept count on no day.
    bool has_learned_at = read([](Tx& tx) {
        return tx.query("SELECT 1 FROM pragma_table_info('memory_status') WHERE name = 'learned_at'").step();
    });
    // Each column is checked and added separately, so a start that was cut short between them is
    // completed by the next one.
    if (!has_learned_at)
        exec("ALTER TABLE memory_status ADD COLUMN learned_at TEXT");
}

} // namespace qv::standin
