#include "core/db/sqlconnection.h"

#include "core/db/accessfunctions.h"
#include "core/db/commitfence.h"
#include "core/db/enginefailure.h"
#include "core/db/sqltranslate.h"
#include "core/util/datetext.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <cerrno>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>
#include <sqlite3.h>

// The prepared statements of one text, reset and without values, waiting
// for reuse; the text as SQLite runs it; when one of them was last taken.
struct SqlKeptStatements {
    QString sql;
    std::vector<sqlite3_stmt *> idle;
    quint64 lastTaken = 0;
};

namespace {

// QHash's own hash of a text, with its seed (std::hash<QString> hashes
// without one, the slower way).
struct TextHash {
    size_t operator()(const QString &text) const noexcept { return qHash(text, QHashSeed::globalSeed()); }
};

using KeptTexts = std::unordered_map<QString, SqlKeptStatements, TextHash>;

// A text that owns its characters: `text` itself where it does (sharing
// them), else a copy (of a literal, or of raw data its owner may write over).
QString OwnedText(const QString &text)
{
    return text.data_ptr().isMutable() ? text : QString(text.constData(), text.size());
}

} // namespace

// One open database connection with what it keeps between uses.
struct SqlConnection::Handle {
    sqlite3 *db = nullptr;
    QString path;
    // The statements of the callers' texts, found with one look-up of the
    // text; a query keeps where its statement goes back (the map's entries
    // stay where they are while it grows). Texts with date literals, whose
    // translation carries values of their own, are kept by that translation,
    // and so are texts beyond those the first map keeps.
    KeptTexts texts;
    KeptTexts translations;
    // The texts of `texts` looked up last, by where their characters are: a
    // caller's text made once (a literal, a statement built before a loop)
    // is found again without hashing and comparing it. A place keeps the
    // text it names, so characters the text owns cannot become another
    // text's while it is here; characters it does not own (a literal, raw
    // data) are compared with the copy the place keeps of them.
    struct RecentText {
        const QChar *at = nullptr;
        qsizetype size = 0;
        QString text; // the caller's (sharing its characters) or a copy of them
        SqlKeptStatements *kept = nullptr;
    };
    std::array<RecentText, 256> recent;
    RecentText &recentPlaceOf(const QString &sql)
    {
        const auto at = quintptr(sql.constData());
        return recent[((at >> 4) ^ (at >> 12)) % recent.size()];
    }
    SqlKeptStatements *recentlyFound(const QString &sql)
    {
        const RecentText &r = recentPlaceOf(sql);
        if (!r.kept || r.at != sql.constData() || r.size != sql.size())
            return nullptr;
        if (!sql.data_ptr().isMutable()
            && std::memcmp(sql.constData(), r.text.constData(), size_t(sql.size()) * sizeof(QChar)) != 0)
            return nullptr;
        return r.kept;
    }
    void noteFound(const QString &sql, SqlKeptStatements *kept)
    {
        recentPlaceOf(sql) = {sql.constData(), sql.size(), OwnedText(sql), kept};
    }
    int idleStatements = 0; // waiting in either map
    quint64 takes = 0;      // statements taken so far (the clock of lastTaken)
    // The idle statements of the text taken least recently: the one to
    // finalize when a statement given back finds every place taken.
    SqlKeptStatements *leastRecentlyTaken()
    {
        SqlKeptStatements *oldest = nullptr;
        for (KeptTexts *kept : {&texts, &translations})
            for (auto &[text, statements] : *kept)
                if (!statements.idle.empty() && (!oldest || statements.lastTaken < oldest->lastTaken))
                    oldest = &statements;
        return oldest;
    }
    struct TableColumns {
        QStringList names;
        QSet<QString> lowered;
    };
    QHash<QString, TableColumns> columns;      // lower-case table → its columns
    // table as asked → the column lists found complete (compared as lists,
    // without making a key of their names)
    QHash<QString, std::vector<QStringList>> knownColumnLists;
    // the last list found complete, asked for again row after row by a
    // loop of inserts
    QString lastCompleteTable;
    QStringList lastCompleteColumns;
    void forgetColumns()
    {
        columns.clear();
        knownColumnLists.clear();
        lastCompleteTable.clear();
        lastCompleteColumns.clear();
    }
    qint64 schemaVersion = -1;                 // of the cached columns
    bool schemaChecked = false;                // the version above is current (since opened or taken)
    qint64 idleSince = 0;                      // ms, while pooled
    int commitsUnderWay = 0;                   // let through by the commit fence in the running step

