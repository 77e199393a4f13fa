// The list's filter: queries read into conditions that a real catalogue answers.
#include "CatalogueFixture.h"
#include "uFilterQuery.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace {

// Returns a date as a day count from 1899-12-30 plus a fraction of a day, the form the
// CreationDate and FileModifyDate columns receive below. For example, dayOf(2023, 5, 14, 10) is
// the days from 1899-12-30 to 2023-05-14 plus 10/24 ≈ 0.417.
double dayOf(int year, int month, int day, double hours = 0)
{
    return QDate(1899, 12, 30).daysTo(QDate(year, month, day)) + hours / 24;
}

// One row to insert into VideoFichiers. SetUp binds the fields in the same order as the columns of
// its INSERT, so a new field needs both a column name and a bind at the matching place.
struct Clip {
    const char* name;
    const char* folder;
    const char* caption;
    // Pixels; the width and height filters compare these directly, so width:1920 selects only the
    // 1920-wide clip.
    int width, height;
    double fps;
    // durationMs is in milliseconds while queries give seconds: duration:30 selects the 30000 ms
    // clip and duration<1m the 30000, 45000 and 12000 ms ones. size is in bytes, built from MiB.
    qint64 durationMs, size;
    // Stored codec ids; the expectations show codec:hevc selecting both hvc1 and hev1 while
    // codec:hvc1 selects only hvc1.
    const char* codec;
    // An empty audio id is what audio:none selects.
    const char* audio;
    int rotation;
    // A created value of 0 stands for no recording date. Été.MOV has one, so the date filter uses
    // its modified time, 2022-12-31 at 23:00, and date:2022 selects it, not date:2023.
    double created, modified;
    const char* comment;
    // Numero of a row in Drives: 1 is Holidays, 2 is Work.
    int drive;
    // 1 puts the clip in the list; listed() adds Listed=1 to every query, so the 0 row is never
    // returned.
    int listed;
};

// A qint64, so products such as 3072 * MiB are computed in 64 bits and do not overflow int.
const qint64 MiB = 1024 * 1024;

// A small catalogue with one clip for each thing worth telling apart.
const Clip kClips[] = {
    {"beach.mp4", "/media/h/2023/", "5B6A-482F|2023/beach.mp4", 3840, 2160, 29.97, 95000, 1536 * MiB, "hvc1", "mp4a",
     90, dayOf(2023, 5, 14, 10), dayOf(2023, 5, 14, 11), "Sunset at the pier", 1, 1},
    {"Été.MOV", "/media/h/2023/", "5B6A-482F|2023/Été.MOV", 1920, 1080, 25, 30000, 700 * MiB, "avc1", "", 0, 0,
     dayOf(2022, 12, 31, 23), "", 1, 1},
    {"party.mp4", "/media/w/", "0000-0001|party.mp4", 3840, 2160, 59.94, 45000, 3072 * MiB, "hev1", "ac-3", 0,
     dayOf(2024, 1, 2), dayOf(2024, 1, 2), "", 2, 1},
    {"old 50%_done.mov", "/media/w/", "0000-0001|old 50%_done.mov", 720, 576, 25, 3600000, 100 * MiB, "mp4v", "lpcm",
     180, dayOf(2019, 7, 1), dayOf(2019, 7, 1), "", 2, 1},
    {"vp.mp4", "/media/w/", "0000-0001|vp.mp4", 1280, 720, 30, 12000, 20 * MiB, "vp09", "Opus", 0, dayOf(2023, 6, 1),
     dayOf(2023, 6, 1), "", 2, 1},
    // Not in the list: no filter ever shows it.
    {"hidden.mp4", "/media/w/", "0000-0001|hidden.mp4", 3840, 2160, 30, 95000, 1536 * MiB, "hvc1", "mp4a", 0,
     dayOf(2023, 5, 14), dayOf(2023, 5, 14), "", 2, 0},
};

class FilterQueryTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // Holidays gets the serial 0x5B6A482F and Work gets 1, matching the "5B6A-482F|" and
        // "0000-0001|" prefixes of the captions; disk:5b6a-482f depends on this link between
        // serial and caption.
        exec(QStringLiteral("INSERT INTO Drives (Numero, VolumeName, SerialNo) VALUES (1, 'Holidays', %1), "
                            "(2, 'Work', 1)")
                 .arg(qint32(0x5B6A482F)));
        for (const Clip& c : kClips) {
            TStatement s;
            // ASSERT_EQ in a void method returns from SetUp, so a failed prepare or step stops the
            // insert loop at that clip.
            ASSERT_EQ(s.prepare(db, QStringLiteral(
                                        "INSERT INTO VideoFichiers (ListName, Folder, Caption, CaptionKey, Extension, "
                                        "Width, Height, Fps, Duration, Size, VideoCompression, AudioCompression, "
                                        "Rotation, CreationDate, FileModifyDate, Commentaire, DriveNumero, Listed) "
                                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
                      SQLITE_OK);
            const QString name = QString::fromUtf8(c.name);
            const QString caption = QString::fromUtf8(c.caption);
            // SQLite parameters are numbered from 1. i advances once per bind, so the binds must
            // stay in column order.
            int i = 1;
            bindText(s.get(), i++, name);
            bindText(s.get(), i++, QString::fromUtf8(c.folder));
            bindText(s.get(), i++, caption);
            // CaptionKey is filled from the same caption through captionKeyOf, so the row has the
            // key column alongside its caption.
            bindText(s.get(), i++, captionKeyOf(caption));
            // The extension keeps its dot and its case: "Été.MOV" gives ".MOV". The expectations
            // show that ext:mov and ext:.MP4 both still match.
            bindText(s.get(), i++, name.mid(name.lastIndexOf(u'.')));
            sqlite3_bind_int(s.get(), i++, c.width);
            sqlite3_bind_int(s.get(), i++, c.height);
            sqlite3_bind_double(s.get(), i++, c.fps);
            sqlite3_bind_int64(s.get(), i++, c.durationMs);
            sqlite3_bind_int64(s.get(), i++, c.size);
            bindText(s.get(), i++, QString::fromUtf8(c.codec));
            bindText(s.get(), i++, QString::fromUtf8(c.audio));
            sqlite3_bind_int(s.get(), i++, c.rotation);
            sqlite3_bind_double(s.get(), i++, c.created);
            sqlite3_bind_double(s.get(), i++, c.modified);
            bindText(s.get(), i++, QString::fromUtf8(c.comment));
            sqlite3_bind_int(s.get(), i++, c.drive);
            sqlite3_bind_int(s.get(), i++, c.listed);
            ASSERT_EQ(s.step(), SQLITE_DONE);
        }
    }

    // Runs one statement that has no parameters and must finish in one step. The SQL text is
    // printed if prepare fails.
    void exec(const QString& sql)
    {
        TStatement s;
        ASSERT_EQ(s.prepare(db, sql), SQLITE_OK) << qPrintable(sql);
        ASSERT_EQ(s.step(), SQLITE_DONE);
    }

    // The listed names the query selects, sorted; an SQL failure answers its message.
    QStringList listed(const QString& query)
    {
        // A query that cannot be parsed gives a one-element list "error: <message>". The cases
        // compare it like any list of names, and the hostile test treats it as a valid refusal.
        const TFilterQuery filter = TFilterQuery::parse(query);
        if (!filter.ok())
            return {QStringLiteral("error: ") + filter.error().message};
        // The parsed condition is put in parentheses after AND, so an OR inside it cannot escape
        // the Listed=1 test. An empty filter adds nothing, so blank queries list every listed
        // clip.
        const QString where = filter.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(filter.condition().where);
        TStatement s;
        const QString sql = QStringLiteral("SELECT ListName FROM VideoFichiers WHERE Listed=1") + where;
        if (s.prepare(db, sql) != SQLITE_OK)
            return {QStringLiteral("SQL: ") + QString::fromUtf8(sqlite3_errmsg(db))};
        // The fixed part of the statement has no placeholders, so the condition's values are bound
        // from index 1.
        if (bindValues(s.get(), 1, filter.condition().values) != SQLITE_OK)
            return {QStringLiteral("bind: ") + QString::fromUtf8(sqlite3_errmsg(db))};
        QStringList names;
        int rc = SQLITE_OK;
        // Steps until something other than a row comes back. Only SQLITE_DONE counts as a clean
        // end; any other code is reported as "SQL: " with SQLite's message.
        while ((rc = s.step()) == SQLITE_ROW)
            names.append(columnText(s.get(), 0));
        if (rc != SQLITE_DONE)
            return {QStringLiteral("SQL: ") + QString::fromUtf8(sqlite3_errmsg(db))};
        // Sorted so that the result does not depend on the order SQLite returns rows; names()
        // sorts the expected list the same way.
        names.sort();
        return names;
    }
};

// Builds an expected list from UTF-8 literals and sorts it like listed(), so cases can name clips
// in any order.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* n : list)
        result.append(QString::fromUtf8(n));
    result.sort();
    return result;
}

} // namespace

