#include "MediaClips.h"
#include "OutputGraphs.h"
#include "TestSupport.h"
#include "uOrientation.h"
#include "uWindowLessMan.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace {

std::string describe(const std::optional<TOrientation>& o)
{
    if (!o)
        return "none";
    return std::to_string(o->quarters * 90) + (o->mirror ? " mirrored" : "");
}

// Every way a display matrix turns a picture, as ffmpeg writes it into a clip:
// the tag the demuxer gives the stream (none for one of the mirrored quarter
// turns, which it does not know) and the matrix the file holds.
const struct {
    int degrees;
    bool mirrored;
    std::optional<TOrientation> tag;
    TOrientation matrix;
} kClips[] = {
    {0, false, std::nullopt, {0, false}},
    {90, false, TOrientation{1, false}, {1, false}},
    {180, false, TOrientation{2, false}, {2, false}},
    {270, false, TOrientation{3, false}, {3, false}},
    // Turned, then mirrored: the same as mirrored, then turned the other way.
    {0, true, TOrientation{0, true}, {0, true}},
    {90, true, TOrientation{3, true}, {3, true}},
    {180, true, TOrientation{2, true}, {2, true}},
    {270, true, std::nullopt, {1, true}},
};

std::string name(int degrees, bool mirrored)
{
    return std::to_string(degrees) + (mirrored ? " mirrored" : "");
}

} // namespace

TEST(Orientation, TheStreamTagsAndTheFileSayHowAClipIsTurned)
{
    QWidget host;
    host.resize(400, 400);
    host.show();
    for (const auto& c : kClips) {
        const QString clip = MediaClips::turnedMp4(c.degrees, c.mirrored);
        ASSERT_FALSE(clip.isEmpty());
        EXPECT_EQ(describe(fileOrientation(clip)), describe(c.matrix)) << name(c.degrees, c.mirrored);

        TWindowLessMan vid;
        vid.setWindow(&host);
        TClipGraph graph;
        vid.setFilterGraph(&graph.graph);
        ASSERT_TRUE(graph.open(clip, vid.baseFilter()) && graph.preroll());
        EXPECT_EQ(describe(vid.streamOrientation()), describe(c.tag)) << name(c.degrees, c.mirrored);
        // Either way the clip is shown as its matrix says.
        EXPECT_EQ(describe(videoOrientation(vid.streamOrientation(), clip, 0)), describe(c.matrix));
        vid.setFilterGraph(nullptr);
    }
}

TEST(Orientation, WhatNoTagNorMatrixSaysTheCatalogueDoes)
{
    TempFolder dir;
    const QString text = MediaClips::textMp4();
    const QString mov = MediaClips::h264AacMov();
    const struct {
        std::optional<TOrientation> tag;
        QString file;
        int catalogued;
        TOrientation shown;
    } cases[] = {
        {TOrientation{1, false}, MediaClips::turnedMp4(180, false), 270, {1, false}},
        {std::nullopt, MediaClips::turnedMp4(270, true), 90, {1, true}},
        {std::nullopt, mov, 180, {0, false}},
        {std::nullopt, text, 180, {2, false}},
        {std::nullopt, dir.file(QStringLiteral("missing.mp4")), -90, {3, false}},
        {std::nullopt, text, 45, {0, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(videoOrientation(c.tag, c.file, c.catalogued)), describe(c.shown))
            << c.file.toStdString() << " catalogued " << c.catalogued;
}

// The matrix is read from boxes that others wrote: cut anywhere, or with
// sizes that lie, it gives nothing rather than a wrong answer or a crash.
TEST(Orientation, ABrokenIndexGivesNoMatrix)
{
    QFile file(MediaClips::turnedMp4(90, false));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const qsizetype tkhd = whole.indexOf("tkhd");
    ASSERT_GT(tkhd, 0);
    const auto read = [](QByteArray bytes) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return fileOrientation(buffer);
    };
    EXPECT_EQ(describe(read(whole)), "90");
    for (const qsizetype cut : {qsizetype(0), qsizetype(7), tkhd + 40, tkhd + 60})
        EXPECT_EQ(describe(read(whole.left(cut))), "none") << cut;

    const auto withSize = [&](qsizetype at, quint32 size) {
        QByteArray bytes = whole;
        qToBigEndian(size, bytes.data() + at);
        return bytes;
    };
    const qsizetype moov = whole.indexOf("moov") - 4;
    EXPECT_EQ(describe(read(withSize(moov, quint32(whole.size())))), "none") << "a box past the end of the file";
    EXPECT_EQ(describe(read(withSize(moov, 4))), "none") << "a box smaller than its header";
    EXPECT_EQ(describe(read(withSize(tkhd - 4, 20))), "none") << "a track header too short for its matrix";
}
