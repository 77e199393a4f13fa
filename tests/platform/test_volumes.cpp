/*
 * Checks the volume service four ways: parsing a mount table in the kernel's mountinfo format,
 * deriving serials from UUID text and hashing mount sources, finding a path's volume by its
 * longest mount point, and reading label and serial from real FAT, exFAT and NTFS images. The
 * images are made by the system's own mkfs tools, and their serials are checked against blkid.
 * Tests that replace the singleton's mount table hold a MountTableGuard, which resets the table
 * when the test ends, even when an ASSERT leaves it early. The last test reads the machine's real
 * mount table instead.
 */
#include "TestSupport.h"
#include "uVolumes.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// A mount table in the kernel's format, one volume per line.
QString mountLine(int id, const QString& mountPoint, const QString& fsType, const QString& source,
                  const QString& majorMinor = QStringLiteral("0:99"))
{
    // Spaces in a mount point are written as the octal escape \040, as the kernel writes them, so
    // the parser has to turn them back into spaces.
    QString escaped = mountPoint;
    escaped.replace(QLatin1Char(' '), QStringLiteral("\\040"));
    // Fields are the mount id, parent id 1, major:minor, root "/", mount point, options, one
    // optional field, the "-" separator, then type, source and super options. mountLine(2,
    // "/media/My Disk", "exfat", "/dev/sdb1") gives "2 1 0:99 / /media/My\040Disk rw,relatime
    // shared:1 - exfat /dev/sdb1 rw".
    return QStringLiteral("%1 1 %2 / %3 rw,relatime shared:1 - %4 %5 rw\n")
        .arg(id)
        .arg(majorMinor, escaped, fsType, source);
}

QString findTool(const QString& name)
{
    // The folders are tried in this order and the first one that holds the tool wins.
    for (const QString& folder : {QStringLiteral("/usr/sbin/"), QStringLiteral("/sbin/"), QStringLiteral("/usr/bin/")}) {
        if (QFile::exists(folder + name))
            return folder + name;
    }
    // An empty path means the tool was not found. makeImage then returns empty, and a test using
    // it fails while naming the tool.
    return {};
}

// A disk image of 4 MiB made by the file system's own mkfs tool.
QString makeImage(const TempFolder& dir, const QString& name, const QString& tool, QStringList arguments)
{
    // The file is created and grown to 4 MiB (4194304 bytes) before the tool formats it in place.
    // A failed open or resize returns an empty path.
    const QString image = dir.file(name);
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(4 * 1024 * 1024))
        return {};
    file.close();
    // The image path goes last, after the tool's own options, where these mkfs tools take their
    // device.
    arguments.append(image);
    const QString program = findTool(tool);
    // A missing tool or a non-zero exit gives an empty path.
    if (program.isEmpty() || runProgram(program, arguments) != 0)
        return {};
    return image;
}

// The volume serial of an image as the system's blkid reports its UUID: FAT
// and exFAT give "XXXX-XXXX", the serial itself; NTFS 16 hex digits, whose low
// 32 bits are the serial.
bool systemSerial(const QString& image, quint32& serial)
{
    QProcess blkid;
    blkid.start(findTool(QStringLiteral("blkid")),
                {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"),
                 QStringLiteral("UUID"), image});
    // Waits up to 10 seconds. A timeout, a crash or a non-zero exit code gives false, with serial
    // left as it was.
    if (!blkid.waitForFinished(10000) || blkid.exitStatus() != QProcess::NormalExit || blkid.exitCode() != 0)
        return false;
    const QString uuid = QString::fromLatin1(blkid.readAllStandardOutput()).trimmed();
    // Only uppercase hex matches. The two halves are joined, so "C0FF-EE01" becomes "C0FFEE01" and
    // then 0xC0FFEE01.
    static const QRegularExpression fat(QStringLiteral("^([0-9A-F]{4})-([0-9A-F]{4})$"));
    // Keeps the last 8 of 16 digits, so "1234567890ABCDEF" gives 0x90ABCDEF.
    static const QRegularExpression ntfs(QStringLiteral("^[0-9A-F]{8}([0-9A-F]{8})$"));
    bool ok = false;
    if (const QRegularExpressionMatch m = fat.match(uuid); m.hasMatch())
        serial = (m.captured(1) + m.captured(2)).toUInt(&ok, 16);
    else if (const QRegularExpressionMatch m = ntfs.match(uuid); m.hasMatch())
        serial = m.captured(1).toUInt(&ok, 16);
    // ok stays false when neither pattern matches.
    return ok;
}