TEST_F(FilterQueryTest, EachKindOfTermSelectsWhatItSays)
{
    // Each expected list follows from kClips. "codec:hevc width>=3840 duration>60" keeps only
    // beach.mp4, because party.mp4 lasts 45 s and hidden.mp4 is never listed. "2023" matches the
    // captions "…|2023/…" of both Holidays clips. "-2023" excludes them, "--2023" brings them
    // back, and "---2023" excludes them again. "disk:Holi" finds nothing, so a disk name must
    // match in full.
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"", names({"beach.mp4", "Été.MOV", "party.mp4", "old 50%_done.mov", "vp.mp4"})},
        {"   \t ", names({"beach.mp4", "Été.MOV", "party.mp4", "old 50%_done.mov", "vp.mp4"})},
        // The example a person would type.
        {"codec:hevc width>=3840 duration>60", names({"beach.mp4"})},
        // Words: in the caption, letter case ignored in every alphabet; wildcards are letters.
        {"beach", names({"beach.mp4"})},
        {"BEACH", names({"beach.mp4"})},
        {"été", names({"Été.MOV"})},
        {"ÉTÉ", names({"Été.MOV"})},
        {"2023", names({"beach.mp4", "Été.MOV"})},
        {"50%", names({"old 50%_done.mov"})},
        {"_", names({"old 50%_done.mov"})},
        {"\"old 50\"", names({"old 50%_done.mov"})},
        {"\"codec:hevc\"", names({})},
        {"-2023", names({"party.mp4", "old 50%_done.mov", "vp.mp4"})},
        {"--2023", names({"beach.mp4", "Été.MOV"})},
        {"---2023", names({"party.mp4", "old 50%_done.mov", "vp.mp4"})},
        // Text fields.
        {"name:ÉTÉ", names({"Été.MOV"})},
        {"name:\"50%_\"", names({"old 50%_done.mov"})},
        {"folder:2023", names({"beach.mp4", "Été.MOV"})},
        {"ext:mov", names({"Été.MOV", "old 50%_done.mov"})},
        {"ext:.MP4", names({"beach.mp4", "party.mp4", "vp.mp4"})},
        {"comment:SUNSET", names({"beach.mp4"})},
        // Disks by name or serial as the captions show it.
        {"disk:Holidays", names({"beach.mp4", "Été.MOV"})},
        {"disk:holidays", names({"beach.mp4", "Été.MOV"})},
        {"disk:5b6a-482f", names({"beach.mp4", "Été.MOV"})},
        {"disk:\"Work\"", names({"party.mp4", "old 50%_done.mov", "vp.mp4"})},
        {"disk:Holi", names({})},
        // Codecs by their common names or their ids.
        {"codec:hevc", names({"beach.mp4", "party.mp4"})},
        {"codec:H265", names({"beach.mp4", "party.mp4"})},
        {"codec:hvc1", names({"beach.mp4"})},
        {"codec:h264", names({"Été.MOV"})},
        {"codec:vp9", names({"vp.mp4"})},
        {"codec:mpeg4", names({"old 50%_done.mov"})},
        {"audio:none", names({"Été.MOV"})},
        {"audio:pcm", names({"old 50%_done.mov"})},
        {"audio:opus", names({"vp.mp4"})},
        // Numbers, comparisons and ranges.
        {"width:1920", names({"Été.MOV"})},
        {"width:1280..1920", names({"Été.MOV", "vp.mp4"})},
        {"width:..1280", names({"old 50%_done.mov", "vp.mp4"})},
        {"height<=720", names({"old 50%_done.mov", "vp.mp4"})},
        {"height>720", names({"beach.mp4", "Été.MOV", "party.mp4"})},
        {"rotation:90", names({"beach.mp4"})},
        {"rotation:180", names({"old 50%_done.mov"})},
        {"fps:29.97", names({"beach.mp4"})},
        {"fps>50", names({"party.mp4"})},
        // Durations in seconds or with units.
        {"duration:30", names({"Été.MOV"})},
        {"duration:0:30", names({"Été.MOV"})},
        {"duration:1h", names({"old 50%_done.mov"})},
        {"duration>=1:00:00", names({"old 50%_done.mov"})},
        {"duration<1m", names({"Été.MOV", "party.mp4", "vp.mp4"})},
        {"duration:90s..2m", names({"beach.mp4"})},
        {"duration>1h30m", names({})},
        // Sizes in powers of 1024.
        {"size>1G", names({"beach.mp4", "party.mp4"})},
        {"size:700M", names({"Été.MOV"})},
        {"size<=100m", names({"old 50%_done.mov", "vp.mp4"})},
        {"size>=1.5G", names({"beach.mp4", "party.mp4"})},
        // Dates: the recording date, else the file's; a year, month or day is the whole period.
        {"date:2023", names({"beach.mp4", "vp.mp4"})},
        {"date:2022", names({"Été.MOV"})},
        {"date<2023", names({"Été.MOV", "old 50%_done.mov"})},
        {"date>2023", names({"party.mp4"})},
        {"date:2023-05", names({"beach.mp4"})},
        {"date:2023-05-14", names({"beach.mp4"})},
        {"date>=2023-06", names({"vp.mp4", "party.mp4"})},
        {"date<=2023-05", names({"Été.MOV", "old 50%_done.mov", "beach.mp4"})},
        {"date:2023..2024", names({"beach.mp4", "vp.mp4", "party.mp4"})},
        // OR binds two terms; parentheses group; the terms beside them must all hold.
        {"codec:hevc OR codec:vp9", names({"beach.mp4", "party.mp4", "vp.mp4"})},
        {"codec:hevc or codec:vp9", names({"beach.mp4", "party.mp4", "vp.mp4"})},
        {"(codec:hevc OR codec:vp9) -disk:Work", names({"beach.mp4"})},
        {"beach OR party width>=3840", names({"beach.mp4", "party.mp4"})},
        {"-(beach OR party)", names({"Été.MOV", "old 50%_done.mov", "vp.mp4"})},
        {"CODEC:HEVC", names({"beach.mp4", "party.mp4"})},
    };
    // Both sides are joined with '|' so a mismatch prints two readable strings, followed by the
    // query that produced it.
    for (const auto& c : cases)
        EXPECT_EQ(listed(QString::fromUtf8(c.query)).join(u'|'), c.expected.join(u'|')) << c.query;
}

