/*
 * Tests the GStreamer-backed graph manager and the filter code around it with GoogleTest. They
 * cover filter naming and pin lookup, state changes and seeking on a real clip, and dropping bus
 * messages from an older generation. They also cover filter records, private plugin factories, and
 * decoder links and hardware values stored in the hive. Tests that touch the hive use HiveTest,
 * which points XDG_CONFIG_HOME at a temporary folder for each test and puts the old setting back
 * afterwards, so preferences written by one test never reach another.
 */
#include "MediaClips.h"
#include "TestSupport.h"
#include "uDecoders.h"
#include "uGrapheMan.h"
#include "uHive.h"
#include "uPreferences.h"
#include "uPrivateLAV.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Lets posted events (bus messages) arrive for a while.
void pump(int ms)
{
    // The condition is never met, so only the time limit ends the wait, and queued bus messages
    // get the whole period to be delivered.
    pumpUntil([] { return false; }, ms);
}

GstElement* identity()
{
    // With a null name GStreamer gives the element a unique automatic name; the tests then name it
    // through AddFilter.
    return gst_element_factory_make("identity", nullptr);
}

// The hive and the preferences of one test live in a folder of their own.
class HiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value and whether the variable existed are kept apart, because an unset variable
        // must be unset again rather than restored as empty.
        FSaved = qgetenv("XDG_CONFIG_HOME");
        FHadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // Points the per-user configuration location at the test's own temporary folder.
        qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override
    {
        if (FHadConfig)
            qputenv("XDG_CONFIG_HOME", FSaved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    // Builds preferences in registry mode with a fixed title and a program folder inside the
    // temporary folder; the decoder-link test expects that title to appear in the hive key its
    // links are written under.
    std::unique_ptr<TOrvanePreferences> normalPrefs() const
    {
        auto prefs = std::make_unique<TOrvanePreferences>(nullptr);
        prefs->setTitre(QStringLiteral("Movarium"));
        prefs->setProgramFolder(dir.file(QStringLiteral("program")));
        prefs->setMode(spRegistre);
        return prefs;
    }

    // Lives as long as the fixture, so paths built from it stay valid through TearDown.
    TempFolder dir;

private:
    // Saved value of XDG_CONFIG_HOME; TearDown uses FHadConfig to choose between restoring it and
    // unsetting it.
    QByteArray FSaved;
    bool FHadConfig = false;
};

} // namespace

TEST(GrapheMan, AddsUnderANameAndAnswersDuplicateNames)
{
    TGrapheMan graph;
    EXPECT_STREQ(GST_OBJECT_NAME(graph.Graph()), "Filtergraph");
    GstElement* first = identity();
    GstElement* second = identity();
    // The test takes its own reference because this element is refused, added, removed and removed
    // again; it keeps the element alive after the bin lets go, and the final unref balances it.
    gst_object_ref_sink(second);
    EXPECT_EQ(graph.AddFilter(first, QStringLiteral("X")), S_OK);
    EXPECT_EQ(graph.AddFilter(second, QStringLiteral("X")), VFW_S_DUPLICATE_NAME);
    // A refused add leaves the element outside any bin, so it can be added again under a free
    // name.
    EXPECT_EQ(GST_OBJECT_PARENT(second), nullptr);
    EXPECT_EQ(graph.AddFilter(second, QStringLiteral("X_1")), S_OK);
    EXPECT_EQ(graph.RemoveFilter(second), S_OK);
    EXPECT_EQ(graph.RemoveFilter(second), E_FAIL);
    gst_object_unref(second);
}