    ~Handle()
    {
        if (!db)
            return;
        for (const auto *kept : {&texts, &translations})
            for (const auto &[text, statements] : *kept)
                for (sqlite3_stmt *st : statements.idle)
                    sqlite3_finalize(st);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }
};

namespace {

constexpr int kBusyTimeoutMs = 15000;
constexpr int kCachedStatements = 64;
constexpr size_t kKeptTexts = 256; // per map
constexpr size_t kKeptColumnLists = 64; // per table
constexpr int kIdlePerDefinition = 8;
constexpr qint64 kIdleExpiryMs = 600000;

QString ErrorText(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no connection"); }

// Every commit asks the commit fence (core/db/commitfence.h); non-zero turns
// it into a rollback.
int CommitHook(void *handle)
{
    if (!commitfence::LetCommit())
        return 1;
    ++static_cast<SqlConnection::Handle *>(handle)->commitsUnderWay;
    return 0;
}

// After a step: the commits it made are written (or failed).
void EndCommitsOf(SqlConnection::Handle *h)
{
    if (h && h->commitsUnderWay)
        commitfence::CommitsEnded(std::exchange(h->commitsUnderWay, 0));
}

// Why a statement failed: the fence's refusal in words, else the engine's.
QString StepErrorText(sqlite3 *db, int rc)
{
    return rc == SQLITE_CONSTRAINT_COMMITHOOK ? kCommitsClosedText : ErrorText(db);
}

struct Definition {
    QString path;
    quint64 generation = 0;
};

struct Pool {
    QMutex mutex;
    QHash<QString, Definition> definitions;
    std::map<QString, std::vector<std::unique_ptr<SqlConnection::Handle>>> idle;
    quint64 nextGeneration = 1;
    QElapsedTimer clock;
    Pool() { clock.start(); }
};

Pool &ThePool()
{
    static Pool pool;
    return pool;
}

// The definition of that name, with the pool's mutex held; throws SqlError
// for a name never registered.
const Definition &DefinitionOf(const Pool &p, const QString &name)
{
    const auto def = p.definitions.constFind(name);
    if (def == p.definitions.cend())
        throw SqlError(QStringLiteral("unknown connection definition: %1").arg(name));
    return *def;
}

} // namespace

int EngineFailureCode(sqlite3 *db, int rc)
{
    const int primary = rc & 0xff;
    if (db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN)) {
        const int system = sqlite3_system_errno(db);
        if (system == ENOSPC || system == EDQUOT)
            return SQLITE_FULL;
    }
    return rc;
}

void RegisterConnectionDefinition(const QString &name, const QString &path)
{
    std::vector<std::unique_ptr<SqlConnection::Handle>> closing;
    Pool &p = ThePool();
    QMutexLocker lock(&p.mutex);
    p.definitions.insert(name, Definition{path, p.nextGeneration++});
    closing = std::move(p.idle[name]);
    p.idle.erase(name);
}

void ClearConnectionDefinitions()
{
    Pool &p = ThePool();
    QMutexLocker lock(&p.mutex);
    p.definitions.clear();
    p.idle.clear();
}

void CloseIdleConnections()
{
    Pool &p = ThePool();
    QMutexLocker lock(&p.mutex);
    p.idle.clear();
}

QString ConnectionDefinitionPath(const QString &name)
{
    Pool &p = ThePool();
    QMutexLocker lock(&p.mutex);
    return p.definitions.value(name).path;
}

// --- binding -------------------------------------------------------------

