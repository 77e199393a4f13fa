/*
 * Checks TBlocsFrame, a grid of fixed-size tiles with a scroll bar on its right. The first tests
 * check where tiles are placed for given frame and tile sizes. The rest use a real catalogue of 14
 * listed videos shown as TSR2FichierBloc tiles, and check how clicks, keys, the wheel and drags
 * move the first shown record (Prem), the current position (Select) and the selection list. The
 * GridTest fixture builds one column of 13 tiles, so tile i shows record Prem + i. It records
 * every position the grid announces through FonSelect, and reads selections back as the letters A
 * to N.
 */
#include "CatalogueFixture.h"
#include "uBlocsFrame.h"
#include "uSR2FichierBloc.h"
#include "uVideoFichiers.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <ostream>

// Readable failures.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One layout to check: the frame size, the tile size, whether the real tile class or none is
// given, and the rows (lig), columns (col) and tile count the frame should yield.
struct LayoutCase {
    const char* name;
    bool realClass;
    int width, height, blocWidth, blocHeight;
    int lig, col, nbBlocs;
    // Index and expected top-left corner of a few tiles.
    std::vector<std::pair<int, QPoint>> places;
};

// Prints only the case name, so a failing parameter shows as its name in the output rather than as
// raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlocsLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BlocsLayout, PlacesTilesInTheFreeSpace)
{
    const LayoutCase& c = GetParam();
    TBlocsFrame grid;
    // The numbers are those of a 96 dpi screen, where the scroll bar is 20 pixels wide.
    grid.AfterDPIChanged(grid.dpi(), 96);
    grid.resize(c.width, c.height);
    grid.show();
    // With no tile maker (nullptr) the frame builds no tiles, which is what BaseClassBuildsNothing
    // expects.
    grid.setBlocClass(c.realClass ? &makeBloc<TSR2FichierBloc> : nullptr, c.blocWidth, c.blocHeight);

    EXPECT_EQ(grid.nbBlocs(), c.nbBlocs);
    // Rows and columns are compared only when tiles fit; the empty cases still list counts
    // (LowerThanOneTile gives 1 column), but those counts are not checked.
    if (c.nbBlocs > 0) {
        EXPECT_EQ(grid.Lig(), c.lig);
        EXPECT_EQ(grid.Col(), c.col);
    }
    // No source is set, so no tile holds a record even when tiles exist.
    EXPECT_EQ(grid.nbActualBlocs(), 0);
    // The scroll bar keeps its 20 pixels at the right edge and the full height, whatever the tile
    // sizes.
    EXPECT_EQ(grid.scrollBar()->geometry(), QRect(c.width - 20, 0, 20, c.height));
    // Tiles are numbered row by row. In FiveColumns, tile 6 is row 1, column 1, at x = 14 + 100 +
    // 13 = 127 and y = 3 + 30 + 2 = 35.
    for (const auto& [index, place] : c.places) {
        ASSERT_NE(grid.bloc(index), nullptr) << index;
        EXPECT_EQ(grid.bloc(index)->geometry(), QRect(place, QSize(c.blocWidth, c.blocHeight))) << index;
        EXPECT_EQ(grid.bloc(index)->objectName(), QStringLiteral("Bloc%1").arg(index));
        EXPECT_EQ(grid.bloc(index)->Findex, index);
    }
}

