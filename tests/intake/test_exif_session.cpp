// One exiftool kept running for a whole listing, against the real tool and
// clips made by ffmpeg: it must give what a separate run per file gives.
#include "CatalogueFixture.h"
#include "uExif.h"
#include "uExifSession.h"
#include "uLog.h"
#include "uQXFileBox.h"
#include "uScanStream.h"
#include "uScriptAction.h"
#include "uVideoFichiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <memory>

#include <errno.h>
#include <signal.h>
#include <unistd.h>

// Lets gtest show a QString in a failed check as its text in quotes, so that leading or trailing
// spaces and line breaks in the odd file names below can be seen.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The live child processes of this test program, zombies left aside.
QSet<qint64> childProcesses()
{
    // Scans every numeric entry of /proc and keeps those whose parent id is this program's and
    // whose state is not Z. The tests use it to count the tools a reader has started, and to check
    // that none is left once a listing ends.
    QSet<qint64> found;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // The digit test comes first, so entries such as "." or "self" are skipped without opening
        // anything. A process that ends between the listing and the open fails to open and is
        // skipped.
        if (!entry.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QString line = QString::fromUtf8(stat.readAll());
        // Cutting after the last ')' and the space after it leaves the state as the first field
        // and the parent id as the second, whatever the name holds: for "812 (a) b) S 77 ..." the
        // fields start "S", "77".
        const QStringList after = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (after.size() > 1 && after.at(1) == self && after.at(0) != QLatin1String("Z"))
            found.insert(entry.toLongLong());
    }
    return found;
}

// A process counts as gone when its /proc entry can no longer be opened or its state is Z, since a
// zombie has already ended and only waits to be reaped.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QString line = QString::fromUtf8(stat.readAll());
    return line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).startsWith(QLatin1Char('Z'));
}

QString script(const TempFolder& dir, const QString& name, const QByteArray& body)
{
    // The file gets owner read, write and run rights only, which is enough for the tests to start
    // it as the tool.
    const QString path = dir.write(name, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What a separate run of the tool prints for the file.
QStringList separateRun(const QString& path)
{
    QStringList lines;
    // These lines are the reference the kept-open results are compared with, line for line.
    readExif(path, lines);
    return lines;
}

// A catalogue row by column name, without the columns that say when it was written.
using TRow = QMap<QString, QString>;

// Maps each VideoFichiers row to its columns, keyed by Caption less its first two characters, so
// that the rows of two scans of the same files can be matched by key.
QMap<QString, TRow> catalogueRows(sqlite3* db)
{
    QMap<QString, TRow> rows;
    TStatement s;
    // A statement that cannot be prepared gives an empty map, which the size checks of the test
    // then report.
    if (s.prepare(db, QStringLiteral("SELECT * FROM VideoFichiers")) != SQLITE_OK)
        return rows;
    // These columns hold the row number and the times of writing, which can differ between two
    // scans of the same files even when the metadata read is the same.
    static const QSet<QString> when = {QStringLiteral("Numero"), QStringLiteral("DateCatalogue"),
                                       QStringLiteral("DateModify")};
    while (s.step() == SQLITE_ROW) {
        TRow row;
        for (int i = 0; i < sqlite3_column_count(s.get()); ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(s.get(), i));
            if (when.contains(name))
                continue;
            // Each value is stored as its SQLite storage class number, a colon and its text, so a
            // NULL, an empty text and a zero stay distinct: an integer width of 0 reads "1:0".
            row.insert(name, QString::number(sqlite3_column_type(s.get(), i)) + QLatin1Char(':')
                                 + columnText(s.get(), i));
        }
        rows.insert(row.value(QStringLiteral("Caption")).mid(2), row);
    }
    return rows;
}

} // namespace

class KeptOpenExifTest : public CatalogueTest {
protected:
    // One clip folder is shared by every test of the suite. It is made when the suite starts and
    // removed when it ends, so each ffmpeg clip is made only once.
    static void SetUpTestSuite() { clips = std::make_unique<TempFolder>(); }
    static void TearDownTestSuite() { clips.reset(); }

