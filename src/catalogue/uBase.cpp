/*
 * Wraps SQLite for the catalogue and maps record objects onto table rows. Statements are compiled
 * under one process-wide lock, held in TStatement, and grouped by TScopedTransaction, which rolls
 * back unless commit succeeds. TTable derives its CREATE, INSERT and UPDATE text from a column
 * list whose first entry is the Numero key, adds an optional upper-cased CaptionKey column, and
 * addToBase creates and upgrades the table before storing the connection. Each record lists its
 * fields through describeFields, and binding, reading, comparing, clearing and copying all walk
 * that list, so field k is parameter k+1 and result column k+1. TTableSource pages through a
 * filtered, sorted table with a cursor it owns.
 */
#include "uBase.h"

#include "uLog.h"

#include <QPair>

#include <limits>

// An empty caption falls back to the column name, so every column has a visible title.
void TGridColumnsList::add(const QString& name, const QString& caption, const QString& sqliteType, bool filtered,
                           bool masked)
{
    FItems.append(TGridColumn{name, caption.isEmpty() ? name : caption, sqliteType, filtered, masked});
}

// Linear search ignoring case; with two matching names the first wins, and -1 means none matched.
qsizetype TGridColumnsList::indexOf(const QString& name) const
{
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        if (FItems.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A function-local static is built once, on first use, even when threads race to it. It guards
// only compilation: stepping a prepared statement is not serialised here.
std::mutex& statementLock()
{
    static std::mutex lock;
    return lock;
}

// The out pointer is nulled first, so a caller may finalize it whatever the outcome; a null
// connection yields SQLITE_MISUSE without calling SQLite. For "abc" the length passed is (3 + 1) *
// 2 = 8 bytes.
int prepareSql(sqlite3* db, const QString& sql, sqlite3_stmt** statement)
{
    *statement = nullptr;
    if (!db)
        return SQLITE_MISUSE;
    std::lock_guard guard(statementLock());
    // The length in bytes plus the terminating NUL, so SQLite stops at the NUL.
    return sqlite3_prepare16_v2(db, sql.utf16(), static_cast<int>((sql.size() + 1) * sizeof(char16_t)), statement,
                                nullptr);
}

int execSql(sqlite3* db, const QString& sql)
{
    TStatement statement;
    const int rc = statement.prepare(db, sql);
    if (rc != SQLITE_OK)
        return rc;
    return statement.step();
}

// Results are ignored: a setting SQLite refuses leaves its default. A negative cache_size counts
// KiB, so -65536 asks for 64 MiB. WAL and synchronous=NORMAL are kept to local disks, since WAL
// depends on shared memory that network file systems may not provide.
void tuneConnection(sqlite3* db, bool localDisk)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    execSql(db, QStringLiteral("PRAGMA encoding='UTF-8'"));
    execSql(db, QStringLiteral("PRAGMA cache_size=-65536"));
    if (localDisk) {
        execSql(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        execSql(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
}

// BEGIN IMMEDIATE takes the write lock at once, so waiting on another writer happens here under
// the busy timeout rather than at the first write. A null connection records SQLITE_CANTOPEN.
TScopedTransaction::TScopedTransaction(sqlite3* db)
    : FDb(db), FBegun(db ? execSql(db, QStringLiteral("BEGIN IMMEDIATE")) : SQLITE_CANTOPEN)
{
    // execSql reports a finished BEGIN as SQLITE_DONE; it is stored as SQLITE_OK so FBegun reads
    // like other success codes.
    if (FBegun == SQLITE_DONE)
        FBegun = SQLITE_OK;
    FOpen = FBegun == SQLITE_OK;
}

// A transaction never committed, including one abandoned by an early return, is rolled back here.
TScopedTransaction::~TScopedTransaction()
{
    if (FOpen)
        execSql(FDb, QStringLiteral("ROLLBACK"));
}

// Called twice, the second call gets SQLITE_MISUSE; after a failed BEGIN it returns that BEGIN's
// error instead.
int TScopedTransaction::commit()
{
    if (!FOpen)
        return FBegun == SQLITE_OK ? SQLITE_MISUSE : FBegun;
    const int rc = execSql(FDb, QStringLiteral("COMMIT"));
    if (rc != SQLITE_DONE) {
        // A commit SQLite refused leaves the transaction open: it goes back whole.
        if (!sqlite3_get_autocommit(FDb))
            execSql(FDb, QStringLiteral("ROLLBACK"));
        FOpen = false;
        return rc;
    }
    FOpen = false;
    return SQLITE_OK;
}

// Any earlier statement is finalized first, so one TStatement can be prepared again and again.
int TStatement::prepare(sqlite3* db, const QString& sql)
{
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    const int rc = prepareSql(db, sql, &FStmt);
    // A failure may still leave a partial handle; it is finalized so FStmt is null whenever the
    // result is not SQLITE_OK.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
    } else if (!FStmt) {
        return SQLITE_MISUSE; // an empty text compiles to nothing
    }
    return rc;
}

// The length is in bytes without a terminator. SQLITE_TRANSIENT makes SQLite copy the text, so
// temporaries like the result of captionKeyOf may be destroyed right after the call.
int bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    return sqlite3_bind_text16(statement, index, text.utf16(), static_cast<int>(text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
}

// Values go to consecutive parameters starting at first. It stops at the first failing bind,
// leaving earlier ones bound; anything neither an integer nor a double is bound as text.
int bindValues(sqlite3_stmt* statement, int first, const QList<TSqlValue>& values)
{
    int index = first;
    for (const TSqlValue& value : values) {
        int rc = SQLITE_OK;
        if (const auto* i = std::get_if<qint64>(&value))
            rc = sqlite3_bind_int64(statement, index, *i);
        else if (const auto* d = std::get_if<double>(&value))
            rc = sqlite3_bind_double(statement, index, *d);
        else
            rc = bindText(statement, index, std::get<QString>(value));
        if (rc != SQLITE_OK)
            return rc;
        ++index;
    }
    return SQLITE_OK;
}

QString columnText(sqlite3_stmt* statement, int column)
{
    // The text is fetched before its byte count, the order SQLite requires for the count to
    // describe the UTF-16 form. A null pointer, for SQL NULL, gives an empty string.
    const void* data = sqlite3_column_text16(statement, column);
    if (!data)
        return {};
    const int bytes = sqlite3_column_bytes16(statement, column);
    // The count excludes the terminator and is in bytes: "ab" reports 4, giving 2 UTF-16 units.
    return QString::fromUtf16(static_cast<const char16_t*>(data), bytes / 2);
}

// Removes every code unit up to 32 (space and the C0 controls) at both ends; text made only of
// those becomes empty.
QString trimControl(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// ---------------------------------------------------------------------------

TTable::TTable(const QString& zname, const TGridColumnsList* aColumns) : FColumns(aColumns), name(zname)
{
    // The statement texts are built once here and again only when setCaptionKey changes the key.
    buildStatements();
}

// Column 0 is skipped because it is the Numero key declared first. For columns Numero, Caption,
// Size this gives "(Numero INTEGER PRIMARY KEY AUTOINCREMENT, Caption <type> COLLATE NOCASE, Size
// <type> COLLATE NOCASE);", " (Caption, Size) VALUES (?, ?)" and " Caption=?, Size=?". The table
// name is supplied by each caller.
void TTable::buildStatements()
{
    createTableStr = QStringLiteral("(Numero INTEGER PRIMARY KEY AUTOINCREMENT");
    insertStr = QStringLiteral(" (");
    updateStr.clear();
    QString values = QStringLiteral(") VALUES (");
    // The column order here must match each record's field order, since fields are bound
    // positionally to these placeholders.
    for (qsizetype i = 1; i < FColumns->count(); ++i) {
        const TGridColumn& c = FColumns->at(i);
        createTableStr += QStringLiteral(", ") + c.name + QLatin1Char(' ') + c.sqliteType + QStringLiteral(" COLLATE NOCASE");
        insertStr += (i > 1 ? QStringLiteral(", ") : QString()) + c.name;
        values += i > 1 ? QStringLiteral(", ?") : QStringLiteral("?");
        updateStr += (i > 1 ? QStringLiteral(", ") : QStringLiteral(" ")) + c.name + QStringLiteral("=?");
    }
    // CaptionKey comes last, so its placeholder sits one past every field, where bindCaptionKey
    // binds it.
    if (hasCaptionKey()) {
        // Compared exactly: the key is already upper-cased.
        createTableStr += QStringLiteral(", CaptionKey text");
        insertStr += QStringLiteral(", CaptionKey");
        values += QStringLiteral(", ?");
        updateStr += QStringLiteral(", CaptionKey=?");
    }
    createTableStr += QStringLiteral(");");
    insertStr += values + QLatin1Char(')');
}

// Changes only the statement texts and the index named in upgrades; an existing file gets the
// column when addToBase runs.
void TTable::setCaptionKey(const QString& indexName)
{
    FCaptionKeyIndex = indexName;
    buildStatements();
}

// Only spaces are trimmed here, not other controls as trimControl does. "  abc " gives "ABC".
QString captionKeyOf(const QString& caption)
{
    qsizetype start = 0;
    qsizetype end = caption.size();
    while (start < end && caption.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && caption.at(end - 1) == QLatin1Char(' '))
        --end;
    return caption.mid(start, end - start).toUpper();
}

// Brings a catalogue of an earlier build to the key column: the column is added
// (every row stays), the index on an expression of the program's own function
// (which plain SQLite cannot maintain) goes, and the keys are written. All of it
// or nothing: a file that cannot be changed stays as it was.
bool TTable::upgradeCaptionKey(sqlite3* abase)
{
    // One transaction covers dropping, adding and filling, so a failure in any step rolls back all
    // of them.
    if (execSql(abase, QStringLiteral("BEGIN")) != SQLITE_DONE)
        return false;
    // Keys are filled only once the column exists, thanks to the short-circuit.
    const bool ok = addCaptionKey(abase) && fillCaptionKeys(abase);
    // The result is true only when the steps worked and COMMIT finished; taking the ROLLBACK path
    // always yields false.
    return execSql(abase, ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) == SQLITE_DONE && ok;
}

bool TTable::addCaptionKey(sqlite3* abase)
{
    bool oldIndex = false;
    {
        TStatement index;
        // oldIndex is true only when an index of that name exists and its SQL does not index the
        // plain CaptionKey column; a missing index or one already on the column leaves it false.
        oldIndex = index.prepare(abase, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND name=?"))
                == SQLITE_OK
            && bindText(index.get(), 1, FCaptionKeyIndex) == SQLITE_OK && index.step() == SQLITE_ROW
            && !columnText(index.get(), 0).contains(QStringLiteral("(CaptionKey)"), Qt::CaseInsensitive);
    }
    // The old index is dropped so CREATE INDEX IF NOT EXISTS below can reuse its name; it would
    // otherwise find the name taken and keep the old definition.
    if (oldIndex && execSql(abase, QStringLiteral("DROP INDEX ") + FCaptionKeyIndex) != SQLITE_DONE)
        return false;
    bool hasColumn = false;
    {
        TStatement info;
        // table_info returns one row per column, with the name in result column 1.
        if (info.prepare(abase, QStringLiteral("PRAGMA table_info(") + name + QLatin1Char(')')) != SQLITE_OK)
            return false;
        // All rows are read; the enclosing block finalizes the statement before the schema is
        // changed.
        while (info.step() == SQLITE_ROW)
            hasColumn = hasColumn || columnText(info.get(), 1).compare(QStringLiteral("CaptionKey"), Qt::CaseInsensitive) == 0;
    }
    // A file that already has the column, from an earlier partial upgrade or a newer build, is not
    // altered again.
    if (!hasColumn
        && execSql(abase, QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD COLUMN CaptionKey text"))
               != SQLITE_DONE)
        return false;
    // Another tool that changes a caption leaves a key that no longer fits it: it is
    // cleared, and such rows are looked up by their caption alone until rewritten.
    return execSql(abase, QStringLiteral("CREATE INDEX IF NOT EXISTS ") + FCaptionKeyIndex + QStringLiteral(" ON ")
                              + name + QStringLiteral(" (CaptionKey)"))
        == SQLITE_DONE
        && execSql(abase, QStringLiteral("CREATE TRIGGER IF NOT EXISTS t") + name
                              + QStringLiteral("_CaptionKey AFTER UPDATE OF Caption ON ") + name
                              + QStringLiteral(" WHEN new.Caption IS NOT old.Caption AND new.CaptionKey IS old.CaptionKey"
                                               " BEGIN UPDATE ")
                              + name + QStringLiteral(" SET CaptionKey=NULL WHERE Numero=new.Numero; END"))
        == SQLITE_DONE;
}

// Writes the key of every row that has none.
bool TTable::fillCaptionKeys(sqlite3* abase)
{
    // The rows needing a key are collected before any update, so the read cursor never walks rows
    // being rewritten.
    QList<QPair<qint64, QString>> missing;
    {
        TStatement select;
        if (select.prepare(abase, QStringLiteral("SELECT Numero, Caption FROM ") + name
                                      + QStringLiteral(" WHERE CaptionKey IS NULL"))
            != SQLITE_OK)
            return false;
        while (select.step() == SQLITE_ROW)
            missing.append({sqlite3_column_int64(select.get(), 0), columnText(select.get(), 1)});
    }
    // A file whose rows all have keys needs no update statement.
    if (missing.isEmpty())
        return true;
    TStatement update;
    if (update.prepare(abase, QStringLiteral("UPDATE ") + name + QStringLiteral(" SET CaptionKey=?1 WHERE Numero=?2"))
        != SQLITE_OK)
        return false;
    for (const auto& row : missing) {
        // The statement is reset after each row so it can run for the next one; any failure
        // aborts, and the caller's transaction rolls back.
        if (bindText(update.get(), 1, captionKeyOf(row.second)) != SQLITE_OK
            || sqlite3_bind_int64(update.get(), 2, row.first) != SQLITE_OK || update.step() != SQLITE_DONE
            || sqlite3_reset(update.get()) != SQLITE_OK)
            return false;
    }
    return true;
}

// Queued like addIndex and run in order by addToBase, so a retirement listed first clears a name
// before a new index reuses it.
void TTable::retireIndex(const QString& indexName)
{
    FIndexes.append(QStringLiteral("DROP INDEX IF EXISTS ") + indexName);
}

// columns is placed as given, so it may hold several columns or ordering words.
void TTable::addIndex(const QString& indexName, const QString& columns)
{
    FIndexes.append(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + indexName + QStringLiteral(" ON ") + name
                    + QStringLiteral(" (") + columns + QLatin1Char(')'));
}

bool TTable::addToBase(sqlite3* abase)
{
    // FCreateError keeps this outcome for later; the method's result reflects only the key
    // upgrade.
    const int created =
        execSql(abase, QStringLiteral("CREATE TABLE IF NOT EXISTS ") + name + QLatin1Char(' ') + createTableStr);
    FCreateError = created == SQLITE_DONE ? SQLITE_OK : created;
    // The caption index is named "x" plus the table name plus "_Caption", and its result is
    // ignored.
    if (hasCaption())
        execSql(abase, QStringLiteral("CREATE INDEX IF NOT EXISTS x") + name + QStringLiteral("_Caption ON ") + name
                           + QStringLiteral(" (Caption)"));
    // After the key column, which an index may hold.
    const bool keyed = !hasCaptionKey() || !abase || upgradeCaptionKey(abase);
    // Queued index statements run in the order added; their results are ignored.
    for (const QString& index : FIndexes)
        execSql(abase, index);
    // The connection is stored even when creation failed, so records still address this file.
    FBase.store(abase);
    return keyed;
}

// Case-insensitive, like indexOf.
bool TTable::hasCaption() const
{
    return FColumns->indexOf(QStringLiteral("Caption")) >= 0;
}

// ---------------------------------------------------------------------------

TBaseItem::TBaseItem(TTable* table) : FTable(table) {}

// These three fields always come first (parameters 1 to 3, result columns 1 to 3); subclasses call
// this before appending their own.
void TBaseItem::describeFields(TFieldList& f)
{
    f.push_back({TFieldRef::Double, &Fdatecatalogue});
    f.push_back({TFieldRef::Double, &Fdatemodify});
    f.push_back({TFieldRef::Lines, &Fcommentaire});
}

// Rebuilt on each call; the pointers point into this object, so a list must not outlive it.
TFieldList TBaseItem::fields()
{
    TFieldList list;
    list.reserve(40);
    describeFields(list);
    return list;
}

// Field k binds to parameter k+1; a lines field is joined into one text. A failed bind does not
// stop the rest, but the result is false.
bool TBaseItem::bindValues(sqlite3_stmt* statement)
{
    const TFieldList list = fields();
    bool ok = true;
    for (size_t k = 0; k < list.size(); ++k) {
        const int index = static_cast<int>(k) + 1;
        const TFieldRef& f = list[k];
        int rc = SQLITE_OK;
        switch (f.kind) {
        case TFieldRef::Int:
            rc = sqlite3_bind_int(statement, index, *static_cast<qint32*>(f.ptr));
            break;
        case TFieldRef::Int64:
            rc = sqlite3_bind_int64(statement, index, *static_cast<qint64*>(f.ptr));
            break;
        case TFieldRef::Double:
            rc = sqlite3_bind_double(statement, index, *static_cast<double*>(f.ptr));
            break;
        case TFieldRef::Bool:
            rc = sqlite3_bind_int(statement, index, *static_cast<bool*>(f.ptr) ? 1 : 0);
            break;
        case TFieldRef::Text:
            rc = bindText(statement, index, *static_cast<QString*>(f.ptr));
            break;
        case TFieldRef::Lines:
            rc = bindText(statement, index, joinLines(*static_cast<QStringList*>(f.ptr)));
            break;
        }
        ok = ok && rc == SQLITE_OK;
    }
    return ok;
}

// Column 0 must be a key from 0 to the qint32 maximum, and checks run before any write, so a
// rejected row leaves the object untouched. Extra trailing columns, such as CaptionKey, are
// ignored.
bool TBaseItem::getFromCurseur(sqlite3_stmt* curseur)
{
    if (!curseur)
        return false;
    const TFieldList list = fields();
    const int columns = sqlite3_column_count(curseur);
    // The row needs the key plus one column per field; for four fields, at least five columns.
    if (columns < static_cast<int>(list.size()) + 1)
        return false;
    const qint64 key = sqlite3_column_int64(curseur, 0);
    if (key < 0 || key > std::numeric_limits<qint32>::max())
        return false;
    numero = static_cast<qint32>(key);
    for (size_t k = 0; k < list.size(); ++k) {
        const int column = static_cast<int>(k) + 1;
        const TFieldRef& f = list[k];
        switch (f.kind) {
        case TFieldRef::Int:
            *static_cast<qint32*>(f.ptr) = sqlite3_column_int(curseur, column);
            break;
        case TFieldRef::Int64:
            *static_cast<qint64*>(f.ptr) = sqlite3_column_int64(curseur, column);
            break;
        case TFieldRef::Double:
            *static_cast<double*>(f.ptr) = sqlite3_column_double(curseur, column);
            break;
        case TFieldRef::Bool:
            *static_cast<bool*>(f.ptr) = sqlite3_column_int64(curseur, column) != 0;
            break;
        case TFieldRef::Text:
            *static_cast<QString*>(f.ptr) = columnText(curseur, column);
            break;
        case TFieldRef::Lines:
            *static_cast<QStringList*>(f.ptr) = splitLines(columnText(curseur, column));
            break;
        }
    }
    return true;
}

// Compares the current row of a statement shaped like SELECT *, stopping at the first difference.
bool TBaseItem::sameAs(sqlite3_stmt* statement)
{
    if (!statement)
        return false;
    const TFieldList list = fields();
    if (sqlite3_column_count(statement) < static_cast<int>(list.size()) + 1)
        return false;
    // The key and both bookkeeping dates are not compared.
    for (size_t k = 2; k < list.size(); ++k) {
        const int column = static_cast<int>(k) + 1;
        const TFieldRef& f = list[k];
        bool same = true;
        switch (f.kind) {
        case TFieldRef::Int:
            // The stored value is widened to 64 bits before the comparison, so a stored value out
            // of qint32 range compares unequal.
            same = sqlite3_column_int64(statement, column) == *static_cast<qint32*>(f.ptr);
            break;
        case TFieldRef::Int64:
            same = sqlite3_column_int64(statement, column) == *static_cast<qint64*>(f.ptr);
            break;
        case TFieldRef::Double:
            // Doubles compare exactly, so a value that changed in its last bit counts as
            // different.
            same = sqlite3_column_double(statement, column) == *static_cast<double*>(f.ptr);
            break;
        case TFieldRef::Bool:
            same = (sqlite3_column_int64(statement, column) != 0) == *static_cast<bool*>(f.ptr);
            break;
        case TFieldRef::Text:
            same = columnText(statement, column) == *static_cast<QString*>(f.ptr);
            break;
        case TFieldRef::Lines:
            // Lines are compared in their joined form, the same text bindValues would store.
            same = columnText(statement, column) == joinLines(*static_cast<QStringList*>(f.ptr));
            break;
        }
        if (!same)
            return false;
    }
    return true;
}

// Resets the key to 0 and every field to its zero or empty value.
void TBaseItem::clear()
{
    numero = 0;
    for (const TFieldRef& f : fields()) {
        switch (f.kind) {
        case TFieldRef::Int:
            *static_cast<qint32*>(f.ptr) = 0;
            break;
        case TFieldRef::Int64:
            *static_cast<qint64*>(f.ptr) = 0;
            break;
        case TFieldRef::Double:
            *static_cast<double*>(f.ptr) = 0;
            break;
        case TFieldRef::Bool:
            *static_cast<bool*>(f.ptr) = false;
            break;
        case TFieldRef::Text:
            static_cast<QString*>(f.ptr)->clear();
            break;
        case TFieldRef::Lines:
            static_cast<QStringList*>(f.ptr)->clear();
            break;
        }
    }
}

void TBaseItem::assign(const TBaseItem& bb)
{
    numero = bb.numero;
    const TFieldList mine = fields();
    // fields() is not const; the other record's values are only read through the pointers.
    const TFieldList theirs = const_cast<TBaseItem&>(bb).fields();
    // Copies the levels both records share; the table is not copied.
    for (size_t k = 0; k < mine.size() && k < theirs.size(); ++k) {
        const TFieldRef& to = mine[k];
        const TFieldRef& from = theirs[k];
        // Copying stops at the first level where the kinds differ, so a TBaseCaption assigned to a
        // TBaseItem passes only its three base fields.
        if (to.kind != from.kind)
            break;
        switch (to.kind) {
        case TFieldRef::Int:
            *static_cast<qint32*>(to.ptr) = *static_cast<const qint32*>(from.ptr);
            break;
        case TFieldRef::Int64:
            *static_cast<qint64*>(to.ptr) = *static_cast<const qint64*>(from.ptr);
            break;
        case TFieldRef::Double:
            *static_cast<double*>(to.ptr) = *static_cast<const double*>(from.ptr);
            break;
        case TFieldRef::Bool:
            *static_cast<bool*>(to.ptr) = *static_cast<const bool*>(from.ptr);
            break;
        case TFieldRef::Text:
            *static_cast<QString*>(to.ptr) = *static_cast<const QString*>(from.ptr);
            break;
        case TFieldRef::Lines:
            *static_cast<QStringList*>(to.ptr) = *static_cast<const QStringList*>(from.ptr);
            break;
        }
    }
}

// bindCaptionKey derives the stored key from this text.
QString TBaseItem::getCaption() const
{
    return QString::asprintf("%d", numero);
}

bool TBaseItem::insertnew()
{
    sqlite3* base = db();
    if (!base) {
        noteResult(SQLITE_CANTOPEN); // no catalogue is open
        return false;
    }
    // A new row gets the same time as its creation and last-change date.
    Fdatecatalogue = nowDateTime();
    Fdatemodify = Fdatecatalogue;
    TStatement statement;
    // noteResult records each step's outcome in FLastError before the check.
    if (noteResult(statement.prepare(base, QStringLiteral("INSERT INTO ") + FTable->name + QLatin1Char(' ')
                                               + FTable->insertStr))
        != SQLITE_OK)
        return false;
    if (!bindValues(statement.get()) || !bindCaptionKey(statement.get()) || noteResult(statement.step()) != SQLITE_DONE)
        return false;
    // The rowid is read from the connection just after the step, before any other statement runs
    // in this method.
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(base);
    if (rowid > std::numeric_limits<qint32>::max()) {
        // The key cannot be held: take the row back rather than keep one nobody can address.
        execSql(base, QStringLiteral("DELETE FROM ") + FTable->name + QStringLiteral(" WHERE numero= ")
                          + QString::number(rowid));
        return false;
    }
    numero = static_cast<qint32>(rowid);
    return true;
}

// Writes every field over the row with this object's numero.
bool TBaseItem::putByNum()
{
    sqlite3* base = db();
    if (!base) {
        noteResult(SQLITE_CANTOPEN); // no catalogue is open
        return false;
    }
    {
        // The stored creation date wins over the one in memory, so an update cannot rewrite when a
        // record was catalogued; if the row cannot be read, the in-memory date is kept.
        TStatement select;
        if (select.prepare(base, QStringLiteral("SELECT Datecatalogue FROM ") + FTable->name
                                     + QStringLiteral(" WHERE numero=") + QString::number(numero))
                == SQLITE_OK
            && select.step() == SQLITE_ROW)
            Fdatecatalogue = sqlite3_column_double(select.get(), 0);
    }
    Fdatemodify = nowDateTime();
    TStatement statement;
    if (noteResult(statement.prepare(base, QStringLiteral("UPDATE ") + FTable->name + QStringLiteral(" SET")
                                               + FTable->updateStr + QStringLiteral(" WHERE numero=")
                                               + QString::number(numero)))
        != SQLITE_OK)
        return false;
    // Binding order matches updateStr: fields first, then the key.
    return bindValues(statement.get()) && bindCaptionKey(statement.get())
        && noteResult(statement.step()) == SQLITE_DONE;
}

// Binds fields and caption key in the order of the table's insert and update texts, for statements
// prepared elsewhere.
bool TBaseItem::bindAll(sqlite3_stmt* statement)
{
    return bindValues(statement) && bindCaptionKey(statement);
}

bool TBaseItem::bindCaptionKey(sqlite3_stmt* statement)
{
    if (!FTable->hasCaptionKey())
        return true;
    // With four fields the key goes to parameter 5, where buildStatements placed the last
    // placeholder.
    return bindText(statement, static_cast<int>(fields().size()) + 1, captionKeyOf(getCaption())) == SQLITE_OK;
}

bool TBaseItem::getByNum()
{
    sqlite3* base = db();
    if (!base) {
        noteResult(SQLITE_CANTOPEN); // no catalogue is open
        return false;
    }
    TStatement statement;
    // SELECT * returns the table's own column order, which getFromCurseur reads by position.
    if (noteResult(statement.prepare(base, QStringLiteral("SELECT * FROM ") + FTable->name
                                               + QStringLiteral(" WHERE numero= ") + QString::number(numero)))
            != SQLITE_OK
        || noteResult(statement.step()) != SQLITE_ROW)
        return false;
    return getFromCurseur(statement.get());
}

// Without a connection nothing happens; the DELETE result is ignored.
void TBaseItem::supprimer()
{
    if (sqlite3* base = db())
        execSql(base, QStringLiteral("DELETE FROM ") + FTable->name + QStringLiteral(" WHERE numero= ")
                          + QString::number(numero));
}

// ROW and DONE are normal outcomes and are stored as SQLITE_OK; rc is returned unchanged so calls
// can be wrapped inline.
int TBaseItem::noteResult(int rc)
{
    FLastError = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
    return rc;
}

// Loads from the row a source cursor currently stands on.
bool TBaseItem::getFromSource(TBlocsSource& source)
{
    return getFromCurseur(source.curseur());
}

// ---------------------------------------------------------------------------

void TBaseCaption::describeFields(TFieldList& f)
{
    // Base fields come first, so Fcaption is field 3, bound to parameter 4 and read from column 4.
    TBaseItem::describeFields(f);
    f.push_back({TFieldRef::Text, &Fcaption});
}

bool TBaseCaption::getNumByCaption()
{
    // The stored caption itself is trimmed, so the object keeps the form that was searched.
    Fcaption = trimControl(Fcaption);
    sqlite3* base = db();
    if (!base) {
        noteResult(SQLITE_CANTOPEN); // no catalogue is open
        return false;
    }
    // The upper-cased key narrows the search through its index to the few rows that
    // may match (and to the rows another tool left without a key), and the collation
    // then decides as it always did. Upper-casing is the same in every locale, so
    // the keys stay valid whatever the user's locale.
    TStatement statement;
    // A file that could not be given its key column is searched row by row.
    const bool keyed = FTable->hasCaptionKey()
        && statement.prepare(base, QStringLiteral("SELECT numero FROM ") + FTable->name
                                       + QStringLiteral(" WHERE (CaptionKey = ?2 OR CaptionKey IS NULL)"
                                                        " AND trim(Caption)= ?1 COLLATE NOWIDECASE"))
            == SQLITE_OK;
    // The fallback prepare reuses the same TStatement, which finalizes any earlier handle first.
    if (!keyed
        && noteResult(statement.prepare(base, QStringLiteral("SELECT numero FROM ") + FTable->name
                                                  + QStringLiteral(" WHERE trim(Caption)= ?1 COLLATE NOWIDECASE")))
               != SQLITE_OK)
        return false;
    // The key parameter is bound only when the keyed query was prepared.
    if (bindText(statement.get(), 1, Fcaption) != SQLITE_OK
        || (keyed && bindText(statement.get(), 2, captionKeyOf(Fcaption)) != SQLITE_OK)
        || noteResult(statement.step()) != SQLITE_ROW)
        return false;
    const qint64 key = sqlite3_column_int64(statement.get(), 0);
    // Keys outside the qint32 range are refused, as in getFromCurseur.
    if (key < 0 || key > std::numeric_limits<qint32>::max())
        return false;
    numero = static_cast<qint32>(key);
    return true;
}

// Finds the key by caption, then loads the whole record.
bool TBaseCaption::findbyCaption()
{
    return getNumByCaption() && getByNum();
}

// ---------------------------------------------------------------------------

TTableSource::~TTableSource()
{
    // The destructor finalizes any open cursor.
    close();
}

// Only stores the query parts; nothing is compiled until count or first. Condition and sort are
// inserted as given, and values bind to the condition's placeholders from 1.
void TTableSource::prepare(sqlite3* aBasePtr, const QString& aTable, const QString& aCondition, const QString& aSort,
                           const QList<TSqlValue>& values)
{
    close();
    FbasePtr = aBasePtr;
    FValues = values;
    FTable = aTable;
    FWhere = aCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + aCondition;
    FOrderBy = aSort.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + aSort;
}

// Any failure returns 0, the same as an empty result.
int TTableSource::count()
{
    TStatement statement;
    if (statement.prepare(FbasePtr, QStringLiteral("SELECT COUNT(*) FROM ") + FTable + FWhere) != SQLITE_OK
        || bindValues(statement.get(), 1, FValues) != SQLITE_OK || statement.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(statement.get(), 0);
}

// Opens a page of nb rows from offset prem and stands on its first row. SQLite reads a negative
// LIMIT as no limit; an empty page closes the cursor and returns false.
bool TTableSource::first(int prem, int nb)
{
    close();
    if (prem < 0)
        return false;
    if (prepareSql(FbasePtr,
                   QStringLiteral("SELECT * FROM ") + FTable + FWhere + FOrderBy + QStringLiteral(" LIMIT ")
                       + QString::number(nb) + QStringLiteral(" OFFSET ") + QString::number(prem),
                   &pCurseur)
            != SQLITE_OK
        || bindValues(pCurseur, 1, FValues) != SQLITE_OK) {
        close();
        return false;
    }
    if (next())
        return true;
    close();
    return false;
}

// False at the end of the page or on an error; the cursor stays open until close.
bool TTableSource::next()
{
    return pCurseur && sqlite3_step(pCurseur) == SQLITE_ROW;
}

// Finalizing a null cursor does nothing, so close may run any number of times.
bool TTableSource::close()
{
    sqlite3_finalize(pCurseur);
    pCurseur = nullptr;
    return true;
}

// SELECT * puts Numero in column 0; -1 means no cursor is open.
int TTableSource::getnumero()
{
    if (!pCurseur)
        return -1;
    return sqlite3_column_int(pCurseur, 0);
}

// Numbers the filtered rows in the list's own order; subtracting 1 makes the position a zero-based
// offset, as first expects. The third row gives row_number 3, position 2, checked with first(2,
// 1).
int TTableSource::positionOf(int numero)
{
    TStatement statement;
    if (statement.prepare(FbasePtr, QStringLiteral("SELECT pos FROM (SELECT Numero, row_number() OVER (") + FOrderBy
                                        + QStringLiteral(") - 1 AS pos FROM ") + FTable + FWhere
                                        + QStringLiteral(") WHERE Numero=?"))
            != SQLITE_OK
        || bindValues(statement.get(), 1, FValues) != SQLITE_OK)
        return -1;
    // The numero placeholder follows the condition's values in the text, so it takes index
    // FValues.size() + 1.
    sqlite3_bind_int(statement.get(), static_cast<int>(FValues.size()) + 1, numero);
    if (statement.step() != SQLITE_ROW)
        return -1;
    const int position = sqlite3_column_int(statement.get(), 0);
    // The order the user chose for the list may not be one (random(), say):
    // the position counts only where the page query puts the record.
    const bool there = first(position, 1) && getnumero() == numero;
    close();
    return there ? position : -1;
}

// Both bounds are num; the flag is not read.
void TTableSource::getbornes(int num, bool, int& num0, int& num1)
{
    num0 = num;
    num1 = num;
}
