// The leak suppressions of the sanitizer build cover what Qt, GLib, GStreamer
// and fontconfig keep for the life of the process, and nothing of ours: a
// program that starts them as ours does and then drops one object of its own
// through them is still reported, with that object's stack.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct DroppedObject {
    const char* kind;
    const char* droppedBy; // the probe's function on the leak's stack; empty: nothing dropped
};

void PrintTo(const DroppedObject& c, std::ostream* out)
{
    *out << c.kind;
}

// The leaks of a LeakSanitizer report, each with the stack of its allocation.
QStringList leaksIn(const QString& report)
{
    QStringList leaks;
    for (const QString& block : report.split(QStringLiteral("\n\n")))
        if (block.contains(QLatin1String("leak of ")))
            leaks << block.trimmed();
    return leaks;
}

class LeakSuppressionsTest : public ::testing::TestWithParam<DroppedObject> {};

TEST_P(LeakSuppressionsTest, LeavePlainLeaksReported)
{
    const DroppedObject& c = GetParam();
    // Only what the probe carries itself: its suppressions, the full unwinder
    // they need and GLib's objects taken from malloc, where the check sees them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LSAN_OPTIONS", "G_SLICE", "G_DEBUG"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(MOVARIUM_LEAK_PROBE), {QString::fromLatin1(c.kind)});
    ASSERT_TRUE(probe.waitForFinished(120000));
    const QString report = QString::fromLocal8Bit(probe.readAll());
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << qPrintable(report);
    const QStringList leaks = leaksIn(report);

    if (!*c.droppedBy) {
        EXPECT_EQ(probe.exitCode(), 0) << qPrintable(report);
        EXPECT_TRUE(leaks.isEmpty()) << qPrintable(report);
        return;
    }
    EXPECT_NE(probe.exitCode(), 0) << qPrintable(report);
    // Our object is reported. Any other block that nothing points to would be a
    // library's kept allocation that the suppressions miss; the blocks hanging
    // from ours (indirect leaks) have stacks cut before the probe's frame.
    const QString ours = QLatin1String(" in ") + QLatin1String(c.droppedBy);
    EXPECT_FALSE(leaks.filter(ours).isEmpty()) << qPrintable(report);
    for (const QString& leak : leaks.filter(QRegularExpression(QStringLiteral("^Direct leak of "))))
        EXPECT_TRUE(leak.contains(ours)) << qPrintable(leak);
}

INSTANTIATE_TEST_SUITE_P(Libraries, LeakSuppressionsTest,
                         ::testing::Values(DroppedObject{"nothing", ""},
                                           DroppedObject{"gst_element", "leakGstElement"},
                                           DroppedObject{"gst_caps", "leakGstCaps"},
                                           DroppedObject{"gst_buffer", "leakGstBuffer"},
                                           DroppedObject{"g_strdup", "leakGlibString"},
                                           DroppedObject{"qobject", "leakQObject"},
                                           DroppedObject{"layout_item", "leakLayoutItem"}),
                         [](const auto& info) { return std::string(info.param.kind); });

} // namespace