    void SetUp() override
    {
        CatalogueTest::SetUp();
        tuneConnection(db, true);
        tool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        // An ASSERT that fails in SetUp ends the test before its body runs, so the tests need not
        // check for the tool themselves.
        ASSERT_FALSE(tool.isEmpty()) << "exiftool is not installed (scripts/setup.sh)";
        setExifToolPath(tool);
        // Every test starts with one tool kept open per listing.
        setExifKeptOpen(true);
        installExifReader();
    }

    void TearDown() override
    {
        // The reader is removed and kept-open mode is set back, so a test that read with a
        // separate run per file does not pass that mode on to the next test.
        TVideoFichier::setMetadataReader(nullptr);
        setExifKeptOpen(true);
        CatalogueTest::TearDown();
    }

    // Three kinds of clip, each made once for the suite.
    static QString clip(int kind)
    {
        // The two tables go together by index. Kind 0 is a 320x240 H.264 and AAC clip with a
        // creation time. Kind 1 is a 1280x720 H.264 clip at the NTSC rate with no sound. Kind 2 is
        // a 64x36 MPEG-4 clip with PCM sound.
        static const char* const names[] = {"dated.mp4", "ntsc.mov", "pcm.mov"};
        static const char* const arguments[] = {
            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 -c:v libx264 "
            "-preset ultrafast -c:a aac -ac 2 -metadata creation_time=2021-07-14T18:05:09Z",
            "-f lavfi -i testsrc=size=1280x720:rate=30000/1001 -t 1 -c:v libx264 -preset ultrafast",
            "-f lavfi -i color=c=blue:size=64x36:rate=2 -f lavfi -i sine=sample_rate=8000 -t 3 -c:v mpeg4 "
            "-c:a pcm_s16le",
        };
        const QString path = clips->file(QString::fromLatin1(names[kind]));
        // The file's existence is the cache: the first test to ask for a kind makes the clip, and
        // later tests reuse it.
        if (!QFile::exists(path)) {
            // The argument string is split on spaces, so no single argument in the table may hold
            // one. -y lets ffmpeg overwrite and -v error keeps it quiet.
            const QStringList args = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                   + QString::fromLatin1(arguments[kind]).split(QLatin1Char(' '))
                                   + QStringList{path};
            // A failed build is reported, but the path is still returned, so the test goes on and
            // fails where the missing file is used.
            if (runProgram(QStringLiteral("ffmpeg"), args) != 0)
                ADD_FAILURE() << "ffmpeg could not make " << names[kind];
        }
        return path;
    }

    // A copy of a clip under the name, read once so that its access time no
    // longer changes from one read to the next.
    QString copyOf(int kind, const QString& name)
    {
        const QString path = dir.file(name);
        // The folder is made first so that names holding a slash, such as "sub/-execute.mov", land
        // in a sub-folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(clip(kind), path);
        runProgram(tool, {QStringLiteral("-fast"), QStringLiteral("-q"), path});
        return path;
    }

    std::unique_ptr<TQXFileBox> makeBox()
    {
        // Each box works on the fixture's catalogue connection and takes only .mp4 and .mov files.
        // Tests that need more handlers add them to the box they get.
        auto box = std::make_unique<TQXFileBox>();
        box->setTableName(QStringLiteral("VideoFichiers"));
        box->setBase(db);
        box->OnOpenTestExtension = [](const QString& ext) {
            return ext == QLatin1String(".mp4") || ext == QLatin1String(".mov");
        };
        return box;
    }

    void scan(TQXFileBox& box, const QString& folder)
    {
        // The scan runs on the box's own thread; this pumps events until the box is idle, failing
        // after sixty seconds.
        box.openFolder(folder);
        ASSERT_TRUE(pumpUntil([&box] { return !box.isActive(); }, 60000)) << "the scan did not end";
    }

    QString tool;
    // Being static inline lets the member be defined in the class; SetUpTestSuite fills it and
    // TearDownTestSuite resets it.
    static inline std::unique_ptr<TempFolder> clips;
};

