// The workbook the export writes, from a real catalogue file, read back by
// Python's own spreadsheet readers.
#include "ExportFixture.h"
#include "uDateTime.h"
#include "uExporterFichier.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <csignal>
#include <sys/resource.h>

namespace {

const QStringList kColumns = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                              QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H")};

// Files written from here on fail past a few hundred bytes, as on a full disk.
struct FileSizeLimit {
    // Saves the current limits, then lowers only the soft limit (rlim_cur) and keeps the hard one,
    // so the destructor can raise the limit back again. The object lives in a block, so the limit
    // ends when that block closes.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default a write past RLIMIT_FSIZE raises SIGXFSZ, which would kill the test process.
        // With the signal ignored, the write fails with an error that the exporter has to report
        // instead.
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and the previous SIGXFSZ handler, so the reading and listing done
    // by later checks and later tests write with no cap.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    // Holds both the soft and the hard limit. The constructor copies it into the lowered limit, so
    // the hard limit passed to setrlimit stays as it was.
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

} // namespace

// Five videos in two folders. Folder A sums 1500 + 2500 + 2000 = 6000 ms and folder B sums 1200 +
// 3000 = 4200 ms; these are the totals the expectations look for.
class TwoFoldersTest : public ExportTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before any video is added.
        ExportTest::SetUp();
        addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a1.mp4"), 1500);
        addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a2.MOV"), 2500);
        addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a3.mp4"), 2000);
        addVideo(QStringLiteral("/videos/B/"), QStringLiteral("b1.mp4"), 1200);
        addVideo(QStringLiteral("/videos/B/"), QStringLiteral("b2.mov"), 3000);
    }

    // The cells both file formats must hold alike.
    void expectCells(const QJsonObject& book)
    {
        // One sheet per folder, named after the folder's last component, in the order A then B.
        ASSERT_EQ(sheetNames(book), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
        const QJsonObject a = sheets(book).at(0).toObject();
        // Row 1 holds the full folder path, row 2 stays blank, and row 3 holds the column titles.
        EXPECT_EQ(text(a, QStringLiteral("A1")), QStringLiteral("/videos/A/"));
        const QStringList titles = {QStringLiteral("File"),     QStringLiteral("Date"),
                                    QStringLiteral("Time"),     QStringLiteral("Duration"),
                                    QStringLiteral("Description"), QStringLiteral("Voice Over")};
        // The six fixed titles fill A to F. G3 stays empty because no optional column was asked
        // for.
        for (int col = 0; col < titles.size(); ++col)
            EXPECT_EQ(text(a, kColumns[col] + QStringLiteral("3")), titles[col]);
        EXPECT_TRUE(cell(a, QStringLiteral("G3")).isEmpty());
        // Names are written without their extension, one row per video from row 4 on, in the order
        // a1, a2, a3.
        EXPECT_EQ(text(a, QStringLiteral("A4")), QStringLiteral("a1"));
        EXPECT_EQ(text(a, QStringLiteral("A5")), QStringLiteral("a2"));
        EXPECT_EQ(text(a, QStringLiteral("A6")), QStringLiteral("a3"));
        // The expected date is formatted with the system locale's short format, so the check holds
        // whatever locale the tests run under.
        EXPECT_EQ(text(a, QStringLiteral("B4")),
                  QLocale::system().toString(fromDateTime(created).date(), QLocale::ShortFormat));
        // Only minutes and seconds are compared, so the hour part and any suffix the locale adds
        // do not matter.
        EXPECT_TRUE(text(a, QStringLiteral("C4")).contains(QStringLiteral(":52:58")))
            << text(a, QStringLiteral("C4")).toStdString();
        // Durations use h:mm:ss.mmm; for example, 1500 ms gives 0:00:01.500.
        EXPECT_EQ(text(a, QStringLiteral("D4")), QStringLiteral("0:00:01.500"));
        EXPECT_EQ(text(a, QStringLiteral("D5")), QStringLiteral("0:00:02.500"));
        // Three data rows fill rows 4 to 6. Row 7 is blank, row 8 holds the total and row 9 is
        // blank, with column B of row 7 empty too.
        for (const QString& ref : {QStringLiteral("A7"), QStringLiteral("B7"), QStringLiteral("A9")})
            EXPECT_TRUE(cell(a, ref).isEmpty()) << ref.toStdString();
        // The total text is compared exactly as the exporter writes it: 3 files of 1500 + 2500 +
        // 2000 ms give 0:00:06.000.
        EXPECT_EQ(text(a, QStringLiteral("A8")), QStringLiteral("3 Files - Duation :0:00:06.000"));
        const QJsonObject b = sheets(book).at(1).toObject();
        EXPECT_EQ(text(b, QStringLiteral("A1")), QStringLiteral("/videos/B/"));
        EXPECT_EQ(text(b, QStringLiteral("A5")), QStringLiteral("b2"));
        // With two rows (4 and 5) the total moves up to row 7: 1200 + 3000 ms give 0:00:04.200.
        EXPECT_EQ(text(b, QStringLiteral("A7")), QStringLiteral("2 Files - Duation :0:00:04.200"));
        // Every value is text, dates and durations included.
        for (const QJsonValue& s : sheets(book)) {
            const QJsonObject cells = s.toObject().value(QStringLiteral("cells")).toObject();
            for (auto it = cells.begin(); it != cells.end(); ++it) {
                const QJsonObject c = it.value().toObject();
                // Cells with a null value are skipped, since an empty cell carries no type to
                // compare.
                if (!c.value(QStringLiteral("value")).isNull()) {
                    EXPECT_EQ(c.value(QStringLiteral("type")).toString(), QStringLiteral("s"))
                        << it.key().toStdString();
                }
            }
        }
        // Even rows grey, A to F; the odd row between them plain.
        for (int col = 0; col < 6; ++col) {
            // The first and third data rows (rows 4 and 6) are grey. Row 5 has no fill, which
            // reads back as an empty string.
            EXPECT_EQ(fill(a, kColumns[col] + QStringLiteral("4")), QStringLiteral("D0D0D0"));
            EXPECT_EQ(fill(a, kColumns[col] + QStringLiteral("5")), QString());
            EXPECT_EQ(fill(a, kColumns[col] + QStringLiteral("6")), QStringLiteral("D0D0D0"));
        }
        // Shading stops at maxCol, which is F here, so G4 has no fill.
        EXPECT_EQ(fill(a, QStringLiteral("G4")), QString());
        // The folder title is yellow, bold, size 12. The total row is bold, size 10, and data rows
        // are not bold.
        EXPECT_EQ(fill(a, QStringLiteral("A1")), QStringLiteral("FFFF00"));
        EXPECT_TRUE(cell(a, QStringLiteral("A1")).value(QStringLiteral("bold")).toBool());
        EXPECT_EQ(cell(a, QStringLiteral("A1")).value(QStringLiteral("size")).toDouble(), 12);
        EXPECT_TRUE(cell(a, QStringLiteral("A8")).value(QStringLiteral("bold")).toBool());
        EXPECT_EQ(cell(a, QStringLiteral("A8")).value(QStringLiteral("size")).toDouble(), 10);
        EXPECT_FALSE(cell(a, QStringLiteral("A4")).value(QStringLiteral("bold")).toBool());
    }
};