TEST(FilterQuery, AQueryThatCannotBeReadSaysWhatAndWhere)
{
    // The unknown-field message ends with every field name in this order, so adding a field
    // changes this expected text.
    const QString fields = QStringLiteral("name, folder, ext, disk, codec, audio, width, height, fps, duration, size, "
                                          "date, rotation, comment");
    const struct {
        QString query;
        QString message;
        // position and length mark the part of the query the error points to, in characters. In
        // "codec:hevc codex:vp9", 11 and 5 cover "codex". For "a " repeated 300 times, 512 = 256 ×
        // 2 is where the 257th term starts. For 40 '(' the mark falls on index 8, the ninth '('
        // and the first deeper than 8.
        qsizetype position, length;
    } cases[] = {
        {QStringLiteral("codec:hevc codex:vp9"), QStringLiteral("unknown field 'codex': ") + fields, 11, 5},
        {QStringLiteral("width>=abc"), QStringLiteral("'abc' is not a whole number for width"), 7, 3},
        {QStringLiteral("fps:fast"), QStringLiteral("'fast' is not a number for fps"), 4, 4},
        {QStringLiteral("date:2023-13"), QStringLiteral("'2023-13' is not a date (2023, 2023-05 or 2023-05-14)"), 5, 7},
        {QStringLiteral("duration>5x"),
         QStringLiteral("'5x' is not a duration (seconds, 90s, 5m, 1h30m or h:mm:ss)"), 9, 2},
        {QStringLiteral("size<7Q"), QStringLiteral("'7Q' is not a size (bytes, 700k, 700M or 1.5G)"), 5, 2},
        {QStringLiteral("beach \"sun set"), QStringLiteral("a quote is not closed"), 6, 8},
        {QStringLiteral("name:\"open"), QStringLiteral("a quote is not closed"), 5, 5},
        {QStringLiteral("(codec:hevc"), QStringLiteral("a parenthesis is not closed"), 0, 1},
        {QStringLiteral("codec:hevc)"), QStringLiteral("a parenthesis closes nothing"), 10, 1},
        {QStringLiteral("()"), QStringLiteral("empty parentheses"), 0, 1},
        {QStringLiteral("OR beach"), QStringLiteral("OR needs a term on each side"), 0, 2},
        {QStringLiteral("beach OR"), QStringLiteral("OR needs a term on each side"), 6, 2},
        {QStringLiteral("beach -"), QStringLiteral("'-' needs a term after it"), 6, 1},
        {QStringLiteral("name>abc"), QStringLiteral("name takes ':' and a text, not '>'"), 5, 3},
        {QStringLiteral("width>1..2"), QStringLiteral("a range takes ':', as in width:a..b"), 6, 4},
        {QStringLiteral("width:.."), QStringLiteral("a range needs at least one end"), 6, 2},
        {QStringLiteral("width:"), QStringLiteral("width needs a value after ':'"), 0, 6},
        {QStringLiteral("a ").repeated(300), QStringLiteral("the query has too many terms (at most 256)"), 512, 1},
        {QStringLiteral("(").repeated(40) + QStringLiteral("a") + QStringLiteral(")").repeated(40),
         QStringLiteral("too many parentheses inside each other (at most 8)"), 8, 1},
        {QString(2000, u'x'), QStringLiteral("a term is too long (at most 1000 characters)"), 0, 2000},
    };
    for (const auto& c : cases) {
        const TFilterQuery filter = TFilterQuery::parse(c.query);
        // ASSERT stops the test at the first query that parses. Only the first 60 characters are
        // printed, because some queries run to thousands.
        ASSERT_FALSE(filter.ok()) << qPrintable(c.query.left(60));
        EXPECT_EQ(filter.error().message, c.message) << qPrintable(c.query.left(60));
        EXPECT_EQ(filter.error().position, c.position) << qPrintable(c.query.left(60));
        EXPECT_EQ(filter.error().length, c.length) << qPrintable(c.query.left(60));
        // A refused query also carries no WHERE text, so a caller cannot run half of it by
        // mistake.
        EXPECT_TRUE(filter.condition().where.isEmpty());
    }
}