TEST_F(KeptOpenExifTest, BothReadersGiveTheSameCatalogueRows)
{
    // Each name is chosen to trip up a tool that takes file names from an argument file: quotes
    // and shell signs, names that begin like options of the tool, leading and trailing spaces,
    // non-ASCII letters, a backslash, a tab, a line feed, a carriage return, a brace marker and a
    // name in a sub-folder.
    const QString names[] = {
        QStringLiteral("it's a \"quoted\" $HOME `id` name.mov"),
        QStringLiteral("-fast.mp4"),
        QStringLiteral("-stay_open.mov"),
        QStringLiteral(" leading space.mp4"),
        QStringLiteral("trailing space .mov"),
        QStringLiteral("été 日本.mp4"),
        QStringLiteral("#hash.mov"),
        QStringLiteral("back\\slash\\.mp4"),
        QStringLiteral("tab\there.mov"),
        QStringLiteral("line\nbreak.mp4"),
        QStringLiteral("ends in a return\r.mov"),
        QStringLiteral("{ready1}.mp4"),
        QStringLiteral("sub/-execute.mov"),
    };
    int kind = 0;
    // Cycling the kind as 0, 1, 2 over the thirteen names gives each clip kind at least four
    // copies.
    for (const QString& name : names)
        copyOf(kind++ % 3, QStringLiteral("clips/") + name);
    // A text file with a video name is read once, like the copies, and stands for a file the tool
    // cannot get a picture from.
    runProgram(tool, {QStringLiteral("-q"), dir.write(QStringLiteral("clips/broken.mp4"), "not a video\n")});
    // The thirteen names plus the broken file make fourteen files, which each scan must list.
    const int files = static_cast<int>(std::size(names)) + 1;

    // The first scan runs the tool once per file, and its rows are the reference.
    setExifKeptOpen(false);
    {
        auto box = makeBox();
        scan(*box, dir.file(QStringLiteral("clips")));
    }
    const QMap<QString, TRow> separate = catalogueRows(db);
    ASSERT_EQ(separate.size(), files);
    // Emptying the table makes the second scan insert every row afresh, rather than find the files
    // known.
    execSql(db, QStringLiteral("DELETE FROM VideoFichiers"));

    // Read side by side: one kept-open tool per reader at most, besides a run
    // of its own for each of the two names the argument file cannot hold.
    setExifKeptOpen(true);
    const int readers = TScanStream::defaultReaders();
    QSet<qint64> tools;
    int found = 0;
    {
        auto box = makeBox();
        // This is called for each file found. The children alive at that moment must not exceed
        // two per reader, and every id seen is gathered to count how many tools the whole listing
        // started.
        box->OnOpenFileFound = [&](TDriveFichier&) {
            const QSet<qint64> running = childProcesses();
            EXPECT_LE(running.size(), 2 * readers);
            tools += running;
            ++found;
        };
        scan(*box, dir.file(QStringLiteral("clips")));
    }
    EXPECT_EQ(found, files);
    EXPECT_LE(tools.size(), readers + 2) << "kept open for the whole listing";
    // The box was destroyed at the end of the block above, so by here every tool must have ended.
    EXPECT_TRUE(childProcesses().isEmpty()) << "the tools end with the listing";

    const QMap<QString, TRow> kept = catalogueRows(db);
    ASSERT_EQ(kept.keys(), separate.keys());
    int withPicture = 0;
    for (auto row = kept.cbegin(); row != kept.cend(); ++row) {
        SCOPED_TRACE(row.key().toStdString());
        // The key sets are equal, so operator[] here always finds a row rather than adding an
        // empty one.
        const TRow& other = separate[row.key()];
        ASSERT_EQ(row->keys(), other.keys());
        for (auto field = row->cbegin(); field != row->cend(); ++field)
            EXPECT_EQ(field.value(), other.value(field.key())) << field.key().toStdString();
        // Width "1:0" is an integer zero, the value a file without a picture keeps. Only
        // broken.mp4 should have it, hence files - 1, that is 13.
        withPicture += row->value(QStringLiteral("Width")) != QLatin1String("1:0");
    }
    EXPECT_EQ(withPicture, files - 1) << "every real clip got its metadata";
}

