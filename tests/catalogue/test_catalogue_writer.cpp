// The batch writer of a scan on a real catalogue file: look-ups of a whole
// batch in one query, batches stored whole or not at all, drive rows written
// once, and its own connection beside the readers of the shared one.
#include "CatalogueFixture.h"
#include "uCatalogueWriter.h"
#include "uVideoFichiers.h"

#include <QHash>

#include <limits>

namespace {

// As many captions as a scan asks about at once.
constexpr int kBatch = 256;

// A record as a walk finds its file: folder, name and times, and its caption.
std::unique_ptr<TDriveFichier> found(const QString& path, double modified = 45000.5)
{
    auto record = std::make_unique<TVideoFichier>();
    TSearchRec sr;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    sr.name = path.mid(slash + 1);
    sr.size = 1234;
    sr.attr = faArchive;
    record->fillFromFile(path.left(slash + 1), sr, QStringLiteral("1A2B-3C4D|") + path.mid(1));
    record->FFileModifyDate = modified;
    static_cast<TVideoFichier&>(*record).FWidth = 640;
    return record;
}

TStoreItem newItem(const QString& path)
{
    TStoreItem item;
    item.record = found(path);
    item.root = QStringLiteral("/");
    item.serial = 0x1A2B3C4D;
    return item;
}

// The statements the connection ran, as SQLite saw them, with their row counts.
struct StatementLog {
    QStringList texts;
    int steps = 0;

    explicit StatementLog(sqlite3* db)
    {
        sqlite3_trace_v2(
            db, SQLITE_TRACE_PROFILE,
            [](unsigned, void* self, void* statement, void*) {
                auto* log = static_cast<StatementLog*>(self);
                auto* s = static_cast<sqlite3_stmt*>(statement);
                log->texts << QString::fromUtf8(sqlite3_sql(s));
                log->steps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0);
                return 0;
            },
            this);
    }
    int count(const QString& start) const
    {
        int n = 0;
        for (const QString& t : texts)
            n += t.startsWith(start);
        return n;
    }
};

} // namespace

// Without a write-ahead journal the writer works on the test's own connection,
// where the statements it runs can be counted.
class CatalogueWriterTest : public CatalogueTest {
protected:
    TTable& files() { return catalogueTables().VideoFichiers; }
};

TEST_F(CatalogueWriterTest, ABatchIsLookedUpInOneQueryThroughTheKeysIndex)
{
    std::vector<TStoreItem> stored;
    for (int i = 0; i < 2000; ++i)
        stored.push_back(newItem(QStringLiteral("/Films/Été/clip%1.mp4").arg(i)));
    TCatalogueWriter writer(db, files());
    ASSERT_EQ(writer.store(stored), SQLITE_OK);

    const struct {
        QString asked;
        bool found;
    } cases[] = {
        {QStringLiteral("  1a2b-3c4d|films/ÉTÉ/CLIP1234.MP4 "), true},
        {QStringLiteral("1A2B-3C4D|Films/Été/clip1999.mp4"), true},
        {QStringLiteral("1A2B-3C4D|Films/Ete/clip1999.mp4"), false},
        {QStringLiteral("1A2B-3C4D|Films/Été/clip2000.mp4"), false},
        {QStringLiteral("\t1A2B-3C4D|Films/Été/clip7.mp4\n"), true},
    };
    QStringList captions;
    for (const auto& c : cases)
        captions << c.asked;
    // A batch as large as the writer's: a plan that scans the table shows at once.
    for (int i = 0; i < kBatch - static_cast<int>(std::size(cases)); ++i)
        captions << QStringLiteral("1A2B-3C4D|Films/Ailleurs/clip%1.mp4").arg(i);
    ASSERT_FALSE(writer.ownConnection());
    StatementLog log(db);
    int rc = SQLITE_ERROR;
    const std::vector<TStoredRow> rows = writer.lookUp(captions, rc);
    ASSERT_EQ(rc, SQLITE_OK);
    ASSERT_EQ(rows.size(), static_cast<size_t>(captions.size()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].asked.toStdString());
        EXPECT_EQ(rows[i].numero != 0, cases[i].found);
    }
    EXPECT_EQ(rows[0].numero, stored[1234].record->numero);
    EXPECT_EQ(rows[0].catalogued, stored[1234].record->Fdatecatalogue);
    EXPECT_EQ(log.texts.size(), 1) << "one query for the batch";
    EXPECT_LT(log.steps, 40 * captions.size()) << "through the key's index, not a pass over 2,000 rows";
}