// In OneColumn272 the top margin of 6 puts tile 12 at 6 + 12 × 20 = 246. NarrowerThanOneTile
// leaves 271 − 20 = 251 free pixels, one short of a tile, so no column fits. In AtMost300Tiles,
// 100 free pixels give 10 columns and 400 give 40 rows, yet only 300 tiles are built; the last,
// tile 299, sits at row 29, column 9, at (90, 290). The case names double as test names.
INSTANTIATE_TEST_SUITE_P(
    Grid, BlocsLayout,
    ::testing::Values(
        // One column: no horizontal gap or margin; 12 pixels left over vertically give a top margin of 6.
        LayoutCase{"OneColumn272", true, 272, 272, 252, 20, 13, 1, 13, {{0, {0, 6}}, {1, {0, 26}}, {12, {0, 246}}}},
        // 80 pixels over 5 columns: gaps of 13, margin 14; 10 pixels over 3 rows: gaps of 2, margin 3.
        LayoutCase{"FiveColumns", true, 600, 100, 100, 30, 3, 5, 15, {{0, {14, 3}}, {6, {127, 35}}, {14, {466, 67}}}},
        LayoutCase{"NarrowerThanOneTile", true, 271, 272, 252, 20, 0, 0, 0, {}},
        LayoutCase{"LowerThanOneTile", true, 272, 19, 252, 20, 0, 1, 0, {}},
        LayoutCase{"AtMost300Tiles", true, 120, 400, 10, 10, 40, 10, 300, {{299, {90, 290}}}},
        LayoutCase{"BaseClassBuildsNothing", false, 272, 272, 252, 20, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(SR2FichierBloc, SizeFollowsTheScreenDensity)
{
    // Tile size scales linearly from 252 × 20 at 96 dpi: 120 dpi is 1.25 times that, giving 315 ×
    // 25, and 144 dpi is 1.5 times, giving 378 × 30.
    EXPECT_EQ(TSR2FichierBloc::blocSize(96), QSize(252, 20));
    EXPECT_EQ(TSR2FichierBloc::blocSize(120), QSize(315, 25));
    EXPECT_EQ(TSR2FichierBloc::blocSize(144), QSize(378, 30));
}

// A real catalogue with listed videos, shown in a grid of one column of 13 tiles.
class GridTest : public CatalogueTest {
protected:
    // Index i in kNames is the video named with that letter, and numeros[i] is its record number.
    static constexpr const char* kNames = "ABCDEFGHIJKLMN";

    void SetUp() override
    {
        CatalogueTest::SetUp();
        for (int i = 0; i < 14; ++i)
            numeros.append(addVideo(QString(QLatin1Char(kNames[i])) + QStringLiteral(".mp4")));
        // Only listed records, sorted by name, so record i is the video lettered kNames[i].
        source.prepare(db, QStringLiteral("VideoFichiers"), QStringLiteral("Listed=1"), QStringLiteral("ListName ASC"));
        // The tile size comes from the grid's own density, so the fixture fits whatever screen the
        // test runs on.
        tile = TSR2FichierBloc::blocSize(grid.dpi());
        const int sbWidth = grid.scrollBar()->width();
        // One tile plus the scroll bar gives a single column; 13.5 tile heights fit 13 rows, with
        // half a tile left over as margin.
        grid.resize(tile.width() + sbWidth, 13 * tile.height() + tile.height() / 2);
        grid.setBlocClass(&makeBloc<TSR2FichierBloc>, tile.width(), tile.height());
        grid.FonSelect = [this](int position) { selects.append(position); };
        grid.setBlocsSource(&source);
        grid.show();
    }

    // Inserts a listed video under /media/films/ and returns its record number. A failed insert is
    // reported as a test failure, but the number is still returned.
    qint32 addVideo(const QString& name, int listed = 1)
    {
        TVideoFichier v;
        v.FListName = name;
        v.FExtension = QStringLiteral(".mp4");
        v.FFolder = QStringLiteral("/media/films/");
        v.FFilename = v.FFolder + name;
        v.Fcaption = QStringLiteral("1A2B-3C4D|films/") + name;
        v.FListed = listed;
        EXPECT_TRUE(v.insertnew());
        return v.numero;
    }

    // Only letters present in kNames are valid here.
    qint32 numeroOf(char name) const { return numeros.at(static_cast<int>(std::string(kNames).find(name))); }

    // The cast holds because the fixture's tiles are made by makeBloc<TSR2FichierBloc>.
    QString caption(int i) const { return static_cast<TSR2FichierBloc*>(grid.bloc(i))->labListName->text(); }

    QList<QString> captions() const
    {
        QList<QString> shown;
        // Counts only tiles that hold a record (nbActualBlocs), not every built tile.
        for (int i = 0; i < grid.nbActualBlocs(); ++i)
            shown.append(caption(i));
        return shown;
    }

    // The selection as file names, in the order it was made.
    QString selection() const
    {
        QString names;
        for (int i = 0; i < grid.FSelectedList.count(); ++i)
            names += QLatin1Char(kNames[numeros.indexOf(grid.FSelectedList.geti(i))]);
        return names;
    }

    // The tiles the user sees selected (yellow-less strip, bold name).
    QString shownSelected() const
    {
        QString names;
        for (int i = 0; i < grid.nbActualBlocs(); ++i) {
            auto* b = static_cast<TSR2FichierBloc*>(grid.bloc(i));
            // Also checks that each shown tile's selected state matches its bold name.
            EXPECT_EQ(b->selected(), b->labListName->font().bold()) << i;
            if (b->selected())
                names += caption(i).at(0);
        }
        return names;
    }

    // A press where the user would press: on whatever is under the point.
    void clickAt(QPoint point, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        // childAt returns the deepest child under the point, such as a label inside a tile, so the
        // click reaches the same widget a user's would. Margins and hidden tiles fall through to
        // the grid itself.
        QWidget* target = grid.childAt(point);
        if (!target)
            target = &grid;
        // The point is given in grid coordinates and converted to the target's own.
        QTest::mouseClick(target, button, mods, target->mapFrom(&grid, point));
    }

    void clickTile(int i, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        clickAt(grid.bloc(i)->geometry().center(), mods, button);
    }

    // Keys go to the scroll bar, which holds the focus after a click (see
    // ShiftCtrlAndPlainClicks).
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(grid.scrollBar(), k, mods); }

    void wheel(QWidget* target, int angle)
    {
        // angle is Qt's angle delta in eighths of a degree, 120 per usual notch; a negative value
        // turns towards the user. The event is sent synchronously, so the grid can be checked
        // right after.
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    QList<qint32> numeros;
    TTableSource source;
    TBlocsFrame grid;
    QSize tile;
    QList<int> selects;
};

TEST_F(GridTest, ScrollBarRunsToTheLastRecordAlone)
{
    EXPECT_EQ(grid.nbBlocs(), 13);
    EXPECT_EQ(grid.nbItems(), 14);
    EXPECT_EQ(grid.scrollBar()->minimum(), 0);
    // The maximum is 13, the last record's index, rather than 14 − 13 = 1, so the last position
    // shows N alone on the first tile.
    EXPECT_EQ(grid.scrollBar()->maximum(), 13);
    EXPECT_EQ(captions(), QList<QString>({"A.mp4", "B.mp4", "C.mp4", "D.mp4", "E.mp4", "F.mp4", "G.mp4", "H.mp4",
                                          "I.mp4", "J.mp4", "K.mp4", "L.mp4", "M.mp4"}));

    grid.scrollBar()->setValue(1);
    EXPECT_EQ(grid.Prem(), 1);
    EXPECT_EQ(grid.nbActualBlocs(), 13);
    EXPECT_EQ(caption(0), "B.mp4");
    EXPECT_EQ(caption(12), "N.mp4");

    grid.scrollBar()->setValue(13);
    EXPECT_EQ(grid.Prem(), 13);
    // Only one tile is filled; the other 12 are hidden rather than left blank.
    EXPECT_EQ(grid.nbActualBlocs(), 1);
    EXPECT_EQ(caption(0), "N.mp4");
    EXPECT_TRUE(grid.bloc(0)->isVisible());
    for (int i = 1; i < 13; ++i)
        EXPECT_FALSE(grid.bloc(i)->isVisible()) << i;
}

TEST_F(GridTest, ClickOutsideAnyFilledTileRaisesNothing)
{
    grid.scrollBar()->setValue(13);
    clickAt(grid.bloc(5)->geometry().center()); // where a hidden tile lies
    clickAt(QPoint(2, 1));                       // the top margin
    EXPECT_TRUE(selects.isEmpty());
    EXPECT_EQ(grid.FSelectedList.count(), 0);
    // Select() is −1 while there is no current position.
    EXPECT_EQ(grid.Select(), -1);

    clickTile(0);
    // Tile 0 now holds record 13, so the click announces the record's position, not the tile
    // index.
    EXPECT_EQ(selects, QList<int>({13}));
    EXPECT_EQ(selection(), "N");
}

TEST_F(GridTest, ShiftCtrlAndPlainClicks)
{
    struct Step {
        int tile;
        Qt::KeyboardModifiers mods;
        const char* selected;
    };
    // Ctrl-clicking C removes it and makes C the anchor, so the next Shift-click on B selects C..B
    // alone. Shift+Ctrl then adds the range C..E to what is kept.
    const Step steps[] = {
        {0, Qt::NoModifier, "A"},
        {3, Qt::ShiftModifier, "ABCD"},
        {2, Qt::ControlModifier, "ABD"},
        {1, Qt::ShiftModifier, "BC"}, // the range from the anchor C to B
        {4, Qt::ShiftModifier | Qt::ControlModifier, "BCDE"},
        {2, Qt::NoModifier, "C"}, // a plain click on a selected tile keeps that one alone
    };
    for (const Step& s : steps) {
        clickTile(s.tile, s.mods);
        EXPECT_EQ(selection(), s.selected) << "tile " << s.tile;
        // selection() follows click order while shownSelected() follows screen order, so they are
        // compared sorted.
        QString sorted = selection();
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(shownSelected(), sorted) << "tile " << s.tile;
        // Prem stays 0 here, so the tile index equals the position.
        EXPECT_EQ(grid.Select(), s.tile);
        EXPECT_EQ(selects.last(), s.tile);
    }
    EXPECT_EQ(selects.size(), 6);
    EXPECT_EQ(grid.focusWidget(), grid.scrollBar());
}

TEST_F(GridTest, OtherButtonsAnnounceThePositionWithoutSelecting)
{
    clickTile(2);
    clickTile(5, {}, Qt::RightButton);
    clickAt(QPoint(2, 1), {}, Qt::RightButton);
    // A right click on tile 5 and one in the margin each announce the unchanged position 2 again.
    EXPECT_EQ(selects, QList<int>({2, 2, 2}));
    EXPECT_EQ(selection(), "C");
}

TEST_F(GridTest, CtrlASelectsRecordsOffScreen)
{
    clickTile(1);
    bool keyingWhileAnnounced = false;
    grid.FonSelect = [&](int position) {
        selects.append(position);
        keyingWhileAnnounced = grid.fisKeying;
    };
    key(Qt::Key_A, Qt::ControlModifier);
    // B stays first, and the rest follow in record order, including N, which no tile shows.
    EXPECT_EQ(selection(), "BACDEFGHIJKLMN");
    EXPECT_EQ(grid.FSelectedList.indexof(numeroOf('N')), 13);
    // Only the 13 visible tiles show the selection.
    EXPECT_EQ(shownSelected(), "ABCDEFGHIJKLM");
    // Ctrl+A announces the unchanged position 1 once more.
    EXPECT_EQ(selects, QList<int>({1, 1}));
    // fisKeying is set during the announce and cleared once the key is handled.
    EXPECT_TRUE(keyingWhileAnnounced);
    EXPECT_FALSE(grid.fisKeying);
}

TEST_F(GridTest, SelectionSurvivesResorting)
{
    clickTile(1);
    clickTile(3, Qt::ControlModifier);
    source.prepare(db, QStringLiteral("VideoFichiers"), QStringLiteral("Listed=1"), QStringLiteral("ListName DESC"));
    grid.updateSource();
    EXPECT_EQ(caption(0), "N.mp4");
    // The selection follows record numbers: in descending order D lands on tile 10 and B on tile
    // 12, so the screen reads DB while the selection order stays BD.
    EXPECT_EQ(shownSelected(), "DB");
    EXPECT_EQ(selection(), "BD");
}

TEST_F(GridTest, EmptyingTheSelection)
{
    clickTile(1);
    clickTile(4, Qt::ShiftModifier);
    grid.viderSelection();
    EXPECT_EQ(grid.FSelectedList.count(), 0);
    EXPECT_EQ(shownSelected(), "");
}

TEST_F(GridTest, KeyboardMovesTheCurrentPosition)
{
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int select, prem;
        const char* selected;
    };
    // PageDown from B goes to N, the last record, with Prem 2. End puts N on the bottom tile, so
    // Prem is 13 − 12 = 1. With Ctrl, a move toggles the record it lands on: Ctrl+Down adds D, and
    // Ctrl+Up onto C drops it. In a single column, Left steps back like Up.
    const Step steps[] = {
        {Qt::Key_Down, {}, 1, 0, "B"},
        {Qt::Key_PageDown, {}, 13, 2, "N"}, // near the end: the last record
        {Qt::Key_Right, {}, 13, 2, "N"},    // nothing beyond it
        {Qt::Key_Home, {}, 0, 0, "A"},
        {Qt::Key_Up, {}, 0, 0, "A"},
        {Qt::Key_End, {}, 13, 1, "N"},
        {Qt::Key_PageUp, {}, 0, 0, "A"},
        {Qt::Key_Down, Qt::ShiftModifier, 1, 0, "AB"},
        {Qt::Key_Down, Qt::ShiftModifier, 2, 0, "ABC"},
        {Qt::Key_Down, Qt::ControlModifier, 3, 0, "ABCD"},
        {Qt::Key_Up, Qt::ControlModifier, 2, 0, "ABD"},
        {Qt::Key_Left, {}, 1, 0, "B"},
        {Qt::Key_X, {}, 1, 0, "B"}, // other keys do nothing
    };
    clickTile(0);
    selects.clear();
    int announced = 0;
    for (const Step& s : steps) {
        key(s.key, s.mods);
        EXPECT_EQ(grid.Select(), s.select) << s.key;
        EXPECT_EQ(grid.Prem(), s.prem) << s.key;
        EXPECT_EQ(grid.scrollBar()->value(), s.prem) << s.key;
        EXPECT_EQ(caption(0), QString(QLatin1Char(kNames[s.prem])) + ".mp4") << s.key;
        EXPECT_EQ(selection(), s.selected) << s.key;
        // Every key but X is announced, even Up at record 0, where nothing moves.
        if (s.key != Qt::Key_X)
            ++announced;
        EXPECT_EQ(selects.size(), announced) << s.key;
        EXPECT_EQ(selects.last(), s.select) << s.key;
    }
}

TEST_F(GridTest, HeldKeyIsAnnouncedOnceAtItsRelease)
{
    clickTile(0);
    selects.clear();
    QWidget* sb = grid.scrollBar();
    // A first press is followed by two auto-repeat press/release pairs. The position moves 3
    // times, and repeated releases are not announced.
    for (bool repeat : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(sb, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
        if (repeat)
            QApplication::sendEvent(sb, &release);
    }
    EXPECT_TRUE(selects.isEmpty());
    // Only the real release announces the final position 3, once.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(sb, &release);
    EXPECT_EQ(selects, QList<int>({3}));
}

TEST_F(GridTest, WheelScrollsOneRowPerNotch)
{
    struct Turn {
        QWidget* target;
        int angle;
        int prem;
    };
    // −120 scrolls one row down and −240 two more; +120 on the scroll bar goes one row up. Two
    // half notches of −60 add up to one row, and the first alone moves nothing. +2400 would be 20
    // rows up, so it stops at 0.
    const Turn turns[] = {
        {grid.bloc(3), -120, 1}, // towards the user, over a tile
        {&grid, -240, 3},
        {grid.scrollBar(), 120, 2},
        {&grid, -60, 2}, // half a notch on a fine wheel
        {&grid, -60, 3},
        {&grid, 240 * 10, 0}, // stops at the top
    };
    for (const Turn& t : turns) {
        wheel(t.target, t.angle);
        EXPECT_EQ(grid.Prem(), t.prem) << t.angle;
        EXPECT_EQ(caption(0), QString(QLatin1Char(kNames[t.prem])) + ".mp4");
    }
}

TEST_F(GridTest, DragOffersTheSelectedFilesAsUrls)
{
    EXPECT_EQ(grid.selectionMimeData(), nullptr); // no provider: nothing to drag

    const qint32 accented = addVideo(QStringLiteral("Été 2023.mp4"));
    // Re-reads the source so the new record is listed too.
    grid.updateSource();
    clickTile(1);
    clickTile(3, Qt::ControlModifier);
    // Added straight to the list: this record is on no clicked tile.
    grid.FSelectedList.add(accented);
    QList<qint32> asked;
    // The provider receives the selection in its order, fills in file names, and records each
    // number it was asked about.
    grid.FonDragFileNames = [&](const TintegerList& selection, QStringList& files) {
        for (int i = 0; i < selection.count(); ++i) {
            TVideoFichier v;
            v.numero = selection.geti(i);
            asked.append(v.numero);
            if (v.getByNum())
                files.append(v.FFilename);
        }
    };
    const std::unique_ptr<QMimeData> data = grid.selectionMimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    // One URL per file, in selection order; the accented name survives the round trip through a
    // local-file URL.
    ASSERT_EQ(data->urls().size(), 3);
    EXPECT_EQ(data->urls().at(0), QUrl(QStringLiteral("file:///media/films/B.mp4")));
    EXPECT_EQ(data->urls().at(1).toLocalFile(), QStringLiteral("/media/films/D.mp4"));
    EXPECT_EQ(data->urls().at(2).toLocalFile(), QStringLiteral("/media/films/Été 2023.mp4"));
    EXPECT_EQ(asked, QList<qint32>({numeroOf('B'), numeroOf('D'), accented}));

    grid.viderSelection();
    // With nothing selected there is no data, even though a provider is set.
    EXPECT_EQ(grid.selectionMimeData(), nullptr); // nothing selected, no file
}

TEST_F(GridTest, DragStartsTenPixelsAwayOncePerPress)
{
    int asked = 0;
    // Gives no file, so no drag loop runs.
    grid.FonDragFileNames = [&](const TintegerList&, QStringList&) { ++asked; };
    TBloc* b = grid.bloc(1);
    // Sends a move with the given buttons held, in the tile's coordinates.
    const auto moveTo = [&](QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent move(QEvent::MouseMove, local, b->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(b, &move);
    };
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 5));
    moveTo(QPoint(19, 14), Qt::LeftButton);
    // 9 pixels across and 9 down start nothing, although the straight distance is about 12.7; the
    // test expects 10 on one axis.
    EXPECT_EQ(asked, 0);
    moveTo(QPoint(10, 15), Qt::LeftButton);
    // 10 pixels down from the press starts one drag.
    EXPECT_EQ(asked, 1);
    moveTo(QPoint(40, 15), Qt::LeftButton);
    // Further moves during the same press ask for nothing more.
    EXPECT_EQ(asked, 1);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(40, 15));

    QTest::mousePress(b, Qt::RightButton, {}, QPoint(10, 5));
    moveTo(QPoint(0, 5), Qt::RightButton);
    // The right button starts a drag too, here 10 pixels to the left.
    EXPECT_EQ(asked, 2);
    QTest::mouseRelease(b, Qt::RightButton, {}, QPoint(0, 5));

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 5));
    moveTo(QPoint(40, 5), Qt::NoButton);
    // A move with no button held starts nothing, even after a press.
    EXPECT_EQ(asked, 2);
}