TEST_F(TwoFoldersTest, EachFolderGetsASheetWithItsTitlesRowsAndTotal)
{
    const QString dest = out + QStringLiteral("/list.xlsx");
    TExcelExportMode target(dest, {}, kExcelFormatXlsx);
    // With no optional columns the last shaded column is F.
    EXPECT_EQ(target.maxCol, QLatin1Char('F'));
    ASSERT_TRUE(exportList(target, box->Source()));
    // An empty message means the export reported nothing wrong.
    EXPECT_EQ(target.message(), QString());
    EXPECT_EQ(target.savedFile(), dest);
    // Only the named file is left in the folder.
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("list.xlsx")}));

    const QJsonObject book = readWorkbook(dest);
    expectCells(book);
    for (const QJsonValue& value : sheets(book)) {
        const QJsonObject sheet = value.toObject();
        const QJsonObject header = sheet.value(QStringLiteral("header")).toObject();
        const QJsonObject footer = sheet.value(QStringLiteral("footer")).toObject();
        EXPECT_EQ(header.value(QStringLiteral("center")).toString(),
                  QStringLiteral("List of Videos loaded in Movarium"));
        EXPECT_TRUE(header.value(QStringLiteral("left")).isNull());
        EXPECT_TRUE(header.value(QStringLiteral("right")).isNull());
        // &P and &T are the spreadsheet header and footer codes for the page number and the page
        // count.
        EXPECT_EQ(footer.value(QStringLiteral("left")).toString(), QStringLiteral("Page &P on &T"));
        // The rest of the right footer depends on when the export ran, so only its start is
        // checked.
        EXPECT_TRUE(footer.value(QStringLiteral("right")).toString().startsWith(QStringLiteral("Made on ")));
        // Left-aligned with an indent of one, titles, rows and totals alike.
        for (const QString& ref :
             {QStringLiteral("A1"), QStringLiteral("C3"), QStringLiteral("D4"), QStringLiteral("E4")}) {
            EXPECT_EQ(cell(sheet, ref).value(QStringLiteral("align")).toString(), QStringLiteral("left"))
                << ref.toStdString();
            EXPECT_EQ(cell(sheet, ref).value(QStringLiteral("indent")).toDouble(), 1) << ref.toStdString();
        }
    }
    // Widths fit the content: the folder title is the longest text of column A.
    const QJsonObject a = sheets(book).at(0).toObject();
    const QJsonObject widths = a.value(QStringLiteral("widths")).toObject();
    // "/videos/A/" has 10 characters, so column A must be at least 10 × 12 / 11 ≈ 10.9 wide.
    // Column D must fit an 11-character duration yet stay under A plus 5.
    EXPECT_GE(widths.value(QStringLiteral("A")).toDouble(), QStringLiteral("/videos/A/").size() * 12.0 / 11);
    EXPECT_GE(widths.value(QStringLiteral("D")).toDouble(), QStringLiteral("0:00:01.500").size());
    EXPECT_LT(widths.value(QStringLiteral("D")).toDouble(), widths.value(QStringLiteral("A")).toDouble() + 5);
    EXPECT_GE(widths.value(QStringLiteral("F")).toDouble(), QStringLiteral("Voice Over").size());

    // The export only reads: the list and the catalogue are as they were.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Listed=1")), 5);
    EXPECT_EQ(box->Count(), 5);
}

