// The list's filter: whatever is typed, the query is refused with a message
// that points into it, or it becomes a statement that runs on a catalogue.
// Input: the query's bytes as UTF-8.
#include "FuzzSupport.h"
#include "uCatalogueTables.h"
#include "uCollations.h"
#include "uFilterQuery.h"

#include <sqlite3.h>

namespace {

// One in-memory catalogue, opened on the first call and shared by every input, holds both tables,
// the two registered extensions and one drive with one listed video. Conditions are then prepared
// against the real schema and have a row to count.
sqlite3* catalogue()
{
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        registerNoWideCase(opened);
        registerWideUpper(opened);
        catalogueTables().Drives.addToBase(opened);
        catalogueTables().VideoFichiers.addToBase(opened);
        sqlite3_exec(opened,
                     "INSERT INTO Drives (VolumeName, SerialNo) VALUES ('Holidays', 1);"
                     "INSERT INTO VideoFichiers (ListName, Caption, CaptionKey, Listed, Width, Fps, Duration, Size,"
                     " CreationDate, VideoCompression) VALUES ('a.mp4', '0000-0001|a.mp4', '0000-0001|A.MP4', 1,"
                     " 1920, 25, 1000, 10, 45000, 'avc1')",
                     nullptr, nullptr, nullptr);
        return opened;
    }();
    return db;
}

} // namespace

// A refused query must say why, point inside itself and carry no condition. An accepted one needs
// one value per '?' and, unless empty, must prepare, bind from parameter 1 and run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString query = fuzzText(data, size);
    const TFilterQuery filter = TFilterQuery::parse(query);
    if (!filter.ok()) {
        const TFilterError& error = filter.error();
        FUZZ_CHECK(!error.message.isEmpty(), "a refusal says why");
        // For a five-character query, position 3 with length 2 passes, while length 3 would reach
        // past its end.
        FUZZ_CHECK(error.position >= 0 && error.position + error.length <= query.size(), "the fault lies in the query");
        FUZZ_CHECK(filter.condition().where.isEmpty() && filter.condition().values.isEmpty(), "a refusal has no condition");
        return 0;
    }
    const TFilterCondition& condition = filter.condition();
    FUZZ_CHECK(condition.where.count(QLatin1Char('?')) == condition.values.size(), "one value for each parameter");
    if (filter.isEmpty())
        return 0;
    sqlite3_stmt* statement = nullptr;
    // The parentheses keep an OR inside the condition from escaping the Listed=1 test.
    const QString sql = QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Listed=1 AND (%1)").arg(condition.where);
    FUZZ_CHECK(sqlite3_prepare16_v2(catalogue(), sql.utf16(), -1, &statement, nullptr) == SQLITE_OK,
               "the condition is valid SQL");
    FUZZ_CHECK(bindValues(statement, 1, condition.values) == SQLITE_OK, "the values bind");
    // count(*) always yields exactly one row, so any other result is an error at run time.
    FUZZ_CHECK(sqlite3_step(statement) == SQLITE_ROW, "the statement runs");
    sqlite3_finalize(statement);
    return 0;
}