namespace {

// A short plain-ASCII text goes in as the UTF-8 it already is, copied once
// by SQLite; any other text as UTF-16, which SQLite turns into the
// database's encoding. The stored bytes are the same either way.
void BindText(sqlite3_stmt *stmt, int index, QStringView s)
{
    constexpr qsizetype kShort = 128;
    if (s.size() <= kShort) {
        char ascii[kShort];
        qsizetype i = 0;
        for (; i < s.size() && s[i].unicode() < 0x80; ++i)
            ascii[i] = char(s[i].unicode());
        if (i == s.size()) {
            sqlite3_bind_text(stmt, index, ascii, int(i), SQLITE_TRANSIENT);
            return;
        }
    }
    sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

} // namespace

void BindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    // the keys and counts of every paged read: bound without a conversion
    const int type = v.typeId();
    if ((type == QMetaType::LongLong || type == QMetaType::Int) && !v.isNull()) {
        sqlite3_bind_int64(stmt, index,
                           type == QMetaType::LongLong ? *static_cast<const qlonglong *>(v.constData())
                                                       : *static_cast<const int *>(v.constData()));
        return;
    }
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case QMetaType::QDate:
        v.toDate().isValid() ? void(BindValue(stmt, index, DateText(v.toDate()))) : void(sqlite3_bind_null(stmt, index));
        return;
    case QMetaType::QDateTime:
        v.toDateTime().isValid() ? void(BindValue(stmt, index, DateTimeText(v.toDateTime())))
                                 : void(sqlite3_bind_null(stmt, index));
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QString:
        BindText(stmt, index, *static_cast<const QString *>(v.constData()));
        return;
    default:
        BindText(stmt, index, v.toString());
        return;
    }
}

// --- SqlQuery --------------------------------------------------------------

SqlQuery::SqlQuery(SqlConnection *conn, sqlite3_stmt *stmt, SqlKeptStatements *kept)
    : conn_(conn), stmt_(stmt), kept_(kept)
{
}

SqlQuery::SqlQuery(SqlQuery &&o) noexcept : conn_(o.conn_), stmt_(o.stmt_), kept_(o.kept_)
{
    o.stmt_ = nullptr;
}

SqlQuery::~SqlQuery()
{
    if (stmt_)
        conn_->giveBack(stmt_, kept_);
}

bool SqlQuery::next()
{
    const int rc = sqlite3_step(stmt_);
    EndCommitsOf(conn_->h_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqlError(StepErrorText(conn_->db_, rc), QString::fromUtf8(sqlite3_sql(stmt_)),
                   EngineFailureCode(conn_->db_, rc));
}

int SqlQuery::columnCount() const { return sqlite3_column_count(stmt_); }

QString SqlQuery::columnName(int col) const { return QString::fromUtf8(sqlite3_column_name(stmt_, col)); }

QString SqlQuery::declaredType(int col) const
{
    const char *t = sqlite3_column_decltype(stmt_, col);
    return t ? QString::fromUtf8(t) : QString();
}

bool SqlQuery::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

QVariant SqlQuery::value(int col) const
{
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt_, col));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, col);
    case SQLITE_TEXT: return textValue(col);
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(stmt_, col);
        return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, col));
    }
    default: return {};
    }
}

qlonglong SqlQuery::intValue(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqlQuery::doubleValue(int col) const { return sqlite3_column_double(stmt_, col); }

QString SqlQuery::textValue(int col) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
}

// --- SqlConnection -----------------------------------------------------------

SqlConnection::SqlConnection() = default;

SqlConnection::SqlConnection(const QString &definitionName)
{
    Pool &p = ThePool();
    QString path;
    {
        QMutexLocker lock(&p.mutex);
        const Definition &def = DefinitionOf(p, definitionName);
        path = def.path;
        generation_ = def.generation;
        auto &idle = p.idle[definitionName];
        const qint64 now = p.clock.elapsed();
        // drop the ones idle for too long, then take the most recent
        std::erase_if(idle, [now](const auto &h) { return now - h->idleSince > kIdleExpiryMs; });
        if (!idle.empty()) {
            h_ = std::move(idle.back());
            idle.pop_back();
        }
    }
    definition_ = definitionName;
    if (!h_) {
        openPath(path, false);
        return;
    }
    db_ = h_->db;
    // the schema may have changed while it waited (an upgrade): the columns
    // it remembers are checked when they are next asked for
    h_->schemaChecked = false;
}