TEST_F(KeptOpenExifTest, NamesTheArgumentFileCannotHoldGetARunOfTheirOwn)
{
    // The first read starts the listing's kept-open tool. Its process id is kept to show that the
    // odd names below do not replace it.
    const QString normal = copyOf(0, QStringLiteral("normal.mp4"));
    TExifListing listing;
    QStringList lines;
    ASSERT_TRUE(readExif(normal, lines));
    const qint64 kept = listing.session().processId();
    ASSERT_GT(kept, 0);
    // A line feed inside the name, one at its start, and a carriage return at its end: each must
    // still read as kind 1's width of 1280 and equal a separate run.
    for (const QString& name : {QStringLiteral("line\nfeed.mp4"), QStringLiteral("\nfirst.mp4"),
                                QStringLiteral("ends in a return.mp4\r")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copyOf(1, name);
        ASSERT_TRUE(readExif(path, lines));
        EXPECT_EQ(exifValue(QStringLiteral("Image Width"), lines), QStringLiteral("1280"));
        EXPECT_EQ(lines, separateRun(path));
        EXPECT_EQ(listing.session().processId(), kept) << "the kept tool is left as it is";
    }
}

TEST_F(KeptOpenExifTest, AToolThatStopsAnsweringIsReplacedForTheNextFile)
{
    const QString files[] = {copyOf(0, QStringLiteral("a.mp4")), copyOf(1, QStringLiteral("b.mov")),
                             copyOf(2, QStringLiteral("c.mov"))};
    // SIGSTOP leaves the tool alive but silent, so the read waits for the time-out. SIGKILL ends
    // the tool, and the read must still give the lines of a separate run.
    const struct {
        const char* what;
        int signal;
        bool timesOut; // otherwise the file gets a run of its own
    } cases[] = {{"hangs", SIGSTOP, true}, {"dies", SIGKILL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The listing lives for one case only, so each case starts with a fresh tool.
        TExifListing listing;
        QStringList lines;
        ASSERT_TRUE(readExif(files[0], lines));
        EXPECT_EQ(lines, separateRun(files[0]));
        const qint64 first = listing.session().processId();
        ASSERT_GT(first, 0);

        ASSERT_EQ(::kill(static_cast<pid_t>(first), c.signal), 0);
        // A line put in first shows that the read replaces the list rather than adding to it.
        lines = QStringList{QStringLiteral("old")};
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(readExif(files[1], lines));
        if (c.timesOut) {
            // A stopped tool is waited on for the whole time-out before it is given up. The file
            // then has no lines, and the session holds no process until the next file.
            EXPECT_GE(clock.elapsed(), kExifTimeoutMs);
            EXPECT_TRUE(lines.isEmpty()) << "a file the tool did not answer for has no metadata";
            EXPECT_EQ(listing.session().processId(), 0) << "stopped, started again at the next file";
        } else {
            EXPECT_EQ(lines, separateRun(files[1]));
        }
        // In both cases the first tool must be ended, or be a zombie, before the next file.
        EXPECT_TRUE(processGone(first));

        ASSERT_TRUE(readExif(files[2], lines));
        EXPECT_EQ(lines, separateRun(files[2]));
        const qint64 second = listing.session().processId();
        // The third file starts a new tool, with an id other than the first one's.
        EXPECT_GT(second, 0);
        EXPECT_NE(second, first);
    }
    // All the listings have ended, so no tool may still run.
    EXPECT_TRUE(childProcesses().isEmpty());
}

TEST_F(KeptOpenExifTest, ToolsThatCannotStayOpenRunOncePerFile)
{
    TempFolder tools;
    // These are four tools that cannot serve as a kept-open tool: one echoes its arguments and a
    // fixed width, one only prints an error, one crashes after one line, and one is a path with no
    // file, whose empty body means no script is written.
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"echoes", "echo \"Arguments : $*\"\necho 'Image Width : 1920'\n"},
        {"errors-only", "echo 'Error: File format error' >&2\nexit 1\n"},
        {"crashes", "echo 'Image Width : 64'\nkill -SEGV $$\n"},
        {"missing", ""},
    };
    const QString path = copyOf(0, QStringLiteral("clip.mp4"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setExifToolPath(c.body.isEmpty() ? tools.file(QString::fromLatin1(c.name))
                                         : script(tools, QString::fromLatin1(c.name), c.body));
        // The expected lines come from a separate run of the same fake tool, so each case is
        // compared with what that tool gives once per file.
        const QStringList expected = separateRun(path);
        TExifListing listing;
        // Two passes show that after the first try the listing still has no kept-open tool, and
        // reads the second file as it read the first.
        for (int pass = 0; pass < 2; ++pass) {
            QStringList lines = {QStringLiteral("kept")};
            EXPECT_TRUE(readExif(path, lines));
            // For the missing tool, the lines put in first are left as they were, and the read
            // still returns true.
            EXPECT_EQ(lines, c.body.isEmpty() ? QStringList{QStringLiteral("kept")} : expected);
            EXPECT_EQ(listing.session().processId(), 0);
        }
    }
    EXPECT_TRUE(childProcesses().isEmpty());
}

// The real tool, but stuck on any file whose name holds "hangs".
QString hangingTool()
{
    return QStringLiteral(MOVARIUM_HANGING_EXIFTOOL);
}

TEST_F(KeptOpenExifTest, EscEndsTheToolsAtOnceAndLeavesTheFilesFromTheStuckOneOn)
{
    QStringList files;
    for (const char* name : {"a.mp4", "b hangs.mp4", "c.mp4"})
        files << copyOf(0, QStringLiteral("esc/") + QLatin1String(name));
    // The hanging tool is used for the first pass only; the real one is put back for the rescan
    // below.
    setExifToolPath(hangingTool());
    auto box = makeBox();
    // A list of files is walked in its own order.
    box->openlistoffiles(files);
    // The file before the stuck one is stored; the rest wait for it.
    ASSERT_TRUE(pumpUntil([&] { return box->Count() == 1; }, 20000));
    QElapsedTimer sinceEsc;
    sinceEsc.start();
    // Esc is pressed while the tool is stuck on "b hangs.mp4".
    box->nrAbort->doExecute();
    EXPECT_FALSE(box->isActive()) << "Esc ends the command before it answers";
    EXPECT_LT(sinceEsc.elapsed(), kExifTimeoutMs) << "the abort did not wait for the tool";
    // The abort must end the stuck tool as well as the command, rather than leave it to the
    // time-out.
    EXPECT_TRUE(childProcesses().isEmpty());
    EXPECT_EQ(box->Count(), 1) << "the stuck file and those after it are left";

    setExifToolPath(tool);
    // The rescan, with the real tool, stores the two files Esc left behind: three rows, each with
    // kind 0's width of 320.
    scan(*box, dir.file(QStringLiteral("esc")));
    EXPECT_EQ(box->Count(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Width=320")), 3);

    // Known files need no tool: a rescan starts none.
    box->OnOpenFileFound = [](TDriveFichier&) { EXPECT_TRUE(childProcesses().isEmpty()); };
    // A second rescan finds every file known, so the handler checks that no tool runs as each file
    // is found.
    scan(*box, dir.file(QStringLiteral("esc")));
    EXPECT_EQ(box->Count(), 3);
}

TEST_F(KeptOpenExifTest, AToolStuckOnOneFileIsStoppedAndTheScanGoesOn)
{
    // The log is started so that its lines can be checked at the end; the guard ends it however
    // the test ends.
    const QString log = dir.file(QStringLiteral("run.log"));
    ASSERT_TRUE(logStart(log));
    const auto endLog = qScopeGuard([] { logEnd(); });
    QStringList files;
    for (const char* name : {"a.mp4", "b hangs.mp4", "c.mp4", "d.mp4"})
        files << copyOf(0, QStringLiteral("stuck/") + QLatin1String(name));
    setExifToolPath(hangingTool());
    auto box = makeBox();
    QElapsedTimer clock;
    clock.start();
    scan(*box, dir.file(QStringLiteral("stuck")));
    // The stuck file holds the scan for the whole time-out, so the scan takes at least that long.
    EXPECT_GE(clock.elapsed(), kExifTimeoutMs);
    EXPECT_EQ(box->Count(), 4);
    EXPECT_EQ(box->storeFailures(), 0);
    // What the file system says, without the tool's.
    EXPECT_EQ(text(QStringLiteral("SELECT Width || ' ' || Size || ' ' || Exif FROM VideoFichiers WHERE ListName "
                                  "LIKE '%hangs%'")),
              QStringLiteral("0 %1 ").arg(QFileInfo(files.at(1)).size()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Width=320")), 3)
        << "the files after it are read by a new tool";
    EXPECT_TRUE(childProcesses().isEmpty());
    // The stuck file must be named in exactly one log line; if not, the whole log is printed.
    EXPECT_EQ(logLines().filter(files.at(1)).size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
}

// The readers finish files in any order; the catalogue gets them in the walk's.
TEST_F(KeptOpenExifTest, FilesAreAnnouncedAndStoredInTheWalksOrder)
{
    // Names run from f00 to f23 in sorted order. The kind cycles with i, and only kind 0 gets
    // .mp4: i = 4 gives f04.mov of kind 1.
    for (int i = 0; i < 24; ++i)
        copyOf(i % 3, QStringLiteral("order/f%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 3 ? "mov" : "mp4"));
    auto box = makeBox();
    QStringList announced;
    box->OnOpenFileFound = [&](TDriveFichier& sf) { announced << sf.FFilename; };
    scan(*box, dir.file(QStringLiteral("order")));
    QStringList stored;
    TStatement rows;
    // Numero grows with each insert, so this is the order of storing.
    rows.prepare(db, QStringLiteral("SELECT Filename FROM VideoFichiers ORDER BY Numero"));
    while (rows.step() == SQLITE_ROW)
        stored << columnText(rows.get(), 0);
    EXPECT_EQ(announced.size(), 24);
    // Storing in the walk's order makes the two lists equal element by element, whichever reader
    // finished first.
    EXPECT_EQ(stored, announced);
}

// Run by the next test as a program of its own: reads a file in a listing,
// tells the tool's process id and ends without ending the tool.
TEST(KeptOpenExifHelper, DISABLED_EndsWithItsToolRunning)
{
    // The file comes from the environment, set by the test that starts this helper.
    const QString path = qEnvironmentVariable("MOVARIUM_EXIF_FILE");
    ASSERT_FALSE(path.isEmpty());
    setExifToolPath(QStandardPaths::findExecutable(QStringLiteral("exiftool")));
    TExifListing listing;
    QStringList lines;
    readExif(path, lines);
    // The id is printed and flushed before _exit, because _exit skips the flush of stdio buffers.
    std::printf("tool %lld\n", static_cast<long long>(listing.session().processId()));
    std::fflush(stdout);
    ::_exit(0);
}

TEST_F(KeptOpenExifTest, NoToolOutlivesTheProgram)
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The helper gets the clip's path through its environment and runs only the disabled helper
    // test.
    env.insert(QStringLiteral("MOVARIUM_EXIF_FILE"), copyOf(0, QStringLiteral("clip.mp4")));
    helper.setProcessEnvironment(env);
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=KeptOpenExifHelper.DISABLED_EndsWithItsToolRunning")});
    ASSERT_TRUE(helper.waitForFinished(30000));
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("tool (\\d+)")).match(QString::fromUtf8(helper.readAllStandardOutput()));
    ASSERT_TRUE(told.hasMatch());
    const qint64 pid = told.captured(1).toLongLong();
    ASSERT_GT(pid, 0);
    // The tool may take a moment to see that its program is gone, so this polls for up to five
    // seconds.
    EXPECT_TRUE(pumpUntil([pid] { return processGone(pid); }, 5000)) << "the tool outlived its program";
    // A tool still alive after the check is killed so that it does not outlast the test run.
    if (!processGone(pid))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}
