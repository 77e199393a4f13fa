#include "uCatalogueWriter.h"

#include "uCollations.h"
#include "uDrives.h"

#include <limits>

namespace {

int done(int rc)
{
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// A connection of the writer's own to the shared connection's file, when the
// file keeps a write-ahead journal (readers and one writer then go side by
// side); none otherwise.
sqlite3* openOwnConnection(sqlite3* shared)
{
    if (!shared || sqlite3_db_readonly(shared, "main") != 0)
        return nullptr;
    const char* file = sqlite3_db_filename(shared, "main");
    if (!file || !*file)
        return nullptr;
    {
        TStatement mode;
        if (mode.prepare(shared, QStringLiteral("PRAGMA journal_mode")) != SQLITE_OK || mode.step() != SQLITE_ROW
            || columnText(mode.get(), 0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return nullptr;
    }
    sqlite3* own = nullptr;
    if (sqlite3_open_v2(file, &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(own);
        return nullptr;
    }
    registerNoWideCase(own);
    registerWideUpper(own);
    sqlite3_busy_timeout(own, kBusyTimeoutMs);
    execSql(own, QStringLiteral("PRAGMA synchronous=NORMAL"));
    return own;
}

} // namespace

TCatalogueWriter::TCatalogueWriter(sqlite3* shared, TTable& files)
    : FOwn(openOwnConnection(shared)), FDb(FOwn ? FOwn : shared), FFiles(files)
{
}

TCatalogueWriter::~TCatalogueWriter()
{
    // The statements go after this body: SQLite closes once they are finalized.
    sqlite3_close_v2(FOwn);
}

std::vector<TStoredRow> TCatalogueWriter::lookUp(const QStringList& captions, int& rc)
{
    std::vector<TStoredRow> rows(static_cast<size_t>(captions.size()));
    rc = FDb ? SQLITE_OK : SQLITE_CANTOPEN;
    if (captions.isEmpty() || !FDb)
        return rows;
    // The asked captions as a table of their own, joined to the stored rows
    // through the key's index; the collation decides as for a single look-up.
    // CROSS JOIN keeps the asked captions outside: for a few hundred of them the
    // planner would otherwise scan the whole table once.
    QString asked;
    for (qsizetype i = 0; i < captions.size(); ++i)
        asked += (i ? QStringLiteral(", (") : QStringLiteral("(")) + QString::number(i)
               + QStringLiteral(", ?, ?)");
    const QString match = FFiles.hasCaptionKey()
        ? QStringLiteral("(t.CaptionKey = a.k OR t.CaptionKey IS NULL) AND trim(t.Caption) = a.c COLLATE NOWIDECASE")
        : QStringLiteral("trim(t.Caption) = a.c COLLATE NOWIDECASE");
    TStatement query;
    rc = query.prepare(FDb, QStringLiteral("WITH a(i, c, k) AS (VALUES ") + asked
                                + QStringLiteral(") SELECT a.i, t.Numero, t.DateModify, t.DateCatalogue FROM a CROSS JOIN ")
                                + FFiles.name + QStringLiteral(" t ON ") + match
                                + QStringLiteral(" ORDER BY a.i, t.Numero"));
    if (rc != SQLITE_OK)
        return rows;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QString caption = trimControl(captions.at(i));
        bindText(query.get(), static_cast<int>(2 * i + 1), caption);
        bindText(query.get(), static_cast<int>(2 * i + 2), captionKeyOf(caption));
    }
    int stepped = SQLITE_ROW;
    while ((stepped = query.step()) == SQLITE_ROW) {
        TStoredRow& row = rows[static_cast<size_t>(sqlite3_column_int(query.get(), 0))];
        const qint64 numero = sqlite3_column_int64(query.get(), 1);
        if (row.numero != 0 || numero <= 0 || numero > std::numeric_limits<qint32>::max())
            continue;
        row.numero = static_cast<qint32>(numero);
        row.written = sqlite3_column_double(query.get(), 2);
        row.catalogued = sqlite3_column_double(query.get(), 3);
    }
    rc = done(stepped);
    if (rc != SQLITE_OK)
        rows.assign(rows.size(), TStoredRow{});
    return rows;
}

int TCatalogueWriter::store(std::vector<TStoreItem>& items)
{
    if (items.empty())
        return SQLITE_OK;
    if (!FDb)
        return SQLITE_CANTOPEN;
    TScopedTransaction transaction(FDb);
    if (transaction.begun() != SQLITE_OK)
        return transaction.begun();
    // Asked again under the write lock: another writer, or this one earlier
    // in the batch, may have stored the file since it was looked up.
    QStringList captions;
    std::vector<TStoreItem*> fresh;
    for (TStoreItem& item : items) {
        if (item.record && item.row.numero == 0) {
            captions.append(item.record->Fcaption);
            fresh.push_back(&item);
        }
    }
    int rc = SQLITE_OK;
    const std::vector<TStoredRow> stored = lookUp(captions, rc);
    if (rc != SQLITE_OK)
        return rc;
    for (size_t i = 0; i < fresh.size(); ++i)
        fresh[i]->row = stored[i];
    QHash<QString, TStoredRow> inserted;

    for (TStoreItem& item : items) {
        if (!item.record) {
            rc = relist(item);
        } else {
            TDriveFichier& record = *item.record;
            rc = driveOf(item, record.FDriveNumero);
            if (rc != SQLITE_OK)
                break;
            record.FListed = 1;
            const TStoredRow row = item.row.numero ? item.row : inserted.value(record.Fcaption);
            if (row.numero) {
                rc = writeBack(record, row);
            } else {
                rc = insert(record);
                TStoredRow& now = inserted[record.Fcaption];
                now.numero = record.numero;
                now.catalogued = record.Fdatecatalogue;
            }
        }
        if (rc != SQLITE_OK)
            break;
    }
    if (rc == SQLITE_OK)
        rc = transaction.commit();
    // Drive rows written in a batch that went back went with it.
    if (rc != SQLITE_OK)
        FDriveRows.clear();
    return rc;
}

int TCatalogueWriter::step(TStatement& statement, const QString& sql, const std::function<bool(sqlite3_stmt*)>& bind)
{
    if (!statement.get()) {
        const int rc = statement.prepare(FDb, sql);
        if (rc != SQLITE_OK)
            return rc;
    }
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    if (!bind(statement.get()))
        return SQLITE_MISUSE;
    const int rc = done(statement.step());
    sqlite3_reset(statement.get());
    return rc;
}

int TCatalogueWriter::insert(TDriveFichier& record)
{
    record.Fdatecatalogue = nowDateTime();
    record.Fdatemodify = record.Fdatecatalogue;
    const int rc = step(FInsert, QStringLiteral("INSERT INTO ") + FFiles.name + QLatin1Char(' ') + FFiles.insertStr,
                        [&record](sqlite3_stmt* s) { return record.bindAll(s); });
    if (rc != SQLITE_OK)
        return rc;
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(FDb);
    // A key that cannot be held: the batch goes back rather than keep a row nobody can address.
    if (rowid > std::numeric_limits<qint32>::max())
        return SQLITE_FULL;
    record.numero = static_cast<qint32>(rowid);
    return SQLITE_OK;
}

int TCatalogueWriter::writeBack(TDriveFichier& record, const TStoredRow& row)
{
    // The stored insertion date wins over the record's.
    record.numero = row.numero;
    record.Fdatecatalogue = row.catalogued;
    record.Fdatemodify = nowDateTime();
    return step(FUpdate,
                QStringLiteral("UPDATE ") + FFiles.name + QStringLiteral(" SET") + FFiles.updateStr
                    + QStringLiteral(" WHERE numero=?"),
                [&record](sqlite3_stmt* s) {
                    return record.bindAll(s)
                        && sqlite3_bind_int(s, sqlite3_bind_parameter_count(s), record.numero) == SQLITE_OK;
                });
}

int TCatalogueWriter::relist(const TStoreItem& item)
{
    // The columns a write-back of the unchanged row would change: the rest is as stored.
    return step(FRelist,
                QStringLiteral("UPDATE ") + FFiles.name
                    + QStringLiteral(" SET Listed=1, DateModify=?, Filename=?, Folder=? WHERE Numero=?"),
                [&item](sqlite3_stmt* s) {
                    return sqlite3_bind_double(s, 1, nowDateTime()) == SQLITE_OK
                        && bindText(s, 2, item.path) == SQLITE_OK
                        && bindText(s, 3, item.path.left(item.path.lastIndexOf(QLatin1Char('/')) + 1)) == SQLITE_OK
                        && sqlite3_bind_int(s, 4, item.row.numero) == SQLITE_OK;
                });
}

int TCatalogueWriter::driveOf(const TStoreItem& item, qint32& numero)
{
    const auto known = FDriveRows.constFind(item.serial);
    if (known != FDriveRows.cend()) {
        numero = *known;
        return SQLITE_OK;
    }
    TDrive drive;
    drive.setConnection(FDb);
    drive.FRootPath = item.root;
    drive.FSerialNo = static_cast<qint32>(item.serial);
    if (drive.findbySerialNo()) {
        // The stored root, label and sizes stay as first recorded.
        if (!drive.putByNum())
            return drive.lastError();
    } else if (drive.lastError() != SQLITE_OK) {
        return drive.lastError();
    } else {
        drive.loadFromRootPath();
        // The serial the files' captions carry, whatever the root's volume answers now.
        drive.FSerialNo = static_cast<qint32>(item.serial);
        if (!drive.insertnew())
            return drive.lastError();
    }
    numero = drive.numero;
    FDriveRows.insert(item.serial, numero);
    return SQLITE_OK;
}
