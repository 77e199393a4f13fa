#pragma once

#include "uBase.h"

#include <QString>
#include <QStringList>

// The file box's list: the rows of one table whose Listed column is 1, while
// filtering also those that meet an extra condition, in an order. Reads answer
// empty or 0 when the catalogue cannot answer; writes answer SQLite's code,
// SQLITE_OK when done, so that the caller can tell the user why not.
class TCatalogueList {
public:
    void setBase(sqlite3* base) { FBase = base; }
    sqlite3* base() const { return FBase; }
    void setTableName(const QString& name) { FTable = name; }
    // An ORDER BY list ("Folder,CreationDate ASC"); empty leaves the rows unsorted.
    void setSort(const QString& sort) { FSort = sort; }
    QString sort() const { return FSort; }
    // The extra condition of the filtered list with the values of its "?",
    // and whether the list is filtered.
    void setFilter(const QString& condition, const QList<TSqlValue>& values, bool on);

    // Points a row source at the list, in its order.
    void prepareSource(TTableSource& source) const;

    int count() const;
    // Listed rows that also meet the condition.
    int countWhere(const QString& zWhere) const;
    // Drops from numeros every row the list does not show (all of them when
    // the list cannot be read).
    void keepListed(TintegerList& numeros) const;
    // Loads the row at list position i; false when there is none.
    bool get(int i, TBaseItem& record) const;
    // Full paths of the listed files, in the list's order.
    QStringList fileNames() const;
    // The captions and the full paths of the rows numbered in numbers, in their
    // order; numbers that name no row are left out.
    QStringList captionsOf(const TintegerList& numbers) const;
    QStringList pathsOf(const TintegerList& numbers) const;

    // Every row leaves the list.
    int empty();
    // The rows numbered in numbers leave the list.
    int unlist(const TintegerList& numbers);
    // Every row whose file was found under the folder (with its trailing "/") joins the list.
    int listFolder(const QString& folder);
    // Every row whose caption holds text, letter case ignored, joins the list.
    int listCaptionsHolding(const QString& text);
    // Deletes every row of the table.
    int deleteAll();

    // Whether the catalogue can be written at all: false for one opened read-only.
    static bool writable(sqlite3* base);

private:
    // "Listed=1", and the extra condition while filtering.
    QString condition() const;
    bool filtering() const { return FFiltered && !FFilter.isEmpty(); }
    // The values the condition binds: the filter's while filtering.
    QList<TSqlValue> conditionValues() const { return filtering() ? FFilterValues : QList<TSqlValue>(); }
    // Prepares the statement and binds the condition's values from parameter 1.
    int prepareListed(TStatement& statement, const QString& sql) const;
    QString orderBy() const;
    QStringList columnOf(const QString& column, const TintegerList& numbers) const;

    sqlite3* FBase = nullptr;
    QString FTable;
    QString FSort;
    QString FFilter;
    QList<TSqlValue> FFilterValues;
    bool FFiltered = false;
};
