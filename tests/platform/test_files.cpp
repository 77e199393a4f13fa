/*
 * Checks the platform file helpers: mask matching by Windows wildcard rules, a directory search
 * that reports each name with attribute flags and can put off the look at each file until statFile
 * is called, a lookup of one file with its size and write time, and date times counted as days,
 * with a fraction for the time of day, in local time.
 */
#include "TestSupport.h"
#include "uDateTime.h"
#include "uFiles.h"

#include <QFile>
#include <QMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Masks, WindowsWildcardRules)
{
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"A.MP4", "*.mp4", true},   {"b.mov", "*.MOV", true},     {"c.mkv", "*.mp4", false},
        {"README", "*.*", true},    {"a.b.c", "*.c", true},       {"clip.mp4", "clip.???", true},
        {"clip.mp44", "clip.???", false}, {"clip.mp4", "CLIP.MP4", true}, {"été.mp4", "ÉTÉ*", true},
        {"x", "*", true},           {"ab", "a*b*", true},         {"ab", "a?b", false},
        // A star of the mask facing a star of the name is still a wildcard.
        {"**lp", "**", true},       {"*.mp4.mp4", "*.mp4", true}, {"a*b*c", "a*c", true},
        // Letters compare by their upper case, as Windows compares names.
        {"dıvx.mp4", "DIVX.MP4", true}, {"straße.mov", "STRAẞE.MOV", true}, {"ſ.mp4", "S.MP4", true},
    };
    // The name and mask go into the failure message, so a failing case can be told apart from the
    // other eighteen.
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match) << c.name << " " << c.mask;
}

// The folder holds a plain file, one hidden by its leading dot, a subfolder, a read-only file, a
// symbolic link to the subfolder and a file whose name is not valid UTF-8.
TEST(DirectorySearch, AttributesAndFilters)
{
    TempFolder dir;
    dir.write(QStringLiteral("A.MP4"), "video");
    dir.write(QStringLiteral(".hidden.mp4"));
    dir.write(QStringLiteral("sub/inner.mov"));
    const QString readOnly = dir.write(QStringLiteral("ro.mov"));
    chmod(QFile::encodeName(readOnly).constData(), 0444);
    QFile::link(dir.file(QStringLiteral("sub")), dir.file(QStringLiteral("link")));
    // A name that is not valid UTF-8 cannot be reached through a path built from text.
    const QByteArray badName = QFile::encodeName(dir.path()) + "/bad\xff.mp4";
    ::close(::creat(badName.constData(), 0644));

    QMap<QString, quint32> seen;
    TFileSearch search;
    TSearchRec rec;
    // With "*.*" and faAnyFile the walk yields seven entries: A.MP4, .hidden.mp4, sub, ro.mov,
    // link, "." and "..". The file with the non-UTF-8 name is not among them.
    for (bool ok = search.findFirst(dir.path() + QStringLiteral("/*.*"), faAnyFile, rec); ok; ok = search.findNext(rec))
        seen.insert(rec.name, rec.attr);

    EXPECT_EQ(seen.value(QStringLiteral("A.MP4")), quint32(faArchive));
    EXPECT_EQ(seen.value(QStringLiteral(".hidden.mp4")), quint32(faArchive | faHidden));
    EXPECT_EQ(seen.value(QStringLiteral("sub")), quint32(faDirectory));
    EXPECT_EQ(seen.value(QStringLiteral("ro.mov")), quint32(faArchive | faReadOnly));
    // The link reports faSymLink alone, without the directory flag of the folder it points to.
    EXPECT_EQ(seen.value(QStringLiteral("link")), quint32(faSymLink));
    EXPECT_TRUE(seen.contains(QStringLiteral(".")));
    EXPECT_TRUE(seen.contains(QStringLiteral("..")));
    EXPECT_EQ(seen.size(), 7);

    seen.clear();
    // Asking for faArchive and faReadOnly only leaves out the hidden file and the folders, and
    // ro.mov fails the *.mp4 mask, so A.MP4 alone remains.
    for (bool ok = search.findFirst(dir.path() + QStringLiteral("/*.mp4"), faArchive | faReadOnly, rec); ok;
         ok = search.findNext(rec))
        seen.insert(rec.name, rec.attr);
    EXPECT_EQ(seen.keys(), QStringList({QStringLiteral("A.MP4")}));
}