// Whatever is typed, the statement runs or the query is refused; nothing is changed.
TEST_F(FilterQueryTest, HostileQueriesNeitherFailTheStatementNorChangeTheCatalogue)
{
    // For each of the 17 planes 0 to 16, adds the code points plane × 0x10000 + 0x41 and plane ×
    // 0x10000 + 0xFFFD. Plane 0 gives 'A' and U+FFFD; the rest become surrogate pairs in the
    // QString.
    QString planes;
    for (char32_t plane = 0; plane <= 16; ++plane)
        planes += QString::fromUcs4(std::u32string{plane * 0x10000 + 0x41, plane * 0x10000 + 0xFFFD}.c_str());
    // The inputs include SQL and comment syntax, SQLite parameter markers, LIKE escape and
    // wildcard characters, very long and very many terms, control characters, unpaired surrogates
    // (0xD800 and 0xDC00 separated by 'x'), out-of-range numbers and dates, and nesting at and
    // beyond the limit of 8.
    const QString queries[] = {
        QStringLiteral("'; DROP TABLE VideoFichiers; --"),
        QStringLiteral("name:\"x'); DELETE FROM VideoFichiers; --\""),
        QStringLiteral("/* comment */ beach -- tail"),
        QStringLiteral("codec:hevc\" OR 1=1 --"),
        QStringLiteral("\"\" \"\" \"\""),
        QStringLiteral("width:1 OR 1=1"),
        QStringLiteral("?1 ?2 :name @x $y"),
        QStringLiteral("\\ \\% \\_ %% __"),
        QString(100 * 1024, u'a'),
        QStringLiteral("ab ").repeated(30000),
        QStringLiteral("\x01\x02\x1b[31m\x7f beach"),
        planes,
        QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00),
        QStringLiteral("date:9999-12-31 date>0001 size<999999999999999G duration>999999h"),
        QStringLiteral("width>99999999999999999999 fps:1e308 fps:nan fps:inf"),
        QStringLiteral("disk:FFFF-FFFF disk:0000-0000 rotation:-90"),
        // A run of signs nests no deeper than one.
        QString(60, u'-') + QStringLiteral("beach ") + QString(61, u'-') + QStringLiteral("(party OR name:x)"),
        // As deep as a query may go, and deeper, each group negated and joined by OR.
        QStringLiteral("-(a OR ").repeated(8) + QStringLiteral("beach") + QStringLiteral(" b)").repeated(8),
        QStringLiteral("-(a OR ").repeated(12) + QStringLiteral("beach") + QStringLiteral(" b)").repeated(12),
    };
    // The row count is taken before any query runs; it is compared at the end to show no query
    // inserted or deleted rows.
    const qint64 rowsBefore = scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers"));
    for (const QString& query : queries) {
        const QStringList result = listed(query);
        // Only failures of SQLite itself, marked "SQL: " or "bind: " by listed(), fail the case. A
        // parse refusal ("error: ") or any list of names is accepted.
        const bool failed = !result.isEmpty()
                         && (result.front().startsWith(QLatin1String("SQL: ")) || result.front().startsWith(QLatin1String("bind: ")));
        EXPECT_FALSE(failed) << qPrintable(query.left(80)) << ": " << qPrintable(result.value(0));
    }
    // The integrity check, the unchanged VideoFichiers count and the two Drives rows inserted in
    // SetUp show that no query changed the database.
    EXPECT_EQ(text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers")), rowsBefore);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Drives")), 2);
}