TEST(GrapheMan, CountsPinsSinkPadsFirstAndFindsFreeOutputsByMajorType)
{
    TGrapheMan graph;
    GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
    GstElement* tee = gst_element_factory_make("identity", nullptr);
    graph.AddFilter(source, QStringLiteral("source"));
    graph.AddFilter(tee, QStringLiteral("tee"));

    // pin counts sink pads before source pads: identity has one of each, so index 0 is its sink, 1
    // its source, and 2 or -1 fall outside.
    GstPad* in = TGrapheMan::pin(tee, 0);
    GstPad* out = TGrapheMan::pin(tee, 1);
    ASSERT_TRUE(in && out);
    EXPECT_TRUE(GST_PAD_IS_SINK(in));
    EXPECT_TRUE(GST_PAD_IS_SRC(out));
    EXPECT_EQ(TGrapheMan::pin(tee, 2), nullptr);
    EXPECT_EQ(TGrapheMan::pin(tee, -1), nullptr);

    // videotestsrc offers only video, so a free pad is found for vids but none for auds.
    GstPad* video = TGrapheMan::FindPin(source, QStringLiteral("vids"));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(TGrapheMan::FindPin(source, QStringLiteral("auds")), nullptr);
    EXPECT_EQ(graph.ConnectDirect(video, in), S_OK);
    // Once linked, the pad is no longer free.
    EXPECT_EQ(TGrapheMan::FindPin(source, QStringLiteral("vids")), nullptr);
    // After DisconnectFilters the sink is unlinked, so Disconnect on it reports S_FALSE rather
    // than a failure.
    graph.DisconnectFilters();
    EXPECT_FALSE(gst_pad_is_linked(in));
    EXPECT_EQ(TGrapheMan::Disconnect(in), S_FALSE);
    // The test holds a reference to each pad returned by pin and FindPin and drops them here.
    for (GstPad* pad : {in, out, video})
        gst_object_unref(pad);
}

TEST(GrapheMan, PlaysPausesAndSeeksToAFrameOfARealClip)
{
    const QString clip = MediaClips::h264OnlyMp4();
    ASSERT_FALSE(clip.isEmpty());
    TGrapheMan graph;
    QList<TGrapheManState> states;
    // Records each reported state, so the end can check that pause, play and stop each reported
    // once and in order.
    graph.OnStateChange = [&states](TGrapheManState s) { states.append(s); };
    GstElement* player = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // With sync on, the fake sink renders buffers against the pipeline clock as a display sink
    // would.
    g_object_set(sink, "sync", TRUE, nullptr);
    // playbin takes a URI, not a path; the string is freed once g_object_set has copied it into
    // the property.
    gchar* uri = gst_filename_to_uri(clip.toUtf8().constData(), nullptr);
    g_object_set(player, "video-sink", sink, "audio-sink", gst_element_factory_make("fakesink", nullptr), "uri", uri,
                 nullptr);
    g_free(uri);
    ASSERT_EQ(graph.AddFilter(player, QStringLiteral("player")), S_OK);

    ASSERT_TRUE(graph.pause());
    EXPECT_EQ(graph.state(), gmPaused);
    qint64 duration = 0;
    ASSERT_TRUE(graph.getDuration(duration));
    // Duration is in graph units: about two seconds, within a 5% margin.
    EXPECT_NEAR(static_cast<double>(duration), 2.0 * kUnitsPerSecond, 0.05 * kUnitsPerSecond);

    // Frame 37 of a 25 fps clip: the position read after the wait is the one sought.
    const qint64 target = 37 * 400000;
    ASSERT_TRUE(graph.setPositionAbsolute(target));
    graph.CompleteSeek();
    qint64 position = -1;
    ASSERT_TRUE(graph.getCurrentPosition(position));
    EXPECT_EQ(position, target);
    GstSample* last = nullptr;
    g_object_get(sink, "last-sample", &last, nullptr);
    ASSERT_NE(last, nullptr);
    // Worked: 37 × 400000 = 14,800,000 units, and × 100 gives 1,480,000,000 ns, so the last
    // rendered buffer must start at exactly 1.48 s, one unit being 100 ns.
    EXPECT_EQ(GST_BUFFER_PTS(gst_sample_get_buffer(last)), static_cast<GstClockTime>(target) * 100);
    gst_sample_unref(last);

    ASSERT_TRUE(graph.play());
    EXPECT_EQ(graph.state(), gmPlaying);
    // Fast speed must be visible through hasVitesseRapide while playing; normal speed is set back
    // before stopping.
    graph.VitesseRapide();
    EXPECT_TRUE(graph.hasVitesseRapide());
    graph.VitesseNormale();
    ASSERT_TRUE(graph.stop());
    EXPECT_EQ(graph.state(), gmStopped);
    EXPECT_EQ(states, (QList<TGrapheManState>{gmPaused, gmPlaying, gmStopped}));
}