SqlConnection SqlConnection::openFile(const QString &path, bool create)
{
    SqlConnection c;
    c.openPath(path, create);
    return c;
}

SqlConnection::SqlConnection(SqlConnection &&o) noexcept
    : h_(std::move(o.h_)), db_(o.db_), definition_(std::move(o.definition_)), generation_(o.generation_)
{
    o.db_ = nullptr;
}

QString SqlConnection::path() const { return h_ ? h_->path : QString(); }

void SqlConnection::openPath(const QString &path, bool create)
{
    h_ = std::make_unique<Handle>();
    h_->path = path;
    if (!create && !QFileInfo::exists(path))
        throw SqlError(QStringLiteral("database file not found: %1").arg(path));
    // An empty file would silently become a new, empty database (setting the
    // journal mode writes one): that is creating, which only create may do.
    if (!create && QFileInfo(path).size() == 0)
        throw SqlError(QStringLiteral("database file is empty: %1").arg(path));
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h_->db, flags, nullptr);
    db_ = h_->db;
    if (rc != SQLITE_OK)
        throw SqlError(ErrorText(db_), {}, EngineFailureCode(db_, rc)); // the handle closes it
    setUp();
}

void SqlConnection::AdoptIdle(const QString &definitionName, sqlite3 *db)
{
    SqlConnection c;
    c.h_ = std::make_unique<Handle>();
    c.h_->db = db; // closed by the handle from here on
    c.db_ = db;
    {
        Pool &p = ThePool();
        QMutexLocker lock(&p.mutex);
        const Definition &def = DefinitionOf(p, definitionName);
        c.h_->path = def.path;
        c.generation_ = def.generation;
    }
    c.setUp();
    c.definition_ = definitionName; // set up: the destructor puts it with the idle ones
}

void SqlConnection::setUp()
{
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_commit_hook(db_, CommitHook, h_.get());
    RegisterAccessFunctions(db_);
    execScript(QStringLiteral("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL;"));
    // WAL is kept in the file; asking again costs nothing once it is set.
    const QString mode = scalar(QStringLiteral("PRAGMA journal_mode")).toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
}

SqlConnection::~SqlConnection()
{
    if (!h_ || !db_)
        return; // moved from, or a file that never opened
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (definition_.isEmpty())
        return; // the handle closes it
    Pool &p = ThePool();
    QMutexLocker lock(&p.mutex);
    const auto def = p.definitions.constFind(definition_);
    auto &idle = p.idle[definition_];
    if (def == p.definitions.cend() || def->generation != generation_ || idle.size() >= kIdlePerDefinition)
        return; // the definition changed meanwhile, or enough wait already
    h_->idleSince = p.clock.elapsed();
    idle.push_back(std::move(h_));
}

sqlite3_stmt *SqlConnection::prepare(const QString &sql, SqlKeptStatements *kept)
{
    if (kept)
        kept->lastTaken = ++h_->takes;
    if (kept && !kept->idle.empty()) {
        sqlite3_stmt *s = kept->idle.back();
        kept->idle.pop_back();
        --h_->idleStatements;
        return s;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw SqlError(ErrorText(db_), sql, EngineFailureCode(db_, rc));
    }
    if (!stmt)
        throw SqlError(QStringLiteral("empty statement"), sql);
    // one statement per call: what follows it may only be blanks, semicolons
    // and comments, never a statement that would silently not run
    if (tail && !IsBlankSql(tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(stmt);
        throw SqlError(QStringLiteral("text after the first statement"), sql);
    }
    return stmt;
}

void SqlConnection::giveBack(sqlite3_stmt *stmt, SqlKeptStatements *kept)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!h_ || !kept) {
        sqlite3_finalize(stmt);
        return;
    }
    if (h_->idleStatements >= kCachedStatements) {
        // a loop's statement stays; a place is made by the text taken least
        // recently (the one-off statements of a script before it, say)
        SqlKeptStatements *oldest = h_->leastRecentlyTaken();
        if (!oldest || oldest->lastTaken >= kept->lastTaken) {
            sqlite3_finalize(stmt);
            return;
        }
        sqlite3_finalize(oldest->idle.back());
        oldest->idle.pop_back();
        --h_->idleStatements;
    }
    kept->idle.push_back(stmt);
    ++h_->idleStatements;
}

