// The folder scan, measured in one run against its baselines:
//
// - the bare exiftool over the same 1,000 clips, kept open in its
//   argument-file mode, one process, then one process per core;
// - our first scan of those clips into an empty catalogue (with the
//   user-interface thread's longest gap), alone and while the user scrolls
//   the grid and clicks tiles, and with a tool stuck on one file;
// - our rescan of them, and of 10,000 catalogued files;
// - storing one file by itself into a catalogue of 100,000 videos, and the
//   caption look-ups against those rows.
//
// The clips are made once by ffmpeg, in several kinds, and copied to 1,000
// files in $TMPDIR/movarium-bench/scan-clips; the 10,000 files are hard links.
#include "BenchCatalogue.h"
#include "uBlocsFrame.h"
#include "uCatalogueWriter.h"
#include "uExif.h"
#include "uQXFileBox.h"
#include "uSR2FichierBloc.h"
#include "uScanFrame.h"
#include "uScanStream.h"
#include "uVideoFichiers.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kClips = 1000;
constexpr int kKnownFiles = 10000;
constexpr int kNewFiles = 5000;

// ffmpeg's arguments for each kind of clip: codecs, sizes, rates, containers,
// rotations and track layouts as phones and cameras make them.
struct TClipKind {
    const char* name;
    const char* arguments;
};
const TClipKind kKinds[] = {
    {"h264_aac.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 -c:v libx264 -preset "
     "ultrafast -c:a aac -metadata creation_time=2021-07-14T18:05:09Z"},
    {"mpeg4_aac.mp4",
     "-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -c:v mpeg4 -c:a aac"},
    {"h264_ntsc.mov", "-f lavfi -i testsrc=size=640x360:rate=30000/1001 -t 1 -c:v libx264 -preset ultrafast"},
    {"mpeg4_pcm.mov",
     "-f lavfi -i color=c=blue:size=160x120:rate=10 -f lavfi -i sine=sample_rate=8000 -t 1 -c:v mpeg4 -c:a "
     "pcm_s16le"},
    {"h264_rotated.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=30 -t 1 -c:v libx264 -preset ultrafast -metadata:s:v:0 rotate=90"},
    {"h264_720p.mov",
     "-f lavfi -i testsrc=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 -c:v libx264 -preset "
     "ultrafast -c:a aac -ac 2"},
    {"aac_only.mp4", "-f lavfi -i sine=sample_rate=48000 -t 1 -c:a aac"},
    {"h264_4x3.mp4", "-f lavfi -i testsrc=size=640x480:rate=24 -t 1 -c:v libx264 -preset ultrafast"},
};