// Filtered, the list exports only the videos it shows.
TEST_F(TwoFoldersTest, AFilteredListExportsOnlyItsVideos)
{
    // The filter matches a1.mp4, a2.MOV and b2.mov, so the extension test ignores case. Folder B
    // keeps its sheet because one of its videos matches.
    box->wrFilterQuery->setValue(QStringLiteral("ext:mov OR name:a1"));
    const QString dest = out + QStringLiteral("/filtered.xlsx");
    TExcelExportMode target(dest, {}, kExcelFormatXlsx);
    ASSERT_TRUE(exportList(target, box->Source()));
    const QJsonObject book = readWorkbook(dest);
    ASSERT_EQ(sheetNames(book), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    const QJsonObject a = sheets(book).at(0).toObject();
    EXPECT_EQ(text(a, QStringLiteral("A4")), QStringLiteral("a1"));
    EXPECT_EQ(text(a, QStringLiteral("A5")), QStringLiteral("a2"));
    // Folder A keeps a1 and a2: 1500 + 2500 = 4000 ms, with the total on row 7 after one blank
    // row.
    EXPECT_EQ(text(a, QStringLiteral("A7")), QStringLiteral("2 Files - Duation :0:00:04.000"));
    const QJsonObject b = sheets(book).at(1).toObject();
    EXPECT_EQ(text(b, QStringLiteral("A4")), QStringLiteral("b2"));
    // Folder B has a single row, so its total sits on row 6: 3000 ms.
    EXPECT_EQ(text(b, QStringLiteral("A6")), QStringLiteral("1 Files - Duation :0:00:03.000"));
}

TEST_F(TwoFoldersTest, LegacyFormatsGiveAnXlsFileWithTheSameCells)
{
    // The file name is built from the folder and the moment as yyyyMMdd_HHmmss, with the extension
    // chosen by the format code.
    const QString dest = exportFileName(out, 43, QDateTime(QDate(2024, 8, 18), QTime(20, 52, 58)));
    EXPECT_EQ(dest, out + QStringLiteral("/MovariumExport_20240818_205258.xls"));
    // Format 43 writes an .xls file through conversion, and the cells must read back the same as
    // in the .xlsx test.
    TExcelExportMode target(dest, {}, 43);
    ASSERT_TRUE(exportList(target, box->Source()));
    EXPECT_EQ(target.message(), QString());
    EXPECT_EQ(target.savedFile(), dest);
    // Neither the workbook it was made from nor a part-written file stays behind.
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("MovariumExport_20240818_205258.xls")}));
    expectCells(readWorkbook(dest));
}