namespace {

// Where the statements of `text` (as SQLite runs it) wait in `map`, made
// there when the map has room; null otherwise.
SqlKeptStatements *KeptIn(KeptTexts &map, const QString &key, const QString &text)
{
    const auto it = map.find(key);
    if (it != map.end())
        return &it->second;
    if (map.size() >= kKeptTexts)
        return nullptr;
    return &map.emplace(OwnedText(key), SqlKeptStatements{OwnedText(text), {}}).first->second;
}

} // namespace

SqlQuery SqlConnection::query(const QString &sql, const QList<QVariant> &params)
{
    if (!db_)
        throw SqlError(QStringLiteral("connection is closed"), sql);
    // The text alone decides the translation unless it holds date literals,
    // which become values of their own: a text seen before is found at once,
    // with the statements it left.
    SqlKeptStatements *kept = nullptr;
    TranslatedSql t;
    const QList<QVariant> *values = &params;
    if (SqlKeptStatements *found = h_->recentlyFound(sql)) {
        kept = found;
    } else if (const auto seen = h_->texts.find(sql); seen != h_->texts.end()) {
        kept = &seen->second;
        h_->noteFound(sql, kept);
    } else {
        t = TranslateSql(sql, params);
        values = &t.params;
        if (!sql.contains(u'#') && (kept = KeptIn(h_->texts, sql, t.sql)))
            h_->noteFound(sql, kept);
        if (!kept) // a text with date literals, or more texts than are kept
            kept = KeptIn(h_->translations, t.sql, t.sql);
    }
    const QString &runs = kept ? kept->sql : t.sql;
    sqlite3_stmt *stmt = prepare(runs, kept);
    SqlQuery q(this, stmt, kept);
    // behind the exit's commit fence a write is refused before it runs (a
    // connection's own settings still run: the engine counts them as writes)
    if (!commitfence::WritesAllowedHere() && !sqlite3_stmt_readonly(stmt)
        && !runs.trimmed().startsWith(QLatin1String("pragma"), Qt::CaseInsensitive))
        throw SqlError(kCommitsClosedText, sql, SQLITE_CONSTRAINT_COMMITHOOK);
    if (sqlite3_bind_parameter_count(stmt) != values->size())
        throw SqlError(QStringLiteral("statement takes %1 values, %2 given")
                           .arg(sqlite3_bind_parameter_count(stmt))
                           .arg(values->size()),
                       sql);
    for (qsizetype i = 0; i < values->size(); ++i)
        BindValue(stmt, int(i + 1), (*values)[i]);
    return q;
}

int SqlConnection::exec(const QString &sql, const QList<QVariant> &params)
{
    SqlQuery q = query(sql, params);
    while (q.next()) {
    }
    return sqlite3_changes(db_);
}

void SqlConnection::execScript(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    EndCommitsOf(h_.get());
    if (rc != SQLITE_OK) {
        const QString msg = rc == SQLITE_CONSTRAINT_COMMITHOOK ? kCommitsClosedText
                            : err                              ? QString::fromUtf8(err)
                                                               : ErrorText(db_);
        sqlite3_free(err);
        throw SqlError(msg, sql.left(200), EngineFailureCode(db_, rc));
    }
    h_->forgetColumns();
}

QVariant SqlConnection::scalar(const QString &sql, const QList<QVariant> &params)
{
    SqlQuery q = query(sql, params);
    if (!q.next())
        return {};
    const QVariant v = q.value(0);
    while (q.next()) {
    }
    return v;
}

qlonglong SqlConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool SqlConnection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

QString SqlConnection::lastErrorMessage() const { return ErrorText(db_); }

