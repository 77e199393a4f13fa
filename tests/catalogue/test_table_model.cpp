/*
 * Tests the table layer, covering the statement texts a TTable builds from a TGridColumnsList, the
 * catalogue's stored schema and column lists, and that adding existing tables again leaves the
 * database as it was. It also covers caption lookup on a TCaption record and paging through a
 * TTableSource over a filtered, ordered selection. Records are written with insertnew and read
 * back with getFromSource after first or next. positionOf must agree with first(position, 1), even
 * when many rows tie on their sort values. TintegerList's replace and lookup close the file.
 */
#include "CatalogueFixture.h"
#include "uVideoFichiers.h"

namespace {

// Five columns. The expected texts show Numero becoming INTEGER PRIMARY KEY AUTOINCREMENT and
// being left out of INSERT and UPDATE, while each other column is written as "<type> COLLATE
// NOCASE".
TGridColumnsList captionColumns()
{
    TGridColumnsList c;
    c.add(QStringLiteral("Numero"), {}, QStringLiteral("int"), false, true);
    c.add(QStringLiteral("DateCatalogue"), {}, QStringLiteral("double"), false, true);
    c.add(QStringLiteral("DateModify"), {}, QStringLiteral("double"), false, true);
    c.add(QStringLiteral("Commentaire"), QStringLiteral("Comments"), QStringLiteral("text"), false, true);
    c.add(QStringLiteral("Caption"), {}, QStringLiteral("text"), true, false);
    return c;
}

// A record on the small table, to try the shared and caption levels alone.
class TSmall : public TCaption {
public:
    explicit TSmall(TTable* table) : TCaption(table) {}
};

} // namespace

TEST(TableModel, StatementTextsForTheSharedColumnsAndCaption)
{
    const TGridColumnsList columns = captionColumns();
    const TTable t(QStringLiteral("T"), &columns);
    // The statement fragments carry no table name, so the caller puts it in front. createTableStr
    // starts at "(", insertStr starts with a space (hence the double space after T), and updateStr
    // starts with its own space after SET.
    EXPECT_EQ(QStringLiteral("CREATE TABLE IF NOT EXISTS T ") + t.createTableStr,
              QStringLiteral("CREATE TABLE IF NOT EXISTS T (Numero INTEGER PRIMARY KEY AUTOINCREMENT, DateCatalogue double "
                             "COLLATE NOCASE, DateModify double COLLATE NOCASE, Commentaire text COLLATE NOCASE, Caption "
                             "text COLLATE NOCASE);"));
    EXPECT_EQ(QStringLiteral("INSERT INTO T ") + t.insertStr,
              QStringLiteral("INSERT INTO T  (DateCatalogue, DateModify, Commentaire, Caption) VALUES (?, ?, ?, ?)"));
    EXPECT_EQ(QStringLiteral("UPDATE T SET") + t.updateStr + QStringLiteral(" WHERE numero=12"),
              QStringLiteral("UPDATE T SET DateCatalogue=?, DateModify=?, Commentaire=?, Caption=? WHERE numero=12"));
    EXPECT_TRUE(t.hasCaption());
}