TEST(GrapheMan, AStateThatNeverSettlesEndsTheWait)
{
    // A sink waiting for data that never comes keeps the change to paused pending.
    TGrapheMan graph;
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    graph.AddFilter(source, QStringLiteral("source"));
    graph.AddFilter(sink, QStringLiteral("sink"));
    ASSERT_TRUE(gst_element_link(source, sink));
    EXPECT_TRUE(graph.pause());
    GstState current = GST_STATE_NULL;
    // A zero timeout queries without waiting. ASYNC shows the change is still pending even though
    // pause() returned true, so pause must end its wait rather than block or fail.
    EXPECT_EQ(gst_element_get_state(graph.Graph(), &current, nullptr, 0), GST_STATE_CHANGE_ASYNC);
    graph.stop();
}

TEST(GrapheMan, BusMessagesOfAnOlderGenerationAreDropped)
{
    TGrapheMan graph;
    int seen = 0;
    QObject::connect(&graph, &TGrapheMan::graphMessage, [&seen](const TGraphMessage& message) {
        if (message.type == GST_MESSAGE_APPLICATION)
            ++seen;
    });
    // gst_element_get_bus returns a reference, released at the end of the test.
    GstBus* bus = gst_element_get_bus(graph.Graph());
    const auto post = [bus, &graph] {
        gst_bus_post(bus, gst_message_new_application(GST_OBJECT(graph.Graph()), gst_structure_new_empty("x")));
    };
    post();
    pump(50);
    EXPECT_EQ(seen, 1);
    post();
    // The second message is still queued when the generation changes, so it is dropped on delivery
    // and the count stays at one.
    graph.nextGeneration();
    pump(50);
    EXPECT_EQ(seen, 1);
    gst_object_unref(bus);
}

TEST(FilterRecords, NamesLaterCopiesWithSuffixesAndLetsGoWhenRemoved)
{
    TGrapheMan graph;
    QList<TFilterRec*> records;
    for (int i = 0; i < 3; ++i) {
        // All three records share the name Copy; each one added gets the next free suffix in the
        // graph: Copy, Copy_1, Copy_2.
        TFilterRec* record = TFilterRec::create(QUuid(), QStringLiteral("Copy"), ftBase);
        record->setBaseFilter(identity());
        ASSERT_TRUE(record->addToGraphe(&graph));
        records.append(record);
    }
    EXPECT_EQ(QString::fromUtf8(GST_OBJECT_NAME(records[0]->iFilter)), QStringLiteral("Copy"));
    EXPECT_EQ(QString::fromUtf8(GST_OBJECT_NAME(records[1]->iFilter)), QStringLiteral("Copy_1"));
    EXPECT_EQ(QString::fromUtf8(GST_OBJECT_NAME(records[2]->iFilter)), QStringLiteral("Copy_2"));
    for (TFilterRec* record : records) {
        EXPECT_TRUE(record->removeFromGraphe());
        // Removing clears the record's graph pointer, and once all three are gone the graph lists
        // no filters.
        EXPECT_EQ(record->Fgraphe, nullptr);
    }
    EXPECT_TRUE(graph.filters().isEmpty());
}