// Two ways the converter can fail: a path that does not exist, and the standard false command,
// which starts but exits with failure.
TEST_F(TwoFoldersTest, WithoutAWorkingConverterTheXlsxIsKeptAndTheStatusSaysSo)
{
    const struct {
        const char* converter;
        const char* says;
    } cases[] = {
        {"/nonexistent/ssconvert", " is not installed: the export was kept as "},
        {"false", " could not convert to .xls: the export was kept as "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.converter);
        const QString dest = out + QStringLiteral("/list.xls");
        const QString kept = out + QStringLiteral("/list.xlsx");
        // Format 16 asks for .xls, so the converter runs after the .xlsx is written.
        TExcelExportMode target(dest, {}, 16);
        target.FConverter = QString::fromUtf8(c.converter);
        // The export still counts as written, because the .xlsx workbook is kept and named in the
        // message.
        ASSERT_TRUE(exportList(target, box->Source()));
        EXPECT_EQ(target.savedFile(), kept);
        EXPECT_EQ(target.message(), QString::fromUtf8(c.converter) + QString::fromUtf8(c.says) + kept);
        EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("list.xlsx")}));
        expectCells(readWorkbook(kept));
        QFile::remove(kept);
    }
}

TEST_F(ExportTest, OptionalColumnsComeAfterVoiceOverAndTheShadingCoversThem)
{
    // Row 4 holds Clip.MP4 and row 5 holds other.mov. Its Extension cell reads ".mp4", so
    // extensions are written in lower case.
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("Clip.MP4"), 5000);
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("other.mov"), 5000);
    const struct {
        bool folder, extension;
        char maxCol;
        const char *g, *h;
    } cases[] = {
        {false, false, 'F', nullptr, nullptr},
        {true, false, 'G', "Folder", nullptr},
        {false, true, 'G', "Extension", nullptr},
        {true, true, 'H', "Folder", "Extension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("folder %1, extension %2").arg(c.folder).arg(c.extension).toStdString());
        const QString dest = out + QStringLiteral("/columns.xlsx");
        // Options are {folder, extension}. Format 0 gives an .xlsx name in ExportFileNameTest.
        TExcelExportMode target(dest, {c.folder, c.extension}, 0);
        EXPECT_EQ(target.maxCol, QLatin1Char(c.maxCol));
        ASSERT_TRUE(exportList(target, box->Source()));
        const QJsonObject a = sheets(readWorkbook(dest)).at(0).toObject();
        const auto value = [](const char* title) -> QString {
            if (!title)
                return QString();
            return QString::fromLatin1(title) == QLatin1String("Folder") ? QStringLiteral("/videos/A/")
                                                                         : QStringLiteral(".mp4");
        };
        EXPECT_EQ(text(a, QStringLiteral("G3")), QString::fromLatin1(c.g));
        EXPECT_EQ(text(a, QStringLiteral("H3")), QString::fromLatin1(c.h));
        EXPECT_EQ(text(a, QStringLiteral("G4")), value(c.g));
        EXPECT_EQ(text(a, QStringLiteral("H4")), value(c.h));
        // Index of the last shaded column; for example, 'H' - 'A' = 7.
        const int last = c.maxCol - 'A';
        EXPECT_EQ(fill(a, kColumns[last] + QStringLiteral("4")), QStringLiteral("D0D0D0"));
        // When maxCol is H there is no column after it in kColumns to check.
        if (last + 1 < kColumns.size()) {
            EXPECT_EQ(fill(a, kColumns[last + 1] + QStringLiteral("4")), QString());
        }
        // Removed so the next case writes the same name afresh.
        QFile::remove(dest);
    }
}