TEST(TableModel, CatalogueSchemaAsStored)
{
    TCatalogueTables& tables = catalogueTables();
    EXPECT_EQ(QStringLiteral("CREATE TABLE IF NOT EXISTS Drives ") + tables.Drives.createTableStr,
              QStringLiteral("CREATE TABLE IF NOT EXISTS Drives (Numero INTEGER PRIMARY KEY AUTOINCREMENT, DateCatalogue double COLLATE NOCASE, DateModify double COLLATE NOCASE, Commentaire text COLLATE NOCASE, VolumeName text COLLATE NOCASE, SerialNo int COLLATE NOCASE, FileSystem text COLLATE NOCASE, TotalSpace int COLLATE NOCASE, RootPath text COLLATE NOCASE, DriveType int COLLATE NOCASE, FriendlyName text COLLATE NOCASE);"));
    // The whole schema is compared as one string, so any change to a column's name, type or order
    // fails here. CaptionKey, the last column, is the only one without COLLATE NOCASE.
    EXPECT_EQ(QStringLiteral("CREATE TABLE IF NOT EXISTS VideoFichiers ") + tables.VideoFichiers.createTableStr,
              QStringLiteral("CREATE TABLE IF NOT EXISTS VideoFichiers (Numero INTEGER PRIMARY KEY AUTOINCREMENT, DateCatalogue double COLLATE NOCASE, DateModify double COLLATE NOCASE, Commentaire text COLLATE NOCASE, Caption text COLLATE NOCASE, ListName text COLLATE NOCASE, Extension text COLLATE NOCASE, Folder text COLLATE NOCASE, Size int COLLATE NOCASE, FileCreationDate double COLLATE NOCASE, FileModifyDate double COLLATE NOCASE, Attribute int COLLATE NOCASE, Listed int COLLATE NOCASE, DriveNumero int COLLATE NOCASE, Filename text COLLATE NOCASE, HasVideo int COLLATE NOCASE, HasAudio int COLLATE NOCASE, HasScn int COLLATE NOCASE, HasSrt int COLLATE NOCASE, Width int COLLATE NOCASE, Height int COLLATE NOCASE, Fps double COLLATE NOCASE, Duration int COLLATE NOCASE, AspectRatioX int COLLATE NOCASE, AspectratioY int COLLATE NOCASE, AudioFrequency int COLLATE NOCASE, Rotation int COLLATE NOCASE, AudioBits int COLLATE NOCASE, AudioCompression text COLLATE NOCASE, VideoCompression text COLLATE NOCASE, AudioChannels int COLLATE NOCASE, Album text COLLATE NOCASE, Chapitre text COLLATE NOCASE, Sequence text COLLATE NOCASE, Description text COLLATE NOCASE, Exif text COLLATE NOCASE, CreationDate double COLLATE NOCASE, CaptionKey text);"));
    EXPECT_EQ(tables.sr2Columns.count(), 13);
    EXPECT_EQ(tables.driveFichierColumns.count(), 15);
    // Captions need not match the stored column names: index 24 is captioned "AspectRatioY" for
    // the column AspectratioY, and index 14 is "FileName" for Filename.
    EXPECT_EQ(tables.videoColumns.at(24).caption, QStringLiteral("AspectRatioY"));
    EXPECT_EQ(tables.videoColumns.at(14).caption, QStringLiteral("FileName"));
    EXPECT_TRUE(tables.videoColumns.at(3).Masked);
    EXPECT_TRUE(tables.videoColumns.at(5).Filtered);
    EXPECT_FALSE(tables.Drives.hasCaption());
}

// Adding the tables again must leave the schema text, including the Caption index, unchanged and
// keep the inserted row. So addToBase on an existing table neither drops nor rebuilds it.
TEST_F(CatalogueTest, AddingTablesAgainChangesNothing)
{
    const QString schema = text(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master"));
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE INDEX xVideoFichiers_Caption ON VideoFichiers (Caption)")));
    TVideoFichier v;
    v.Fcaption = QStringLiteral("kept");
    ASSERT_TRUE(v.insertnew());
    EXPECT_TRUE(catalogueTables().VideoFichiers.addToBase(db));
    EXPECT_TRUE(catalogueTables().Drives.addToBase(db));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")), schema);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers")), 1);
}

// The comment lines are stored joined with CRLF, each line terminated, so {"one", "two"} is stored
// as "one\r\ntwo\r\n".
TEST_F(CatalogueTest, CaptionLevelAlone)
{
    const TGridColumnsList columns = captionColumns();
    TTable table(QStringLiteral("T"), &columns);
    ASSERT_TRUE(table.addToBase(db));
    TSmall item(&table);
    item.Fcaption = QStringLiteral("D:\\X.mp4");
    item.Fcommentaire = {QStringLiteral("one"), QStringLiteral("two")};
    ASSERT_TRUE(item.insertnew());
    EXPECT_EQ(text(QStringLiteral("SELECT Commentaire FROM T")), QStringLiteral("one\r\ntwo\r\n"));

    TSmall found(&table);
    found.Fcaption = QStringLiteral("  d:\\x.MP4 ");
    // The lookup ignores case and surrounding blanks: "  d:\\x.MP4 " finds "D:\\X.mp4". On a
    // match, Fcaption and the comments are replaced by the stored values.
    ASSERT_TRUE(found.findbyCaption());
    EXPECT_EQ(found.numero, item.numero);
    EXPECT_EQ(found.Fcaption, QStringLiteral("D:\\X.mp4"));
    EXPECT_EQ(found.Fcommentaire, item.Fcommentaire);

    TSmall missing(&table);
    missing.Fcaption = QStringLiteral("\t other ");
    // On a miss the caption is left trimmed and numero stays 0.
    EXPECT_FALSE(missing.findbyCaption());
    EXPECT_EQ(missing.Fcaption, QStringLiteral("other"));
    EXPECT_EQ(missing.numero, 0);
    EXPECT_EQ(item.getCaption(), QStringLiteral("D:\\X.mp4"));
}