struct MountTableGuard {
    // Puts empty text back as the service's mount table, so a table a test set does not reach the
    // tests after it.
    ~MountTableGuard() { TVolumeService::instance().setMountTable(QString()); }
};

} // namespace

TEST(Volumes, ParsesTheKernelMountTable)
{
    // The second entry's \040 must come back as a space. The first entry keeps the major:minor it
    // was given, and the second keeps the 0:99 default.
    const QList<TMountEntry> entries = TVolumeService::parseMountInfo(
        mountLine(1, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), QStringLiteral("254:0"))
        + mountLine(2, QStringLiteral("/media/My Disk"), QStringLiteral("exfat"), QStringLiteral("/dev/sdb1")));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/media/My Disk"));
    EXPECT_EQ(entries[1].fsType, QStringLiteral("exfat"));
    EXPECT_EQ(entries[1].source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(entries[0].majorMinor, QStringLiteral("254:0"));
}

TEST(Volumes, SerialFromEachKindOfUuid)
{
    // Serial is only compared when the case expects success. An ext4-style UUID gives its first 8
    // hex digits (0x0f3c1d2e), and the empty or malformed text must fail.
    const struct {
        const char* uuid;
        bool ok;
        quint32 serial;
    } cases[] = {
        {"C0FF-EE01", true, 0xC0FFEE01u},                            // FAT, exFAT
        {"1234567890ABCDEF", true, 0x90ABCDEFu},                     // NTFS: the low half
        {"0f3c1d2e-aaaa-bbbb-cccc-000011112222", true, 0x0f3c1d2eu}, // ext4 and others
        {"", false, 0},
        {"not-a-uuid", false, 0},
    };
    for (const auto& c : cases) {
        quint32 serial = 0;
        EXPECT_EQ(TVolumeService::serialFromUuid(QString::fromLatin1(c.uuid), serial), c.ok) << c.uuid;
        if (c.ok) {
            EXPECT_EQ(serial, c.serial) << c.uuid;
        }
    }
    // hashSource must give the same value for the same source and different values for two
    // sources.
    EXPECT_EQ(TVolumeService::hashSource(QStringLiteral("server:/export")),
              TVolumeService::hashSource(QStringLiteral("server:/export")));
    EXPECT_NE(TVolumeService::hashSource(QStringLiteral("server:/a")), TVolumeService::hashSource(QStringLiteral("server:/b")));
}