// A walk looks only at the files it takes: the listing tells files from
// folders, and the look at a file comes when asked for.
TEST(DirectorySearch, FilesAreLookedAtWhenAsked)
{
    TempFolder dir;
    const QString kept = dir.write(QStringLiteral("kept.mp4"), "12345");
    chmod(QFile::encodeName(kept).constData(), 0444);
    const QString gone = dir.write(QStringLiteral("gone.mp4"), "x");
    dir.write(QStringLiteral("sub/inner.mov"));

    QMap<QString, TSearchRec> seen;
    TFileSearch search;
    TSearchRec rec;
    // The extra false puts off the look at each file. While walking, kept.mp4 shows only faArchive
    // and no valid write time, and statFile fills in the rest.
    for (bool ok = search.findFirst(dir.path() + QStringLiteral("/*.*"), faAnyFile, rec, false); ok;
         ok = search.findNext(rec)) {
        if (rec.name == QLatin1String("kept.mp4")) {
            EXPECT_EQ(rec.attr, quint32(faArchive));
            EXPECT_FALSE(rec.lastWriteTime.valid);
            EXPECT_TRUE(search.statFile(rec));
            // A second call still succeeds on the record that the first call filled.
            EXPECT_TRUE(search.statFile(rec)) << "asked twice, looked at once";
        }
        if (rec.name == QLatin1String("gone.mp4")) {
            // The file is removed after the listing found it, so statFile fails, yet the record is
            // still counted by the walk.
            QFile::remove(gone);
            EXPECT_FALSE(search.statFile(rec));
        }
        seen.insert(rec.name, rec);
    }
    // The stored record keeps what statFile found: five bytes, the read-only flag and a write
    // time. Five entries in all: kept.mp4, gone.mp4, sub, "." and "..".
    EXPECT_EQ(seen.value(QStringLiteral("kept.mp4")).size, 5);
    EXPECT_EQ(seen.value(QStringLiteral("kept.mp4")).attr, quint32(faArchive | faReadOnly));
    EXPECT_TRUE(seen.value(QStringLiteral("kept.mp4")).lastWriteTime.valid);
    EXPECT_EQ(seen.value(QStringLiteral("sub")).attr, quint32(faDirectory));
    EXPECT_EQ(seen.size(), 5);
}

TEST(DirectorySearch, OneFileWithSizeAndTimes)
{
    TempFolder dir;
    const QString path = dir.write(QStringLiteral("clip.mp4"), QByteArray(1234, 'x'));
    TSearchRec rec;
    ASSERT_TRUE(findFile(path, rec));
    EXPECT_EQ(rec.name, QStringLiteral("clip.mp4"));
    EXPECT_EQ(rec.size, 1234);
    EXPECT_TRUE(rec.lastWriteTime.valid);
    const double written = fileTimeToDateTime(rec.lastWriteTime);
    // 60.0 / 86400 is one minute as a fraction of a day, so the write time must lie within a
    // minute of now.
    EXPECT_NEAR(written, nowDateTime(), 60.0 / 86400);
    EXPECT_FALSE(findFile(dir.file(QStringLiteral("none.mp4")), rec));
}

TEST(DateTimes, DaysSinceTheEpochInLocalTime)
{
    EXPECT_EQ(toDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // 2.75 is two whole days after day zero plus 18 hours, which is 0.75 of a day.
    EXPECT_EQ(toDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    const QDateTime moment(QDate(2026, 12, 9), QTime(1, 2, 3, 4));
    EXPECT_EQ(fromDateTime(toDateTime(moment)), moment);
    // A default FileTime is not valid and converts to 0.0.
    EXPECT_EQ(fileTimeToDateTime(FileTime{}), 0.0);
    // A valid FileTime of zero stands for the Unix epoch, as the comparison with
    // fromSecsSinceEpoch(0) shows.
    const FileTime epoch{0, 0, true};
    EXPECT_EQ(fromDateTime(fileTimeToDateTime(epoch)), QDateTime::fromSecsSinceEpoch(0));
}