QString makeKind(const TClipKind& kind)
{
    const QString path = benchFolder() + QStringLiteral("/kinds/") + QLatin1String(kind.name);
    if (QFile::exists(path))
        return path;
    QDir().mkpath(benchFolder() + QStringLiteral("/kinds"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                               + QString::fromLatin1(kind.arguments).split(QLatin1Char(' '))
                                               + QStringList{path});
    ffmpeg.waitForFinished(120000);
    return QFile::exists(path) ? path : QString();
}

// 1,000 clips of mixed kinds in 10 folders of 100, made once.
QString clipTree()
{
    const QString tree = benchFolder() + QStringLiteral("/scan-clips");
    if (QFile::exists(tree + QStringLiteral("/complete")))
        return tree;
    QStringList kinds;
    for (const TClipKind& kind : kKinds) {
        kinds << makeKind(kind);
        if (kinds.last().isEmpty())
            return {};
    }
    for (int i = 0; i < kClips; ++i) {
        const QString& kind = kinds.at(i % kinds.size());
        const QString path = tree + QStringLiteral("/Event %1/clip%2%3").arg(i / 100).arg(i, 4, 10, QLatin1Char('0'))
                                        .arg(kind.mid(kind.lastIndexOf(QLatin1Char('.'))));
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        if (!QFile::exists(path) && !QFile::copy(kind, path))
            return {};
    }
    QFile(tree + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
    return tree;
}

// Hard links to one clip, made once: names cost no room.
bool linkClips(const QString& folder, const QStringList& names)
{
    const QByteArray clip = QFile::encodeName(makeKind(kKinds[0]));
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        if (!QFile::exists(path) && link(clip.constData(), QFile::encodeName(path).constData()) != 0)
            return false;
    }
    return true;
}

QString knownTree()
{
    const QString tree = benchFolder() + QStringLiteral("/known-tree");
    if (QFile::exists(tree + QStringLiteral("/complete")))
        return tree;
    QStringList names;
    for (int i = 0; i < kKnownFiles; ++i)
        names << QStringLiteral("Year %1/Event %2/clip%3.mp4").arg(2000 + i / 1000).arg(i / 100 % 10).arg(i, 5, 10,
                                                                                                         QLatin1Char('0'));
    if (!linkClips(tree, names))
        return {};
    QFile(tree + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
    return tree;
}

QStringList treeFiles(const QString& tree)
{
    QStringList files;
    QDirIterator it(tree, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.endsWith(QLatin1String("/complete")))
            files << file;
    }
    files.sort();
    return files;
}

void removeCatalogue(const QString& path)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

void closeCatalogue(sqlite3* db)
{
    catalogueTables().Drives.setBase(nullptr);
    catalogueTables().VideoFichiers.setBase(nullptr);
    sqlite3_close(db);
}

// The bare tool over files, kept open, one command per file, each answer
// waited for before the next file is sent. Answers false when it failed.
bool bareTool(const QStringList& files)
{
    QProcess tool;
    tool.start(exifToolPath(), QStringLiteral("-stay_open True -@ - -common_args -charset filename=UTF8 -fast")
                                   .split(QLatin1Char(' ')));
    if (!tool.waitForStarted())
        return false;
    int n = 0;
    for (const QString& file : files) {
        const QByteArray id = QByteArray::number(++n);
        tool.write(QFile::encodeName(file) + "\n-execute" + id + "\n");
        const QByteArray marker = "{ready" + id + "}\n";
        QByteArray out;
        while (!out.contains(marker) && tool.waitForReadyRead(5000))
            out += tool.readAllStandardOutput();
        if (!out.contains(marker))
            return false;
    }
    tool.write("-stay_open\nFalse\n");
    tool.waitForFinished(5000);
    return true;
}

// Seconds the bare tool took over the clips, one process, for the scan's ratio.
double bareOneToolSeconds = 0;

// Arg: the number of processes, 0 for one per core. Each takes every n-th file.
void BM_BareTool(benchmark::State& state)
{
    const QStringList files = treeFiles(clipTree());
    if (files.size() != kClips || exifToolPath().isEmpty()) {
        state.SkipWithError("no clips or no exiftool");
        return;
    }
    const int processes = state.range(0) > 0 ? static_cast<int>(state.range(0)) : TScanStream::defaultReaders();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::atomic<int> failed{0};
        std::vector<std::thread> tools;
        for (int p = 0; p < processes; ++p) {
            tools.emplace_back([&files, &failed, p, processes] {
                QStringList mine;
                for (qsizetype i = p; i < files.size(); i += processes)
                    mine << files.at(i);
                failed += !bareTool(mine);
            });
        }
        for (std::thread& t : tools)
            t.join();
        if (failed)
            state.SkipWithError("the tool did not answer");
        if (processes == 1)
            bareOneToolSeconds = clock.elapsed() / 1000.0;
    }
    state.counters["processes"] = processes;
    state.counters["files/s"] = benchmark::Counter(kClips, benchmark::Counter::kIsIterationInvariantRate);
}

// The longest time the user-interface thread went without running its timer.
class TTickGap {
public:
    TTickGap()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            FLongest = std::max(FLongest, FClock.restart());
        });
        FClock.start();
        FTimer.start();
    }
    qint64 longestMs() const { return FLongest; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLongest = 0;
};

// The list and what shows it, as the main window wires them: a file box on
// the catalogue, the grid of tiles fed from it, the box's events answered by
// the scan handlers (status texts, coalesced refreshes), a tile's selection
// loading its record.
class TScanRig {
public:
    explicit TScanRig(sqlite3* db)
    {
        box.setTableName(QStringLiteral("VideoFichiers"));
        box.setBase(db);
        box.OnOpenTestExtension = [this](const QString& ext) { return FVideos.accepts(ext); };
        const QSize tile = TSR2FichierBloc::blocSize(grid.dpi());
        grid.resize(tile.width() + 20, 40 * tile.height());
        grid.setBlocClass(&makeBloc<TSR2FichierBloc>, tile.width(), tile.height());
        grid.FonSelect = [this](int i) {
            TTableSource& source = box.Source();
            if (source.first(i, -1))
                selected.getFromSource(source);
            source.close();
        };
        grid.show();
        box.setBlocsFrame(&grid);
        handlers.setStatusText = [this](const QString& text) { status = text; };
        handlers.refreshList = [this] {
            grid.updateSource();
            count = box.Count();
        };
        handlers.install(box);
    }
    ~TScanRig() { box.setBlocsFrame(nullptr); }