TEST(FilterRecords, AssignCopiesAndNoneGivesANullBaseRecord)
{
    TFilterRec* from = TFilterRec::create(CLSID_LAVVideo, QStringLiteral("From"), ftCom);
    TFilterRec* to = TFilterRec::create(QUuid(), QStringLiteral("To"), ftPrivate);
    to->assign(from);
    EXPECT_EQ(to->CLSID, CLSID_LAVVideo);
    EXPECT_EQ(to->name, QStringLiteral("From"));
    EXPECT_EQ(to->Ftype, ftCom);
    // Assigning from nullptr resets the record to a null CLSID, an empty name and ftBase instead
    // of failing.
    to->assign(nullptr);
    EXPECT_TRUE(to->CLSID.isNull());
    EXPECT_TRUE(to->name.isEmpty());
    EXPECT_EQ(to->Ftype, ftBase);
}

TEST(PrivateFilters, AFileThatIsNoPluginGivesNoInstance)
{
    TempFolder dir;
    // GStreamer answers a plugin file by its name with the plugin of that name
    // it already holds: only a process that has loaded none can tell.
    initMediaGraph();
    if (GstPlugin* loaded = gst_registry_find_plugin(gst_registry_get(), "LAVSplitter")) {
        gst_object_unref(loaded);
        GTEST_SKIP() << "the private set is already loaded in this process";
    }
    // Files that are no plugins: their factories are listed, empty, and are the newest.
    for (const char* name : {"LAV/LAVSplitter.ax", "LAV/LAVAudio.ax", "LAV/LAVVideo.ax"})
        dir.write(QString::fromLatin1(name), "not a plugin");
    // The records must still exist by name, but with no real plugin behind them none yields a base
    // filter or can be added.
    registerPrivateLAV(dir.file(QStringLiteral("LAV/")));
    TGrapheMan graph;
    for (const QString& name : {LAVRecords::PrivateSplitterSource, LAVRecords::PrivateAudio, LAVRecords::PrivateVideo}) {
        TFilterRec* record = filterRecs().find(name);
        ASSERT_NE(record, nullptr) << qPrintable(name);
        EXPECT_EQ(record->getBaseFilter(), nullptr) << qPrintable(name);
        EXPECT_FALSE(record->addToGraphe(&graph)) << qPrintable(name);
    }
}

TEST(PrivateFilters, TheBuiltSetLoadsAndTheNewestFactoryWins)
{
    const QString folder = MediaClips::builtPrivateFolder() + QStringLiteral("LAV/");
    registerPrivateLAV(folder);
    TPrivateFactory* first = privateFactories().findFactory(CLSID_LAVVideo);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->FClassFactory, nullptr);
    // Listing the same CLSID again registers a newer factory, and findFactory then answers with it
    // instead of the first.
    privateFactories().lister(CLSID_LAVVideo, folder + QStringLiteral("LAVVideo.ax"));
    EXPECT_NE(privateFactories().findFactory(CLSID_LAVVideo), first);

    TGrapheMan graph;
    // Once the built set is registered, both the private records and the plain ones must add to
    // the graph and remove cleanly.
    for (const QString& name : {LAVRecords::PrivateSplitterSource, LAVRecords::PrivateAudio, LAVRecords::PrivateVideo,
                                LAVRecords::SplitterSource, LAVRecords::Audio, LAVRecords::Video}) {
        TFilterRec* record = filterRecs().find(name);
        ASSERT_NE(record, nullptr) << qPrintable(name);
        EXPECT_TRUE(record->addToGraphe(&graph)) << qPrintable(name);
        EXPECT_TRUE(record->removeFromGraphe());
    }
}