TEST_F(GridTest, BusyPressesAndRedrawsAreSkipped)
{
    bool mouseingWhileAnnounced = false;
    grid.FonSelect = [&](int position) {
        selects.append(position);
        mouseingWhileAnnounced = grid.fisMouseing;
    };
    clickTile(1);
    // fisMouseing is set while the click is announced and cleared after it.
    EXPECT_TRUE(mouseingWhileAnnounced);
    EXPECT_FALSE(grid.fisMouseing);

    // While the flag is set, a press is ignored: no announce, and the selection stays B.
    grid.fisMouseing = true;
    clickTile(4);
    grid.fisMouseing = false;
    EXPECT_EQ(selects, QList<int>({1}));
    EXPECT_EQ(selection(), "B");

    // The main window holds the grid while it loads the selected record.
    grid.fisAffiching = true;
    grid.afficher(5);
    grid.fisAffiching = false;
    // afficher(5) was skipped while fisAffiching was set, so the first tile still shows A.
    EXPECT_EQ(caption(0), "A.mp4");
}

TEST_F(GridTest, WithoutSourceNothingIsShown)
{
    grid.scrollBar()->setValue(4);
    // Removing the source resets Prem and the scroll value to 0 with a maximum of 1 and hides the
    // tiles. Keys and clicks then announce nothing.
    grid.setBlocsSource(nullptr);
    EXPECT_EQ(grid.nbActualBlocs(), 0);
    EXPECT_EQ(grid.Prem(), 0);
    EXPECT_EQ(grid.scrollBar()->value(), 0);
    EXPECT_EQ(grid.scrollBar()->maximum(), 1);
    EXPECT_FALSE(grid.bloc(0)->isVisible());
    key(Qt::Key_Down);
    clickAt(QPoint(2, 1));
    EXPECT_TRUE(selects.isEmpty());
}