TEST_F(ExportTest, VideosUnderOneSecondAreShadedRedEvenOnAGreyRow)
{
    // Durations of 0, 999 and 1000 ms. The limit is strictly under 1000, so the third row keeps
    // its normal grey.
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("none.mp4"), 0);
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("short.mp4"), 999);
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("second.mp4"), 1000);
    const QString dest = out + QStringLiteral("/short.xlsx");
    TExcelExportMode target(dest, {}, kExcelFormatXlsx);
    ASSERT_TRUE(exportList(target, box->Source()));
    const QJsonObject a = sheets(readWorkbook(dest)).at(0).toObject();
    for (int col = 0; col < 6; ++col) {
        // Row 4 would be grey and row 5 plain; both turn red because their videos run under a
        // second.
        EXPECT_EQ(fill(a, kColumns[col] + QStringLiteral("4")), QStringLiteral("FFBEBE"));
        EXPECT_EQ(fill(a, kColumns[col] + QStringLiteral("5")), QStringLiteral("FFBEBE"));
        EXPECT_EQ(fill(a, kColumns[col] + QStringLiteral("6")), QStringLiteral("D0D0D0"));
    }
    EXPECT_EQ(text(a, QStringLiteral("D4")), QStringLiteral("0:00:00.000"));
    // The total still counts every video: 0 + 999 + 1000 = 1999 ms.
    EXPECT_EQ(text(a, QStringLiteral("A8")), QStringLiteral("3 Files - Duation :0:00:01.999"));
}

TEST_F(ExportTest, SheetNamesTheFormatRefusesGiveWayToValidOnesAndNoRowIsLost)
{
    const QString longName = QStringLiteral("A folder name far longer than thirty-one characters");
    // Two folders share the last component 2023. Others hold characters sheet names refuse, a name
    // over 31 characters, quotes at both ends, and the root, whose last component is empty. The
    // last one has 30 x's plus an emoji, which is two UTF-16 units, making 32.
    const QStringList folders = {QStringLiteral("/disk1/2023/"), QStringLiteral("/disk2/2023/"),
                                 QStringLiteral("/x/a[b]:c*?\\d/"), QStringLiteral("/y/") + longName + QLatin1Char('/'),
                                 QStringLiteral("/z/'quoted'/"), QStringLiteral("/"),
                                 QStringLiteral("/e/") + QString(30, QLatin1Char('x')) + QString::fromUtf8("\U0001F600/")};
    for (const QString& folder : folders) {
        addVideo(folder, QStringLiteral("one.mp4"), 2000);
        addVideo(folder, QStringLiteral("two.mp4"), 2000);
    }
    const QString dest = out + QStringLiteral("/names.xlsx");
    TExcelExportMode target(dest, {}, kExcelFormatXlsx);
    ASSERT_TRUE(exportList(target, box->Source()));
    const QJsonObject book = readWorkbook(dest);
    const QStringList names = sheetNames(book);
    // No folder may be merged away or dropped: one sheet each.
    ASSERT_EQ(names.size(), folders.size()) << names.join(QLatin1Char('|')).toStdString();
    QSet<QString> seen;
    QStringList titles;
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        EXPECT_FALSE(name.isEmpty());
        EXPECT_LE(name.size(), 31) << name.toStdString();
        // The characters the workbook format refuses in a sheet name.
        for (const QChar c : QStringLiteral("[]:*?/\\"))
            EXPECT_FALSE(name.contains(c)) << name.toStdString();
        EXPECT_FALSE(name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\''))) << name.toStdString();
        // Names are compared in lower case, so two names differing only in case would fail the
        // test.
        EXPECT_FALSE(seen.contains(name.toLower())) << name.toStdString();
        seen.insert(name.toLower());
        const QJsonObject sheet = sheets(book).at(i).toObject();
        // A1 still holds the full folder path, so sorted titles must equal the sorted folder list
        // whatever each sheet got named.
        titles << text(sheet, QStringLiteral("A1"));
        EXPECT_EQ(text(sheet, QStringLiteral("A4")), QStringLiteral("one"));
        EXPECT_EQ(text(sheet, QStringLiteral("A5")), QStringLiteral("two"));
        EXPECT_EQ(text(sheet, QStringLiteral("A7")), QStringLiteral("2 Files - Duation :0:00:04.000"));
    }
    titles.sort();
    QStringList expected = folders;
    expected.sort();
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE(names.contains(QStringLiteral("2023")));
    // The second folder ending in 2023 gets a numbered suffix.
    EXPECT_TRUE(names.contains(QStringLiteral("2023 (2)")));
    // An over-long name is cut to its first 31 characters.
    EXPECT_TRUE(names.contains(longName.left(31)));
}