TEST_F(HiveTest, DecoderLinksSkipBaseDecodersAndMalformedEntries)
{
    TDecoderLinks links;
    const TMediaRec media[] = {
        {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()},
        {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()},
        {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()},
    };
    links.setlink(media[0], TFilterRec::create(CLSID_LAVVideo, QStringLiteral("Private one"), ftPrivate));
    links.setlink(media[1], TFilterRec::create(QUuid(), QStringLiteral("Given"), ftBase));
    links.setlink(media[2], TFilterRec::create(CLSID_LAVAudio, QStringLiteral("Registered"), ftCom));
    // Links keep the order they were set in, so the third one sits at index 2.
    EXPECT_EQ(links.indexOf(media[2]), 2);

    {
        auto prefs = normalPrefs();
        ASSERT_TRUE(prefs->openkey(QStringLiteral("VideoDecoders")));
        // Saving skips the ftBase decoder and names keys by list index, which leaves dc0 and dc2
        // with no dc1.
        EXPECT_TRUE(links.savetoprefs(*prefs));
        // The key is closed and the preferences dropped at the end of the scope before the hive is
        // read directly.
        prefs->closekey();
    }
    THive hive;
    const QString key = QStringLiteral("Software\\Tessaly\\Movarium\\VideoDecoders");
    QStringList keys;
    ASSERT_TRUE(hive.subKeyNames(key, keys));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("dc0"), QStringLiteral("dc2")}));
    QString text;
    ASSERT_TRUE(hive.queryString(key + QStringLiteral("\\dc0"), QStringLiteral("decoderguid"), text));
    EXPECT_EQ(text, QStringLiteral("{EE30215D-164F-4A92-A4EB-9D4C13390F9F}"));
    // Spoiling dc0's subtype makes that entry malformed, so loading should skip it.
    ASSERT_TRUE(hive.setString(key + QStringLiteral("\\dc0"), QStringLiteral("subtype"), QStringLiteral("{not-a-guid}")));

    TDecoderLinks loaded;
    auto prefs = normalPrefs();
    ASSERT_TRUE(prefs->openkey(QStringLiteral("VideoDecoders")));
    EXPECT_TRUE(loaded.loadfromprefs(*prefs));
    // Only the ftCom link survives: the ftBase one was never saved and the private one was spoiled
    // above.
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).media, media[2]);
    EXPECT_EQ(loaded.at(0).decoder->name, QStringLiteral("Registered"));
    EXPECT_EQ(loaded.at(0).decoder->Ftype, ftCom);
    EXPECT_EQ(loaded.at(0).decoder->CLSID, CLSID_LAVAudio);
}

TEST_F(HiveTest, HardwareValuesAreWrittenOnlyUnderAnImportedKey)
{
    // Before any import there is no key to write under, so the write is refused.
    EXPECT_FALSE(writeHWAccelValue(QStringLiteral("HWAccel"), 3));
    const QString reg = MediaClips::builtPrivateFolder() + QStringLiteral("LAV/LBV.reg");
    // Importing the built .reg file creates the Software\LBV tree that the hardware value is
    // written under.
    ASSERT_TRUE(importLBVSettings(reg));
    EXPECT_TRUE(writeHWAccelValue(QStringLiteral("HWAccel"), 3));
    THive hive;
    quint32 value = 0;
    ASSERT_TRUE(hive.queryDword(QStringLiteral("Software\\LBV\\Video\\HWAccel"), QStringLiteral("HWAccel"), value));
    EXPECT_EQ(value, 3u);
    // Clearing removes the whole Software\LBV tree, not only the value written.
    EXPECT_TRUE(clearLBVSettings());
    EXPECT_FALSE(hive.keyExists(QStringLiteral("Software\\LBV")));

    // A missing file and a file that is no registry export both fail, and neither leaves the key
    // behind.
    EXPECT_FALSE(importLBVSettings(dir.file(QStringLiteral("missing.reg"))));
    EXPECT_FALSE(importLBVSettings(dir.write(QStringLiteral("bad.reg"), "this is not a registry file")));
    EXPECT_FALSE(hive.keyExists(QStringLiteral("Software\\LBV")));
}
