#pragma once

#include "uDriveFichiers.h"

#include <QHash>
#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

// What the catalogue holds for a caption: its row's number and write dates;
// numero 0 when it holds none.
struct TStoredRow {
    qint32 numero = 0;
    TDateTime written = 0; // DateModify
    TDateTime catalogued = 0; // DateCatalogue
};

// One file to store. With a record: the whole record, inserted, or written
// over row when the file is known. Without: a known row whose file has not
// changed, listed again where the file is now (path).
struct TStoreItem {
    std::unique_ptr<TDriveFichier> record;
    TStoredRow row;
    QString path;
    // The file's volume, for its drive row.
    QString root;
    quint32 serial = 0;
};

// Stores the files a walk brings into one table, a batch at a time, each batch
// in one transaction: all of it or none. Drive rows are written once per
// writer and volume. Not thread-safe: it belongs to the thread that stores.
//
// On a catalogue kept with a write-ahead journal it writes through a
// connection of its own to the same file, so that the readers of the shared
// connection (the list on the screen) never wait for a batch, and a batch
// never takes part in what they do on theirs. Elsewhere (a network disk, a
// read-only file) it writes through the shared connection.
class TCatalogueWriter {
public:
    // files: the table of the records stored; drive rows go to "Drives".
    TCatalogueWriter(sqlite3* shared, TTable& files);
    ~TCatalogueWriter();
    TCatalogueWriter(const TCatalogueWriter&) = delete;
    TCatalogueWriter& operator=(const TCatalogueWriter&) = delete;

    // The stored row of each caption, in order, from one query; a caption is
    // compared trimmed and without regard to case in any alphabet, and of
    // several rows the first stored answers. rc: SQLITE_OK, or why the
    // catalogue could not answer (the rows are then all unknown).
    std::vector<TStoredRow> lookUp(const QStringList& captions, int& rc);
    // Stores the items in one transaction; SQLITE_OK, or the code that
    // refused them, none of them then being stored. A file another writer
    // stored meanwhile is written over its row, not inserted twice.
    int store(std::vector<TStoreItem>& items);

    // Whether it writes through a connection of its own.
    bool ownConnection() const { return FOwn != nullptr; }

private:
    int driveOf(const TStoreItem& item, qint32& numero);
    int insert(TDriveFichier& record);
    int writeBack(TDriveFichier& record, const TStoredRow& row);
    int relist(const TStoreItem& item);
    int step(TStatement& statement, const QString& sql, const std::function<bool(sqlite3_stmt*)>& bind);

    sqlite3* FOwn = nullptr;
    sqlite3* FDb;
    TTable& FFiles;
    QHash<quint32, qint32> FDriveRows;
    TStatement FInsert;
    TStatement FUpdate;
    TStatement FRelist;
};