TEST_F(ExportTest, AnEmptyListWritesAWorkbookWithOneEmptySheet)
{
    const QString dest = out + QStringLiteral("/empty.xlsx");
    // Even with both optional columns asked for, an empty list gives no cells at all, titles
    // included.
    TExcelExportMode target(dest, {true, true}, kExcelFormatXlsx);
    ASSERT_TRUE(exportList(target, box->Source()));
    const QJsonArray all = sheets(readWorkbook(dest));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all.at(0).toObject().value(QStringLiteral("cells")).toObject().isEmpty());
}

TEST_F(ExportTest, AFolderThatCannotTakeTheFileGetsNoFileAndTheReason)
{
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a1.mp4"), 1500);
    // A plain file stands where a folder is expected.
    const QString plainFile = dir.write(QStringLiteral("plain"), "x");
    // The kernel lets nobody, not even the superuser, create a file there.
    const QString unwritable = QStringLiteral("/proc/sys");
    const struct {
        QString folder;
        const char* says;
    } cases[] = {
        {dir.file(QStringLiteral("missing")), " does not exist"},
        {plainFile, " does not exist"},
        {unwritable, " cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        TExcelExportMode target(c.folder + QStringLiteral("/list.xlsx"), {}, kExcelFormatXlsx);
        EXPECT_FALSE(exportList(target, box->Source()));
        EXPECT_EQ(target.message(),
                  QStringLiteral("Export aborted: the folder ") + c.folder + QString::fromUtf8(c.says));
        EXPECT_EQ(target.savedFile(), QString());
        EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/list.xlsx")));
    }
}

TEST_F(ExportTest, AFullDiskLeavesNoFileUnderAnyNameAndSaysSo)
{
    // Fifty rows make the workbook far larger than the 512-byte limit below.
    for (int i = 0; i < 50; ++i)
        addVideo(QStringLiteral("/videos/A/"), QStringLiteral("clip%1.mp4").arg(i), 1500);
    const QString dest = out + QStringLiteral("/full.xlsx");
    TExcelExportMode target(dest, {}, kExcelFormatXlsx);
    bool written = true;
    {
        // Scoped so the limit is lifted before the checks list the folder.
        const FileSizeLimit limit(512);
        written = exportList(target, box->Source());
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(target.message().startsWith(QStringLiteral("Export failed: "))) << target.message().toStdString();
    EXPECT_EQ(target.savedFile(), QString());
    // Neither the target nor any temporary file may remain.
    EXPECT_TRUE(filesIn(out).isEmpty()) << filesIn(out).join(QLatin1Char(' ')).toStdString();
}

TEST(ExportFileNameTest, TheFormatChoosesTheExtension)
{
    // Formats 0, 51 and 40 give .xlsx; 16, 29, 33, 39, 43 and 56 give .xls. A folder with or
    // without a trailing slash gives the same single slash.
    const QDateTime moment(QDate(2024, 8, 18), QTime(20, 52, 58));
    const struct {
        int format;
        const char* name;
    } cases[] = {
        {0, "/e/MovariumExport_20240818_205258.xlsx"},  {51, "/e/MovariumExport_20240818_205258.xlsx"},
        {16, "/e/MovariumExport_20240818_205258.xls"},  {29, "/e/MovariumExport_20240818_205258.xls"},
        {33, "/e/MovariumExport_20240818_205258.xls"},  {39, "/e/MovariumExport_20240818_205258.xls"},
        {43, "/e/MovariumExport_20240818_205258.xls"},  {56, "/e/MovariumExport_20240818_205258.xls"},
        {40, "/e/MovariumExport_20240818_205258.xlsx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportFileName(QStringLiteral("/e"), c.format, moment), QString::fromLatin1(c.name)) << c.format;
        EXPECT_EQ(exportFileName(QStringLiteral("/e/"), c.format, moment), QString::fromLatin1(c.name)) << c.format;
    }
}