    // One walk of the folder to its end, the events handled as the program's loop does.
    void scan(const QString& folder)
    {
        box.openFolder(folder);
        QTimer wake; // the end of a command posts nothing of its own to wait for
        wake.start(5);
        while (box.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    TBlocsFrame grid;
    TQXFileBox box;
    TScanHandlers handlers;
    TVideoFichier selected;
    QString status;
    int count = 0;

private:
    TScanExtensions FVideos;
};

// A user at the list during the scan: every 100 ms the list scrolls somewhere
// and a tile there is clicked.
class TBrowsingUser {
public:
    explicit TBrowsingUser(TBlocsFrame& grid)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this, &grid] {
            QScrollBar* bar = grid.scrollBar();
            if (bar->maximum() > 0)
                bar->setValue(static_cast<int>(FRandom.bounded(bar->maximum() + 1)));
            if (grid.nbActualBlocs() > 0) {
                TBloc* tile = grid.bloc(static_cast<int>(FRandom.bounded(grid.nbActualBlocs())));
                QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 5));
                ++clicks;
            }
        });
        FTimer.start(100);
    }
    int clicks = 0;

private:
    QTimer FTimer;
    QRandomGenerator FRandom{42};
};

QString firstScanCatalogue()
{
    return benchFolder() + QStringLiteral("/scan-first.db3");
}

// Arg 1: the user scrolls and clicks tiles during the scan; 0: nobody does.
void BM_FirstScan(benchmark::State& state)
{
    const QString tree = clipTree();
    if (tree.isEmpty() || exifToolPath().isEmpty()) {
        state.SkipWithError("no clips or no exiftool");
        return;
    }
    installExifReader();
    qint64 gap = 0;
    int clicks = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeCatalogue(firstScanCatalogue());
        sqlite3* db = openBenchCatalogue(firstScanCatalogue());
        {
            TScanRig rig(db);
            std::unique_ptr<TBrowsingUser> user;
            if (state.range(0))
                user = std::make_unique<TBrowsingUser>(rig.grid);
            const TTickGap ticks;
            QElapsedTimer clock;
            clock.start();
            state.ResumeTiming();
            rig.scan(tree);
            state.PauseTiming();
            seconds = clock.elapsed() / 1000.0;
            gap = ticks.longestMs();
            clicks = user ? user->clicks : 0;
            if (rig.box.Count() != kClips || rig.box.getCountWhere(QStringLiteral("Exif<>''")) != kClips
                || rig.status != QStringLiteral("Ready"))
                state.SkipWithError("not every file was stored with its metadata");
        }
        closeCatalogue(db);
        state.ResumeTiming();
    }
    state.counters["files/s"] = benchmark::Counter(kClips, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ui_gap_ms"] = static_cast<double>(gap);
    state.counters["clicks"] = clicks;
    // The scan's time over the bare single tool's, measured earlier in the run.
    if (bareOneToolSeconds > 0)
        state.counters["vs_bare_tool"] = seconds / bareOneToolSeconds;
}

// Arg: 1,000 clips just scanned, or 10,000 catalogued files. Each iteration
// empties the list and scans again: every file is known and unchanged.
void BM_Rescan(benchmark::State& state)
{
    const bool many = state.range(0) > kClips;
    const QString tree = many ? knownTree() : clipTree();
    const int files = many ? kKnownFiles : kClips;
    const QString path = benchFolder() + (many ? QStringLiteral("/scan-known.db3") : QStringLiteral("/scan-first.db3"));
    if (tree.isEmpty()) {
        state.SkipWithError("no files");
        return;
    }
    // Catalogued once, without the tool when not by the first scan: a rescan reads no file.
    TVideoFichier::setMetadataReader(nullptr);
    sqlite3* db = openBenchCatalogue(path);
    qint64 gap = 0;
    {
        TScanRig rig(db);
        TTableSource all;
        all.prepare(db, QStringLiteral("VideoFichiers"), QString(), QString());
        if (all.count() != files) {
            execSql(db, QStringLiteral("DELETE FROM VideoFichiers"));
            rig.scan(tree);
        }
        for (auto _ : state) {
            state.PauseTiming();
            rig.box.vider();
            const TTickGap ticks;
            state.ResumeTiming();
            rig.scan(tree);
            state.PauseTiming();
            gap = std::max(gap, ticks.longestMs());
            state.ResumeTiming();
        }
        if (rig.box.Count() != files)
            state.SkipWithError("the rescan lost files");
    }
    closeCatalogue(db);
    installExifReader();
    state.counters["files/s"] = benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ui_gap_ms"] = static_cast<double>(gap);
}