TEST_F(CatalogueWriterTest, NewChangedAndKnownFilesAndTheirDrive)
{
    TCatalogueWriter writer(db, files());
    std::vector<TStoreItem> first;
    first.push_back(newItem(QStringLiteral("/v/a.mp4")));
    first.push_back(newItem(QStringLiteral("/v/b.mp4")));
    first.push_back(newItem(QStringLiteral("/v/a.mp4"))); // met twice in one walk
    ASSERT_EQ(writer.store(first), SQLITE_OK);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers")), 2);
    EXPECT_EQ(first[2].record->numero, first[0].record->numero);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Drives")), 1);
    const qint64 drive = scalar(QStringLiteral("SELECT Numero FROM Drives"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE DriveNumero=%1 AND Listed=1").arg(drive)),
              2);
    execSql(db, QStringLiteral("UPDATE VideoFichiers SET Listed=0, DateCatalogue=1"));
    const QString writtenBefore = text(QStringLiteral("SELECT DateModify FROM VideoFichiers WHERE ListName='b.mp4'"));

    // A second batch of the same writer: a changed file written back whole, a
    // known one listed where it is now; the drive row is not written again.
    StatementLog log(db);
    std::vector<TStoreItem> second;
    TStoreItem changed = newItem(QStringLiteral("/v/a.mp4"));
    static_cast<TVideoFichier&>(*changed.record).FWidth = 1920;
    changed.row = {static_cast<qint32>(first[0].record->numero), 0, 1};
    second.push_back(std::move(changed));
    TStoreItem known;
    known.row = {static_cast<qint32>(first[1].record->numero), 0, 1};
    known.path = QStringLiteral("/elsewhere/b.mp4");
    second.push_back(std::move(known));
    ASSERT_EQ(writer.store(second), SQLITE_OK);

    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Listed=1")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE DateCatalogue=1")), 2)
        << "the stored insertion date stays";
    EXPECT_EQ(scalar(QStringLiteral("SELECT Width FROM VideoFichiers WHERE ListName='a.mp4'")), 1920);
    EXPECT_EQ(text(QStringLiteral("SELECT Filename || ' ' || Folder FROM VideoFichiers WHERE ListName='b.mp4'")),
              QStringLiteral("/elsewhere/b.mp4 /elsewhere/"));
    EXPECT_NE(text(QStringLiteral("SELECT DateModify FROM VideoFichiers WHERE ListName='b.mp4'")), writtenBefore);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Width FROM VideoFichiers WHERE ListName='b.mp4'")), 640)
        << "a known file's row is otherwise as stored";
    EXPECT_EQ(log.count(QStringLiteral("UPDATE Drives")) + log.count(QStringLiteral("INSERT INTO Drives")), 0);
    EXPECT_EQ(log.count(QStringLiteral("BEGIN")), 1) << "one transaction for the batch";
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Drives")), 1);

    // Another writer (another scan) writes the drive row once more, and finds it.
    TCatalogueWriter next(db, files());
    std::vector<TStoreItem> third;
    third.push_back(newItem(QStringLiteral("/v/c.mp4")));
    ASSERT_EQ(next.store(third), SQLITE_OK);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Drives")), 1);
    EXPECT_EQ(third[0].record->FDriveNumero, drive);
}

TEST_F(CatalogueWriterTest, ABatchIsStoredWholeOrNotAtAll)
{
    // The catalogue refuses one file in the middle of the batch.
    ASSERT_EQ(execSql(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON VideoFichiers "
                                         "WHEN NEW.ListName = 'bad.mp4' BEGIN SELECT RAISE(ABORT, 'no'); END")),
              SQLITE_DONE);
    TCatalogueWriter writer(db, files());
    std::vector<TStoreItem> batch;
    for (const char* name : {"/w/a.mp4", "/w/bad.mp4", "/w/c.mp4"})
        batch.push_back(newItem(QString::fromLatin1(name)));
    EXPECT_EQ(writer.store(batch), SQLITE_CONSTRAINT);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Drives")), 0) << "the batch's drive row went back with it";

    std::vector<TStoreItem> next;
    next.push_back(newItem(QStringLiteral("/w/a.mp4")));
    ASSERT_EQ(writer.store(next), SQLITE_OK);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Drives")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DriveNumero FROM VideoFichiers")),
              scalar(QStringLiteral("SELECT Numero FROM Drives")));
}

// A file two scans both found new is stored once: the second writes over the first's row.
TEST_F(CatalogueWriterTest, TwoWritersThatBothFoundAFileNewStoreItOnce)
{
    TCatalogueWriter one(db, files());
    TCatalogueWriter two(db, files());
    int rc = SQLITE_ERROR;
    EXPECT_EQ(one.lookUp({QStringLiteral("1A2B-3C4D|x/a.mp4")}, rc)[0].numero, 0);
    EXPECT_EQ(two.lookUp({QStringLiteral("1A2B-3C4D|x/a.mp4")}, rc)[0].numero, 0);
    std::vector<TStoreItem> first;
    first.push_back(newItem(QStringLiteral("/x/a.mp4")));
    std::vector<TStoreItem> second;
    second.push_back(newItem(QStringLiteral("/x/a.mp4")));
    ASSERT_EQ(one.store(first), SQLITE_OK);
    ASSERT_EQ(two.store(second), SQLITE_OK);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers")), 1);
    EXPECT_EQ(second[0].record->numero, first[0].record->numero);
}

// On a catalogue with a write-ahead journal the writer has its own connection:
// a reader in the middle of a page neither waits for a batch nor sees half of it.
TEST_F(CatalogueWriterTest, ReadersOfTheSharedConnectionNeverWaitForABatch)
{
    tuneConnection(db, true);
    {
        std::vector<TStoreItem> before;
        for (int i = 0; i < 10; ++i)
            before.push_back(newItem(QStringLiteral("/r/old%1.mp4").arg(i)));
        TCatalogueWriter writer(db, files());
        ASSERT_TRUE(writer.ownConnection());
        ASSERT_EQ(writer.store(before), SQLITE_OK);

        TTableSource page;
        page.prepare(db, QStringLiteral("VideoFichiers"), QStringLiteral("Listed=1"), QStringLiteral("ListName ASC"));
        ASSERT_TRUE(page.first(0, 1000));
        std::vector<TStoreItem> batch;
        for (int i = 0; i < 300; ++i)
            batch.push_back(newItem(QStringLiteral("/r/new%1.mp4").arg(i)));
        EXPECT_EQ(writer.store(batch), SQLITE_OK) << "stored while the page is open";
        int rows = 1;
        while (page.next())
            ++rows;
        page.close();
        EXPECT_EQ(rows, 10) << "the page read on as it began, without half a batch";
        EXPECT_EQ(page.count(), 310) << "seen whole once stored";
    }

    // A catalogue without the journal (a network disk) is written through the shared connection.
    execSql(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    TCatalogueWriter shared(db, files());
    EXPECT_FALSE(shared.ownConnection());
}