namespace {

// Forgets the remembered columns of a connection taken from the pool when
// the schema changed while it waited.
void CheckSchemaAfterWait(SqlConnection &conn, SqlConnection::Handle &h)
{
    if (h.schemaChecked)
        return;
    const qint64 version = conn.scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    if (version != h.schemaVersion) {
        h.forgetColumns();
        h.schemaVersion = version;
    }
    h.schemaChecked = true;
}

// The columns of a table as the connection has them (asked once).
const SqlConnection::Handle::TableColumns &TableColumnsOf(SqlConnection &conn, SqlConnection::Handle &h,
                                                          const QString &table)
{
    CheckSchemaAfterWait(conn, h);
    const QString key = table.toLower();
    const auto it = h.columns.constFind(key);
    if (it != h.columns.cend())
        return it.value();
    SqlConnection::Handle::TableColumns cols;
    {
        SqlQuery q = conn.query(QStringLiteral("select name from pragma_table_info(?)"), {table});
        while (q.next()) {
            cols.names << q.textValue(0);
            cols.lowered.insert(cols.names.last().toLower());
        }
    }
    return h.columns.insert(key, cols).value();
}

} // namespace

QStringList SqlConnection::columns(const QString &table) { return TableColumnsOf(*this, *h_, table).names; }

bool SqlConnection::hasTable(const QString &table) { return !TableColumnsOf(*this, *h_, table).names.isEmpty(); }

bool SqlConnection::hasColumn(const QString &table, const QString &column)
{
    return TableColumnsOf(*this, *h_, table).lowered.contains(column.toLower());
}

bool SqlConnection::hasColumns(const QString &table, const QStringList &columns)
{
    CheckSchemaAfterWait(*this, *h_);
    if (!h_->lastCompleteTable.isEmpty() && table == h_->lastCompleteTable && columns == h_->lastCompleteColumns)
        return true;
    const auto lists = h_->knownColumnLists.constFind(table);
    if (lists != h_->knownColumnLists.cend() && std::find(lists->begin(), lists->end(), columns) != lists->end()) {
        h_->lastCompleteTable = table;
        h_->lastCompleteColumns = columns;
        return true;
    }
    const auto &known = TableColumnsOf(*this, *h_, table);
    if (known.names.isEmpty())
        return false;
    for (const QString &c : columns)
        if (!known.lowered.contains(c.toLower()))
            return false;
    std::vector<QStringList> &complete = h_->knownColumnLists[table];
    if (complete.size() < kKeptColumnLists)
        complete.push_back(columns);
    h_->lastCompleteTable = table;
    h_->lastCompleteColumns = columns;
    return true;
}

// --- transactions ---------------------------------------------------------------

SqlTransaction::SqlTransaction(SqlConnection &conn) : conn_(conn)
{
    conn_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    open_ = true;
}

SqlTransaction::~SqlTransaction()
{
    if (open_)
        rollback();
}

void SqlTransaction::commit()
{
    if (!open_)
        throw SqlError(QStringLiteral("no open transaction to commit"));
    if (!conn_.inTransaction()) { // the engine ended it after a failure
        open_ = false;
        throw SqlError(QStringLiteral("the transaction was rolled back by the database"));
    }
    conn_.exec(QStringLiteral("COMMIT"));
    open_ = false;
}

void SqlTransaction::rollback()
{
    open_ = false;
    if (conn_.inTransaction())
        sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

SqlSavepoint::SqlSavepoint(SqlConnection &conn, const QString &name) : conn_(conn), name_(name)
{
    // a savepoint's start and release change no schema: the connection's
    // known columns stay (execScript would forget them)
    conn_.exec(QStringLiteral("SAVEPOINT \"%1\"").arg(name_));
    open_ = true;
}

SqlSavepoint::~SqlSavepoint()
{
    if (open_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void SqlSavepoint::release()
{
    if (!open_)
        return;
    open_ = false;
    conn_.exec(QStringLiteral("RELEASE \"%1\"").arg(name_));
}

void SqlSavepoint::rollback()
{
    if (!open_)
        return;
    open_ = false;
    if (!conn_.inTransaction())
        throw SqlError(QStringLiteral("the transaction ended before the savepoint %1 was undone").arg(name_));
    conn_.execScript(QStringLiteral("ROLLBACK TO \"%1\"; RELEASE \"%1\"").arg(name_));
}