TEST_F(CatalogueTest, PagingThroughASelection)
{
    for (const char* name : {"c", "a", "b"}) {
        TVideoFichier v;
        v.FListName = QString::fromLatin1(name);
        v.FListed = 1;
        ASSERT_TRUE(v.insertnew());
    }
    TVideoFichier hidden;
    hidden.FListName = QStringLiteral("z");
    ASSERT_TRUE(hidden.insertnew());

    TTableSource source;
    source.prepare(db, QStringLiteral("VideoFichiers"), QStringLiteral("Listed=1"), QStringLiteral("ListName ASC"));
    // count() covers only rows meeting the condition, so the unlisted "z" is not counted.
    EXPECT_EQ(source.count(), 3);

    QStringList names;
    TVideoFichier row;
    // first(start, n) opens a page at a zero-based position and next() moves through it. Iterating
    // from 0 gives the rows in ListName order, not insertion order.
    for (bool ok = source.first(0, 10); ok; ok = source.next()) {
        ASSERT_TRUE(row.getFromSource(source));
        names << row.FListName;
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // close() returns true even when called twice, and afterwards getnumero() gives -1.
    EXPECT_TRUE(source.close());
    EXPECT_EQ(source.getnumero(), -1);
    EXPECT_TRUE(source.close());

    // Start positions past the end or below 0 open nothing. With start 2 and n = -1 the page
    // begins at "c", whose numero is 1 because it was inserted first.
    EXPECT_FALSE(source.first(5, 10));
    EXPECT_FALSE(source.first(-1, 10));
    ASSERT_TRUE(source.first(2, -1));
    ASSERT_TRUE(row.getFromSource(source));
    EXPECT_EQ(row.FListName, QStringLiteral("c"));
    EXPECT_EQ(source.getnumero(), 1);
    EXPECT_FALSE(source.next());
    source.close();

    // Numbered 1 to 4 in insertion order: c, a, b, then the unlisted z.
    EXPECT_EQ(source.positionOf(2), 0);
    // positionOf gives the zero-based place of a numero in the ordered selection, and -1 for a row
    // outside the condition (4, "z") or one that does not exist (99).
    EXPECT_EQ(source.positionOf(3), 1);
    EXPECT_EQ(source.positionOf(1), 2);
    EXPECT_EQ(source.positionOf(4), -1);
    EXPECT_EQ(source.positionOf(99), -1);

    int n0 = 0, n1 = 0;
    source.getbornes(7, true, n0, n1);
    EXPECT_EQ(n0, 7);
    EXPECT_EQ(n1, 7);

    TTableSource unconnected;
    // A source with no connection or with a missing table counts 0, opens nothing and finds no
    // position, without failing the test.
    unconnected.prepare(nullptr, QStringLiteral("VideoFichiers"), {}, {});
    EXPECT_EQ(unconnected.count(), 0);
    EXPECT_FALSE(unconnected.first(0, 10));

    TTableSource missingTable;
    missingTable.prepare(db, QStringLiteral("NoSuchTable"), {}, {});
    EXPECT_EQ(missingTable.count(), 0);
    EXPECT_FALSE(missingTable.first(0, 10));
    EXPECT_EQ(unconnected.positionOf(1), -1);
    EXPECT_EQ(missingTable.positionOf(1), -1);
}

// Files of one folder often share their sort values: the position of each is
// where the grid's page of one row finds it.
TEST_F(CatalogueTest, APositionIsWhereThePageQueryPutsTheRecord)
{
    for (int i = 0; i < 60; ++i) {
        TVideoFichier v;
        v.FFolder = i % 3 ? QStringLiteral("/b/") : QStringLiteral("/a/");
        v.FListName = QStringLiteral("clip%1.mp4").arg(59 - i);
        v.FListed = i % 7 ? 1 : 0;
        ASSERT_TRUE(v.insertnew());
    }
    TTableSource source;
    source.prepare(db, QStringLiteral("VideoFichiers"), QStringLiteral("Listed=1"),
                   QStringLiteral("Folder,CreationDate ASC"));
    for (int numero = 1; numero <= 60; ++numero) {
        const int position = source.positionOf(numero);
        if ((numero - 1) % 7 == 0) {
            EXPECT_EQ(position, -1) << numero;
            continue;
        }
        ASSERT_TRUE(source.first(position, 1)) << numero;
        EXPECT_EQ(source.getnumero(), numero);
        source.close();
    }
}

TEST(IntegerList, FindsAndReplaces)
{
    TintegerList list;
    list.add(5);
    list.add(9);
    // seti replaces the value at index 0, so 5 is gone and indexof(5) gives -1 while the count
    // stays 2.
    list.seti(0, 7);
    EXPECT_EQ(list.geti(0), 7);
    EXPECT_EQ(list.indexof(9), 1);
    EXPECT_EQ(list.indexof(5), -1);
    EXPECT_EQ(list.count(), 2);
}