// 200 of the clips, one of them named so that the tool never answers for it.
void BM_FirstScanWithAStuckTool(benchmark::State& state)
{
    const QStringList clips = treeFiles(clipTree());
    const QString tree = benchFolder() + QStringLiteral("/stuck-tree");
    QDir(tree).removeRecursively();
    for (int i = 0; i < 200; ++i) {
        const QString name = tree + QStringLiteral("/clip%1%2.mp4").arg(i, 3, 10, QLatin1Char('0'))
                                        .arg(i == 50 ? QStringLiteral(" hangs") : QString());
        QDir().mkpath(tree);
        link(QFile::encodeName(clips.value(i * 5)).constData(), QFile::encodeName(name).constData());
    }
    const QString tool = exifToolPath();
    setExifToolPath(QStringLiteral(MOVARIUM_HANGING_EXIFTOOL));
    installExifReader();
    qint64 gap = 0;
    const QString path = benchFolder() + QStringLiteral("/scan-stuck.db3");
    for (auto _ : state) {
        removeCatalogue(path);
        sqlite3* db = openBenchCatalogue(path);
        {
            TScanRig rig(db);
            const TTickGap ticks;
            rig.scan(tree);
            gap = ticks.longestMs();
            if (rig.box.Count() != 200 || rig.box.getCountWhere(QStringLiteral("Exif<>''")) != 199)
                state.SkipWithError("the stuck file was not stored alone without metadata");
        }
        closeCatalogue(db);
    }
    setExifToolPath(tool);
    state.counters["ui_gap_ms"] = static_cast<double>(gap);
}

// The catalogue of bench_row_source.
sqlite3* open100k()
{
    return open100kCatalogue(QStringLiteral("catalogue-100k.db3"));
}

// One file by itself, as the active file is taken: its own stream, look-up,
// metadata (none here) and transaction.
void BM_StoreOneNewFileInto100k(benchmark::State& state)
{
    const QString folder = benchFolder() + QStringLiteral("/new-files");
    QStringList names;
    for (int i = 0; i < kNewFiles; ++i)
        names << QStringLiteral("n%1.mp4").arg(i, 5, 10, QLatin1Char('0'));
    if (!linkClips(folder, names)) {
        state.SkipWithError("could not make the files");
        return;
    }
    sqlite3* db = open100k();
    TVideoFichier::setMetadataReader(nullptr);
    TQXFileBox box;
    box.setTableName(QStringLiteral("VideoFichiers"));
    box.setBase(db);
    int i = 0;
    for (auto _ : state) {
        if (i == kNewFiles) {
            state.SkipWithError("more iterations than files");
            break;
        }
        std::unique_ptr<TDriveFichier> record = box.Catch(folder + QLatin1Char('/') + names.at(i++));
        box.lister(*record);
    }
    execSql(db, QStringLiteral("DELETE FROM VideoFichiers WHERE Folder='") + folder + QStringLiteral("/'"));
    closeCatalogue(db);
    installExifReader();
}

// The caption look-up against the same 100,000 rows, for captions that are not
// there: what every new file costs. Arg: captions asked at once.
void BM_LookUpCaptions(benchmark::State& state)
{
    sqlite3* db = open100k();
    QStringList captions;
    for (int i = 0; i < state.range(0); ++i)
        captions << QStringLiteral("1a2b-3c4d|films/2000/NEW CLIP %1.MP4").arg(i);
    TCatalogueWriter writer(db, catalogueTables().VideoFichiers);
    for (auto _ : state) {
        int rc = SQLITE_ERROR;
        const std::vector<TStoredRow> rows = writer.lookUp(captions, rc);
        if (rc != SQLITE_OK || std::any_of(rows.begin(), rows.end(), [](const TStoredRow& r) { return r.numero; }))
            state.SkipWithError("found");
    }
    state.counters["captions/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate);
    closeCatalogue(db);
}

} // namespace

BENCHMARK(BM_BareTool)->ArgName("processes")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstScan)->ArgName("browsing")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Rescan)->ArgName("files")->Arg(kClips)->Arg(kKnownFiles)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FirstScanWithAStuckTool)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StoreOneNewFileInto100k)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpCaptions)->ArgName("captions")->Arg(1)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The grid is a real widget; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