TEST_F(GridTest, DensityChangeScalesTheTiles)
{
    const int dpi = grid.dpi();
    // 1.5 times the density, for example 96 to 144.
    const int newDpi = dpi * 3 / 2;
    // BeforeDPIChanged comes first, then AfterDPIChanged.
    grid.BeforeDPIChanged(dpi, newDpi);
    grid.AfterDPIChanged(dpi, newDpi);
    EXPECT_EQ(grid.blocWidth(), tile.width() * newDpi / dpi);
    EXPECT_EQ(grid.blocHeight(), tile.height() * newDpi / dpi);
    EXPECT_EQ(grid.scrollBar()->width(), scalePixels(20, newDpi));

    // The window grows with the density.
    grid.resize(grid.blocWidth() + scalePixels(20, newDpi), 13 * grid.blocHeight());
    EXPECT_EQ(grid.nbBlocs(), 13);
    EXPECT_EQ(grid.bloc(12)->geometry(), QRect(0, 12 * grid.blocHeight(), grid.blocWidth(), grid.blocHeight()));
    EXPECT_EQ(caption(0), "A.mp4");
}

TEST_F(GridTest, TilesAreListItemsNamedAfterTheirCaption)
{
    clickTile(2);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_TRUE(list->state().multiSelectable);

    QList<QString> visibleItems;
    QString selectedItems;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        // Hidden tiles are skipped, as are children that are not list items, such as the scroll
        // bar.
        if (item->role() != QAccessible::ListItem || item->state().invisible)
            continue;
        visibleItems.append(item->text(QAccessible::Name));
        EXPECT_TRUE(item->state().selectable);
        if (item->state().selected)
            selectedItems += item->text(QAccessible::Name);
    }
    EXPECT_EQ(visibleItems, captions());
    EXPECT_EQ(selectedItems, "C.mp4");

    // After scrolling to the end, tile 0 is named N and visible, while tile 1, now empty, is
    // invisible.
    grid.scrollBar()->setValue(13);
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(grid.bloc(0));
    EXPECT_EQ(first->text(QAccessible::Name), "N.mp4");
    EXPECT_FALSE(first->state().invisible);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(grid.bloc(1))->state().invisible);
}

} // namespace