TEST(Volumes, RootIsTheLongestMountPointPrefix)
{
    MountTableGuard guard;
    TVolumeService& volumes = TVolumeService::instance();
    // With three mount points, /media/disk2 must not resolve to /media/disk, and /media/diskette
    // falls back to "/". So matching is by whole path components, and the returned roots end with
    // a slash.
    volumes.setMountTable(mountLine(1, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"))
                          + mountLine(2, QStringLiteral("/media/disk"), QStringLiteral("vfat"), QStringLiteral("/dev/sdb1"))
                          + mountLine(3, QStringLiteral("/media/disk2"), QStringLiteral("nfs"), QStringLiteral("server:/v")));
    EXPECT_EQ(volumes.rootOf(QStringLiteral("/media/disk/Films/a.mp4")), QStringLiteral("/media/disk/"));
    EXPECT_EQ(volumes.rootOf(QStringLiteral("/media/disk2/a.mp4")), QStringLiteral("/media/disk2/"));
    EXPECT_EQ(volumes.rootOf(QStringLiteral("/media/diskette/a.mp4")), QStringLiteral("/"));
    // The nfs mount counts as remote, and its serial is the hash of its source text.
    EXPECT_EQ(volumes.volumeOf(QStringLiteral("/media/disk2/a.mp4")).driveType, int(dtRemote));
    EXPECT_EQ(volumes.volumeOf(QStringLiteral("/media/disk2/a.mp4")).serial, TVolumeService::hashSource(QStringLiteral("server:/v")));

    // A table without "/" leaves a path outside every mount with no volume: not readable, serial 0
    // and an empty root.
    volumes.setMountTable(mountLine(1, QStringLiteral("/media/disk"), QStringLiteral("vfat"), QStringLiteral("/dev/sdb1")));
    const TVolumeInfo none = volumes.volumeOf(QStringLiteral("/home/user/a.mp4"));
    EXPECT_FALSE(none.readable);
    EXPECT_EQ(none.serial, 0u);
    EXPECT_TRUE(none.root.isEmpty());
}

TEST(Volumes, ReadsSerialAndLabelFromRealFileSystems)
{
    TempFolder dir;
    const struct {
        const char* name;
        const char* tool;
        QStringList arguments;
        const char* label;
    } cases[] = {
        {"vfat", "mkfs.vfat", {QStringLiteral("-i"), QStringLiteral("C0FFEE01"), QStringLiteral("-n"), QStringLiteral("MOVIES")},
         "MOVIES"},
        {"exfat", "mkfs.exfat", {QStringLiteral("-L"), QStringLiteral("Clips")}, "Clips"},
        {"ntfs", "mkntfs",
         {QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("-q"), QStringLiteral("-L"), QStringLiteral("Archive")},
         "Archive"},
    };
    QString table;
    QStringList images;
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // Stops at the first tool missing or failing, naming it.
        images << makeImage(dir, name + QStringLiteral(".img"), QString::fromLatin1(c.tool), c.arguments);
        ASSERT_FALSE(images.last().isEmpty()) << c.tool;
        // Each image is listed as the source of a mount at dir/<name>, with mount ids counting
        // from 1, so the service has to read label and serial from the image file itself.
        table += mountLine(int(images.size()), dir.file(name), name, images.last());
    }
    MountTableGuard guard;
    TVolumeService& volumes = TVolumeService::instance();
    volumes.setMountTable(table);

    // images and cases share their indexes.
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString name = QString::fromLatin1(cases[i].name);
        SCOPED_TRACE(cases[i].name);
        const TVolumeInfo v = volumes.volumeOf(dir.file(name + QStringLiteral("/a.mp4")));
        EXPECT_TRUE(v.readable);
        EXPECT_EQ(v.label, QString::fromLatin1(cases[i].label));
        EXPECT_EQ(v.fileSystem, name);
        EXPECT_EQ(v.root, dir.file(name + QLatin1Char('/')));
        quint32 serial = 0;
        ASSERT_TRUE(systemSerial(images.at(i), serial));
        EXPECT_EQ(v.serial, serial) << std::hex << v.serial << " where blkid says " << serial;
    }
    // The vfat serial must equal the one passed to mkfs with -i, whatever blkid reports.
    EXPECT_EQ(volumes.volumeOf(dir.file(QStringLiteral("vfat/a.mp4"))).serial, 0xC0FFEE01u) << "the serial given to mkfs";
}

TEST(Volumes, TheSystemRootIsReadable)
{
    // Uses the machine's real mount table, so only properties any root volume has are checked.
    const TVolumeInfo root = TVolumeService::instance().volumeOf(QStringLiteral("/"));
    EXPECT_TRUE(root.readable);
    EXPECT_EQ(root.root, QStringLiteral("/"));
    EXPECT_GT(root.totalMiB, 0);
    EXPECT_FALSE(root.fileSystem.isEmpty());
}
