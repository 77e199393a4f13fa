// The list's filter against catalogues of 10,000 and 100,000 videos of many
// kinds on 21 disks: for each query of a table of typical ones, the time from
// the typed text to the first page of tiles (reading the query, the list's
// count, the grid's count, and a page of 40 rows in the list's order).
#include "BenchCatalogue.h"
#include "uCatalogueList.h"
#include "uFilterQuery.h"

#include <benchmark/benchmark.h>

namespace {

// Each row takes its codec by i modulo the table's size, so with eight codecs row 9 has "hvc1" as
// row 1 does (9 % 8 = 1).
const char* const kCodecs[] = {"avc1", "hvc1", "hev1", "vp09", "av01", "mp4v", "jpeg", "apcn"};
// The empty entry leaves the audio compression text empty on every row where i % 6 == 3.
const char* const kAudio[] = {"mp4a", "ac-3", "lpcm", "", "Opus", "alac"};
// Names take a word by (i * 7) % 8, so successive rows go through all eight words: row 1 is
// "birthday", row 2 "trip". "Été" is capitalised while the query "été" is not.
const char* const kWords[] = {"beach", "party", "Été", "garden", "concert", "match", "trip", "birthday"};
// The picture size changes every three rows, since its index is (i / 3) % 6: rows 0 to 2 are
// 1280x720, rows 3 to 5 are 1920x1080.
const int kSizes[][2] = {{1280, 720}, {1920, 1080}, {3840, 2160}, {1080, 1920}, {7680, 4320}, {640, 480}};

// Listed videos in 400 folders on 21 disks (one of them "Holidays"), each row
// with its metadata text as exiftool prints it; made on first use.
sqlite3* openFilterCatalogue(int rows)
{
    // There is one database file per row count, so the 10,000-row catalogue and the larger one are
    // built and kept apart.
    const QString path = benchFolder() + QStringLiteral("/filter-%1.db3").arg(rows);
    // Checked before opening, so an existing file is returned as it stands and only a missing one
    // is filled.
    const bool fresh = !QFile::exists(path);
    sqlite3* db = openBenchCatalogue(path);
    if (!fresh)
        return db;
    // All inserts share one transaction, so SQLite commits them together instead of once per
    // statement.
    execSql(db, QStringLiteral("BEGIN"));
    for (int d = 0; d < 21; ++d) {
        // Disk 0 is named "Holidays", the volume the disk:Holidays queries name; the others are
        // Disk1 to Disk20.
        execSql(db, QStringLiteral("INSERT INTO Drives (VolumeName, SerialNo, RootPath) VALUES ('%1', %2, '/media/%1/')")
                        .arg(d == 0 ? QStringLiteral("Holidays") : QStringLiteral("Disk%1").arg(d))
                        .arg(0x5B6A0000 + d));
    }
    for (int i = 0; i < rows; ++i) {
        const int disk = i % 21;
        const auto* size = kSizes[(i / 3) % std::size(kSizes)];
        TVideoFichier v;
        // For example, row 12 takes word (84 % 8 = 4) "concert" and, as 12 % 5 is not 0, becomes
        // "concert 000012.mp4"; row 0 is "beach 000000.mov".
        v.FListName = QStringLiteral("%1 %2.%3")
                          .arg(QString::fromUtf8(kWords[(i * 7) % std::size(kWords)]))
                          .arg(i, 6, 10, QLatin1Char('0'))
                          .arg(i % 5 == 0 ? QStringLiteral("mov") : QStringLiteral("mp4"));
        v.FExtension = i % 5 == 0 ? QStringLiteral(".mov") : QStringLiteral(".mp4");
        // Folders 2000 to 2399 come from i % 400, so rows 400 apart share a folder name.
        v.FFolder = QStringLiteral("/media/disk%1/Videos/%2/").arg(disk).arg(2000 + i % 400);
        v.Fcaption = QStringLiteral("%1|Videos/%2/%3").arg(disk).arg(2000 + i % 400).arg(v.FListName);
        v.FFilename = v.FFolder + v.FListName;
        v.FDriveNumero = disk + 1;
        v.FListed = 1;
        v.FCreationDate = 40000 + (i * 31) % 9000;
        v.FWidth = size[0];
        v.FHeight = size[1];
        v.FFps = i % 4 == 0 ? 59.94 : 29.97;
        // A duration in milliseconds under 600 s: row 50 gives 650 % 600 = 50, so 50,000 ms.
        v.FDuration = (i * 13) % 600 * 1000; // milliseconds
        // Bytes as a count under 4000 shifted left by 20: row 1 gives 104729 % 4000 = 729, so 729
        // × 2^20 bytes.
        v.FSize = qint64((i * 104729) % 4000) << 20;
        v.FVideoCompression = QString::fromLatin1(kCodecs[i % std::size(kCodecs)]);
        v.FAudioCompression = QString::fromLatin1(kAudio[i % std::size(kAudio)]);
        v.FExif = splitLines(benchExifText(i));
        v.insertnew();
    }
    execSql(db, QStringLiteral("COMMIT"));
    // Moves the write-ahead log into the database file and empties it, so the timed runs start
    // from a settled file.
    execSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return db;
}

// The benchmark's second argument indexes this table; the empty query is labelled "no filter".
const char* const kQueries[] = {
    "",
    "beach",
    "été",
    "\"beach 0012\"",
    "codec:hevc",
    "codec:hevc width>=3840 duration>60",
    "disk:Holidays",
    "disk:Holidays date:2023",
    "size>1G",
    "ext:mov OR audio:none",
    "-beach -party",
    "name:000123",
};

void BM_FilterToFirstPage(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    sqlite3* db = openFilterCatalogue(rows);
    // range(0) chooses the catalogue's row count and range(1) the query.
    const QString query = QString::fromUtf8(kQueries[state.range(1)]);
    TCatalogueList list;
    list.setBase(db);
    list.setTableName(QStringLiteral("VideoFichiers"));
    list.setSort(QStringLiteral("Folder,CreationDate ASC"));
    TTableSource source;
    int found = 0;
    for (auto _ : state) {
        const TFilterQuery read = TFilterQuery::parse(query);
        // The third argument says whether the parsed query holds any terms.
        list.setFilter(read.condition().where, read.condition().values, !read.isEmpty());
        list.prepareSource(source);
        // Kept from the last iteration only for the label.
        found = list.count();
        benchmark::DoNotOptimize(source.count());
        // Reads the first page of 40 rows, touching each row's number so the reads are not
        // skipped.
        for (bool ok = source.first(0, 40); ok; ok = source.next())
            benchmark::DoNotOptimize(source.getnumero());
        // Closed each round, so the next iteration prepares the source afresh.
        source.close();
    }
    state.SetLabel(QStringLiteral("%1 (%2 found)").arg(query.isEmpty() ? QStringLiteral("no filter") : query).arg(found).toStdString());
}

void queryTable(benchmark::internal::Benchmark* b)
{
    // Every query runs against 10,000 rows and against kBenchRows rows: 12 queries each, 24 cases
    // in all.
    for (int rows : {10000, kBenchRows}) {
        for (int q = 0; q < static_cast<int>(std::size(kQueries)); ++q)
            b->Args({rows, q});
    }
}

} // namespace

BENCHMARK(BM_FilterToFirstPage)->Apply(queryTable)->Unit(benchmark::kMillisecond)->MinTime(0.2);

BENCHMARK_MAIN();
