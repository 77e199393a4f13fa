// A first scan killed with SIGKILL at random moments, then scanned again: a
// batch is stored whole or not at all, a batch said stored is never lost, at
// most the batch being written is, and the next scan stores every file once.
// The scan runs in a program of its own (this test program, in the helper
// test below), with the real catalogue file, exiftool and clips by ffmpeg.
#include "MediaClips.h"
#include "TestSupport.h"
#include "uBaseCommon.h"
#include "uExif.h"
#include "uQXFileBox.h"
#include "uScanStream.h"
#include "uScriptAction.h"
#include "uVideoFichiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <sqlite3.h>

#include <signal.h>

namespace {

constexpr int kRounds = 4;
constexpr int kFilesPerRound = 250;

// Answers the first column of each row, read by plain SQLite as another program reads the file.
QStringList column(const QString& path, const QString& sql)
{
    QStringList values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return values;
}

int number(const QString& path, const QString& sql)
{
    return column(path, sql).value(0, QStringLiteral("-1")).toInt();
}

} // namespace

// Run by the test below as a program of its own: scans the folder into the
// catalogue as the program does and tells each stored batch on its output.
TEST(KilledScanHelper, DISABLED_ScansAndTellsEachBatch)
{
    const QString folder = qEnvironmentVariable("MOVARIUM_SCAN_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    TBaseCommon base;
    base.waFichierBase->setValue(qEnvironmentVariable("MOVARIUM_SCAN_CATALOGUE"));
    ASSERT_NE(base.base(), nullptr);
    setExifToolPath(QStandardPaths::findExecutable(QStringLiteral("exiftool")));
    installExifReader();
    TQXFileBox box;
    box.setTableName(QStringLiteral("VideoFichiers"));
    box.setBase(base.base());
    box.OnOpenTestExtension = [](const QString& ext) { return ext == QLatin1String(".mp4"); };
    box.OnFilesStored = [](int count) {
        std::printf("stored %d\n", count);
        std::fflush(stdout);
    };
    box.openFolder(folder);
    ASSERT_TRUE(pumpUntil([&box] { return !box.isActive(); }, 120000));
    std::printf("end\n");
    std::fflush(stdout);
}

TEST(KilledScan, ABatchSaidStoredIsNeverLostAndTheNextScanStoresEveryFileOnce)
{
    TempFolder dir;
    const QString clip = MediaClips::h264AacMp4(1);
    ASSERT_FALSE(clip.isEmpty());
    const QString catalogue = dir.file(QStringLiteral("data/Movarium.db3"));
    QStringList files;
    for (int round = 0; round < kRounds; ++round) {
        QDir().mkpath(dir.file(QStringLiteral("Videos/round%1").arg(round)));
        for (int i = 0; i < kFilesPerRound; ++i) {
            files << dir.file(QStringLiteral("Videos/round%1/clip%2.mp4").arg(round).arg(i, 3, 10, QLatin1Char('0')));
            ASSERT_TRUE(QFile::copy(clip, files.last()));
        }
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);

    const auto scan = [&](const QString& folder, int killAfterMs) {
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MOVARIUM_SCAN_FOLDER"), folder);
        env.insert(QStringLiteral("MOVARIUM_SCAN_CATALOGUE"), catalogue);
        env.insert(QStringLiteral("HOME"), dir.path());
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=KilledScanHelper.DISABLED_ScansAndTellsEachBatch")});
        EXPECT_TRUE(helper.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        int told = 0;
        bool ended = false;
        QByteArray pending;
        while (!ended && (killAfterMs < 0 || clock.elapsed() < killAfterMs) && clock.elapsed() < 120000) {
            helper.waitForReadyRead(killAfterMs < 0 ? 1000 : std::max<int>(1, killAfterMs - clock.elapsed()));
            pending += helper.readAllStandardOutput();
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.startsWith("stored "))
                    told += line.mid(7).toInt();
                ended = ended || line == "end";
            }
        }
        if (!ended)
            ::kill(static_cast<pid_t>(helper.processId()), SIGKILL);
        helper.waitForFinished(30000);
        return told;
    };

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString folder = dir.file(QStringLiteral("Videos/round%1").arg(round));
        const int killAfterMs = 300 + static_cast<int>(random.bounded(1500));
        const int told = scan(folder, killAfterMs);
        EXPECT_EQ(column(catalogue, QStringLiteral("PRAGMA integrity_check")), QStringList({QStringLiteral("ok")}));
        const int stored =
            number(catalogue, QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Folder='%1/'").arg(folder));
        EXPECT_GE(stored, told) << "a batch said stored was lost";
        EXPECT_LE(stored, told + TScanStream::kBatchRows) << "more than the batch being written went unsaid";
        std::printf("round %d: killed after %d ms, %d files said stored, %d in the catalogue\n", round, killAfterMs,
                    told, stored);
    }

    // Every row whole, and true to its file.
    EXPECT_EQ(number(catalogue, QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Width<>320 OR Height<>240 "
                                               "OR Size<>%1 OR Exif NOT LIKE '%Image Width%'")
                                    .arg(QFileInfo(clip).size())),
              0);
    EXPECT_EQ(scan(dir.file(QStringLiteral("Videos")), -1), files.size());
    EXPECT_EQ(number(catalogue, QStringLiteral("SELECT count(*) FROM VideoFichiers")), files.size());
    EXPECT_EQ(column(catalogue, QStringLiteral("SELECT CaptionKey FROM VideoFichiers GROUP BY CaptionKey "
                                               "HAVING count(*) > 1")),
              QStringList());
    EXPECT_EQ(number(catalogue, QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Width=320")), files.size());
    EXPECT_EQ(column(catalogue, QStringLiteral("PRAGMA integrity_check")), QStringList({QStringLiteral("ok")}));
}
