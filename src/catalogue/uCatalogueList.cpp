/*
 * Implements the file box's list over one catalogue table. Every read adds the condition Listed=1,
 * plus the filter's condition while filtering, and prepareListed binds the filter's values from
 * parameter 1, so any "?" placed after the condition is numbered after them. Reads build a
 * statement for each call and give up quietly, answering 0, an empty list or false. Writes turn
 * SQLITE_DONE into SQLITE_OK and otherwise pass SQLite's code on, or SQLITE_CANTOPEN when no
 * connection is set. The base, table name, sort and filter are set beforehand and read by every
 * call.
 */
#include "uCatalogueList.h"

namespace {

// A LIKE pattern that matches text itself: its own wildcards are escaped with "\".
QString likeLiteral(const QString& text)
{
    // The backslash is escaped first; doing it after the wildcards would double the backslashes
    // just added. For example "a_%" becomes "a\_\%".
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped;
}

// A write statement ends with SQLITE_DONE, which becomes SQLITE_OK here; every other code,
// SQLITE_ROW included, is passed on unchanged.
int written(int rc)
{
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Runs the statement; with no catalogue open there is nothing to change.
int run(sqlite3* base, const QString& sql)
{
    return base ? written(execSql(base, sql)) : SQLITE_CANTOPEN;
}

// Answers 0 for an empty count and also for a statement that fails to prepare or step, so a caller
// cannot tell the two apart.
int countOf(sqlite3* base, const QString& sql)
{
    TStatement statement;
    if (statement.prepare(base, sql) != SQLITE_OK || statement.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(statement.get(), 0);
}

// Runs the statement with one text parameter.
int runWithText(sqlite3* base, const QString& sql, const QString& text)
{
    if (!base)
        return SQLITE_CANTOPEN;
    TStatement statement;
    const int rc = statement.prepare(base, sql);
    if (rc != SQLITE_OK)
        return rc;
    bindText(statement.get(), 1, text);
    return written(statement.step());
}

} // namespace

// Only stores the values; the condition takes effect only while on is true and the condition is
// not empty (see filtering).
void TCatalogueList::setFilter(const QString& condition, const QList<TSqlValue>& values, bool on)
{
    FFilter = condition;
    FFilterValues = values;
    FFiltered = on;
}

QString TCatalogueList::condition() const
{
    // Without a condition to add, filtering adds nothing: a bare "and" is no SQL.
    if (filtering())
        return QStringLiteral("Listed=1 and (") + FFilter + QLatin1Char(')');
    return QStringLiteral("Listed=1");
}

QString TCatalogueList::orderBy() const
{
    // The leading space lets the clause follow the condition directly.
    return FSort.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + FSort;
}

int TCatalogueList::prepareListed(TStatement& statement, const QString& sql) const
{
    const int rc = statement.prepare(FBase, sql);
    // The condition's values take parameters 1 to n, so a caller's own "?" must come after the
    // condition in sql, as keepListed's Numero does.
    return rc == SQLITE_OK ? bindValues(statement.get(), 1, conditionValues()) : rc;
}

void TCatalogueList::prepareSource(TTableSource& source) const
{
    source.prepare(FBase, FTable, condition(), FSort, conditionValues());
}

int TCatalogueList::count() const
{
    TStatement statement;
    if (prepareListed(statement, QStringLiteral("SELECT count(*) From ") + FTable + QStringLiteral(" WHERE ") + condition())
            != SQLITE_OK
        || statement.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(statement.get(), 0);
}

int TCatalogueList::countWhere(const QString& zWhere) const
{
    // Neither the filter's condition nor its values are added here: only Listed=1 and zWhere
    // decide the count.
    const QString extra = zWhere.isEmpty() ? QString() : QStringLiteral(" and (") + zWhere + QLatin1Char(')');
    return countOf(FBase, QStringLiteral("SELECT count(*) From ") + FTable + QStringLiteral(" WHERE Listed=1") + extra);
}

void TCatalogueList::keepListed(TintegerList& numeros) const
{
    if (numeros.count() == 0)
        return;
    // One statement for them all: the condition's values stay bound across resets.
    TStatement statement;
    const bool prepared = prepareListed(statement, QStringLiteral("SELECT 1 FROM ") + FTable + QStringLiteral(" WHERE ")
                                                       + condition() + QStringLiteral(" AND Numero=?"))
                          == SQLITE_OK;
    // The number's "?" follows the condition's; with two filter values bound, it is parameter 3.
    const int slot = static_cast<int>(conditionValues().size()) + 1;
    // Walking backward keeps the indexes still to visit valid as entries are removed. When
    // preparation failed, every number is dropped.
    for (int i = numeros.count() - 1; i >= 0; --i) {
        // The reset is needed to run the statement again; the condition's bound values survive it,
        // and only the number is rebound.
        const bool listed = prepared && sqlite3_reset(statement.get()) == SQLITE_OK
                            && sqlite3_bind_int(statement.get(), slot, numeros.geti(i)) == SQLITE_OK
                            && statement.step() == SQLITE_ROW;
        if (!listed)
            numeros.remove(i);
    }
}

bool TCatalogueList::get(int i, TBaseItem& record) const
{
    // SQLite reads a negative offset as 0.
    if (i < 0)
        return false;
    TStatement statement;
    // The row is reached by OFFSET in the list's order, so each call walks past i rows; without a
    // sort, position i is whatever order SQLite returns.
    return prepareListed(statement, QStringLiteral("SELECT * FROM ") + FTable + QStringLiteral(" WHERE ") + condition()
                                        + orderBy() + QStringLiteral(" LIMIT 1 OFFSET ") + QString::number(i))
            == SQLITE_OK
        && statement.step() == SQLITE_ROW && record.getFromCurseur(statement.get());
}

QStringList TCatalogueList::fileNames() const
{
    QStringList names;
    TStatement statement;
    if (prepareListed(statement, QStringLiteral("SELECT Filename From ") + FTable + QStringLiteral(" WHERE ")
                                     + condition() + orderBy())
        != SQLITE_OK)
        return names;
    while (statement.step() == SQLITE_ROW)
        names.append(columnText(statement.get(), 0));
    return names;
}

QStringList TCatalogueList::columnOf(const QString& column, const TintegerList& numbers) const
{
    QStringList values;
    TStatement statement;
    if (statement.prepare(FBase, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + FTable
                                     + QStringLiteral(" WHERE Numero = ?"))
        != SQLITE_OK)
        return values;
    for (int i = 0; i < numbers.count(); ++i) {
        // Negative numbers are skipped without a look-up.
        if (numbers.geti(i) < 0)
            continue;
        sqlite3_bind_int(statement.get(), 1, numbers.geti(i));
        if (statement.step() == SQLITE_ROW)
            values.append(columnText(statement.get(), 0));
        // Reset so the next number runs the statement afresh; the next bind overwrites this one.
        sqlite3_reset(statement.get());
    }
    return values;
}

QStringList TCatalogueList::captionsOf(const TintegerList& numbers) const
{
    return columnOf(QStringLiteral("Caption"), numbers);
}

QStringList TCatalogueList::pathsOf(const TintegerList& numbers) const
{
    return columnOf(QStringLiteral("Filename"), numbers);
}

int TCatalogueList::empty()
{
    // Only the Listed flag changes; the rows stay in the table.
    return run(FBase, QStringLiteral("UPDATE ") + FTable + QStringLiteral("  SET Listed=0 WHERE   Listed=1"));
}

int TCatalogueList::unlist(const TintegerList& numbers)
{
    if (!FBase)
        return SQLITE_CANTOPEN;
    TStatement statement;
    const int prepared =
        statement.prepare(FBase, QStringLiteral("UPDATE ") + FTable + QStringLiteral("  SET Listed=0 WHERE   numero=?"));
    if (prepared != SQLITE_OK)
        return prepared;
    // Stops at the first number that fails; rows already unlisted by this call stay unlisted.
    for (int i = 0; i < numbers.count(); ++i) {
        sqlite3_bind_int(statement.get(), 1, numbers.geti(i));
        const int rc = written(statement.step());
        sqlite3_reset(statement.get());
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int TCatalogueList::listFolder(const QString& folder)
{
    // A prefix match: the folder, upper-cased by Qt and escaped, followed by %, compared with the
    // stored folder passed through wideupper. For example "/films/" gives the pattern "/FILMS/%",
    // which also matches "/FILMS/2020/".
    return runWithText(FBase,
                       QStringLiteral("UPDATE ") + FTable
                           + QStringLiteral(" SET Listed=1 WHERE wideupper(Folder) LIKE ? ESCAPE '\\'"),
                       likeLiteral(folder.toUpper()) + QLatin1Char('%'));
}

int TCatalogueList::listCaptionsHolding(const QString& text)
{
    // The pattern is wrapped in % on both sides: "a_b" gives "%A\_B%", so the underscore matches
    // only itself, anywhere in the caption.
    return runWithText(FBase,
                       QStringLiteral("UPDATE ") + FTable
                           + QStringLiteral(" SET Listed=1 WHERE wideupper(Caption) LIKE ? ESCAPE '\\'"),
                       QLatin1Char('%') + likeLiteral(text.toUpper()) + QLatin1Char('%'));
}

int TCatalogueList::deleteAll()
{
    return run(FBase, QStringLiteral("DELETE FROM ") + FTable);
}

bool TCatalogueList::writable(sqlite3* base)
{
    // sqlite3_db_readonly answers 1 for read-only, 0 for writable and -1 when "main" names no
    // database, so only 0 counts as writable; a null connection is not writable.
    return base && sqlite3_db_readonly(base, "main") == 0;
}
