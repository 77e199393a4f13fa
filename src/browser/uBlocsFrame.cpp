/*
 * Shows the rows of a source as a grid of equal tiles with a vertical scroll bar whose value
 * counts rows of tiles. layoutBlocs rebuilds the tiles and the scroll range after a change of
 * size, tile class or density, and afficher refills the existing tiles from the source starting at
 * list position Fprem. The selection is kept as record numbers and redrawn by afficherSelection.
 * Presses reach the grid through callbacks set on each tile, keys and wheel turns through a filter
 * on the scroll bar, which holds the focus. Position moves go through bringIntoView, and
 * raiseSelect reports the current position to FonSelect.
 */
#include "uBlocsFrame.h"

#include "uBlocsAccessible.h"
#include "uDensityWatch.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

// A hash set lets afficherSelection and addRange test membership once per tile or row without
// scanning the list each time.
QSet<qint32> asSet(const TintegerList& list)
{
    QSet<qint32> set;
    set.reserve(list.count());
    for (int i = 0; i < list.count(); ++i)
        set.insert(list.geti(i));
    return set;
}

// The keys keyDown turns into moves of the current position; any other key but Ctrl+A does nothing
// there.
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

} // namespace

// The tile size starts as the widget's own size; no tile exists until setBlocClass gives a class.
TBlocsFrame::TBlocsFrame(QWidget* parent)
    : QWidget(parent),
      Bloc_Width(width()),
      Bloc_Height(height()),
      FDpi(logicalDpiY()),
      sb(new QScrollBar(Qt::Vertical, this)),
      // A move to a screen of another density, or a change of the density itself,
      // scales the tiles as a change of the system's setting would.
      FDensity(new TDensityWatch(this, [this] { screenDpiChanged(); }))
{
    installBlocsAccessibility();
    setAccessibleName(QStringLiteral("Videos"));
    sb->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the grid lands on the scroll bar, whose key and wheel events this widget
    // filters.
    setFocusProxy(sb);
    sb->installEventFilter(this);
    sb->setRange(0, 1);
    connect(sb, &QScrollBar::valueChanged, this, &TBlocsFrame::scrollChanged);
    sb->setGeometry(width() - scrollBarWidth(), 0, scrollBarWidth(), height());
}

TBlocsFrame::~TBlocsFrame()
{
    // The scroll bar and the tiles outlive this part of the grid: nothing of theirs may reach it.
    sb->removeEventFilter(this);
    disconnect(sb, nullptr, this, nullptr);
}

void TBlocsFrame::setBlocClass(TBlocClass bc, int blocwidth, int blocheight)
{
    if (bc == Bloc_Class && blocwidth == Bloc_Width && blocheight == Bloc_Height)
        return;
    Bloc_Class = bc;
    Bloc_Width = blocwidth;
    Bloc_Height = blocheight;
    layoutBlocs();
}

void TBlocsFrame::layoutBlocs()
{
    // Without a tile class there is nothing to build; a layout that starts while one runs is
    // skipped, and the rollback clears the flag on every exit.
    if (!Bloc_Class || fIsResizing)
        return;
    QScopedValueRollback resizing(fIsResizing, true);
    setUpdatesEnabled(false);

    // Tiles go later: this may run from a handler of one of them.
    for (TBloc* b : blocs) {
        b->hide();
        b->deleteLater();
    }
    blocs.clear();
    FnbBlocs = 0;
    FnbActualBlocs = 0;

    const int sbWidth = scrollBarWidth();
    const int w = width();
    const int h = height();
    // Worked example: a widget of 500×400 with a 20-pixel bar and 100×120 tiles gives lig = 3, col
    // = 4 and 12 tiles, capped at maxBlocs.
    lig = Bloc_Height > 0 ? h / Bloc_Height : 0;
    col = Bloc_Width > 0 ? std::max(0, (w - sbWidth) / Bloc_Width) : 0;
    FnbBlocs = std::min(lig * col, maxBlocs);

    if (FnbBlocs > 0) {
        // Back to the top: the valueChanged this emits sets Fprem to 0, but scrollChanged leaves
        // the redraw to the end of this layout.
        sb->setValue(0);
        // Spare width is split into col+1 gaps and centred: with the numbers above fw = 80, hg =
        // 16, leftMargin = 16; vertically fh = 40, vg = 10, topMargin = 10.
        const int fw = w - sbWidth - col * Bloc_Width;
        const int hg = fw / (col + 1);
        const int leftMargin = (fw - (col - 1) * hg) / 2;
        const int fh = h - lig * Bloc_Height;
        const int vg = fh / (lig + 1);
        const int topMargin = (fh - (lig - 1) * vg) / 2;
        blocs.reserve(static_cast<size_t>(FnbBlocs));
        for (int i = 0; i < FnbBlocs; ++i) {
            TBloc* b = Bloc_Class(this);
            b->setObjectName(QStringLiteral("Bloc%1").arg(i));
            b->setGeometry((i % col) * (Bloc_Width + hg) + leftMargin, (i / col) * (Bloc_Height + vg) + topMargin,
                           Bloc_Width, Bloc_Height);
            b->Findex = i;
            b->FonMouseDown = [this](TBloc* sender, QMouseEvent* event) { mouseDown(sender, event); };
            b->FonMouseMove = [this](TBloc*, QMouseEvent* event) { mouseMove(event); };
            b->FonWheel = [this](QWheelEvent* event) { wheelTurned(event); };
            b->show();
            blocs.push_back(b);
        }
    }

    sb->setGeometry(w - sbWidth, 0, sbWidth, h);
    sb->raise();
    sb->setSingleStep(1);
    sb->setPageStep(std::max(lig, 1));
    // The top scroll value is the row of the last item: 25 items in 4 columns give 24/4 = 6, so
    // values run 0 to 6.
    int maximum = 1;
    if (FBlocsSource) {
        nbSourceItems = FBlocsSource->count();
        if (nbSourceItems >= 1 && col > 0)
            maximum = (nbSourceItems - 1) / col;
    }
    sb->setRange(0, maximum);
    setUpdatesEnabled(true);
    // The tiles are filled only after drawing is enabled again.
    afficher(Fprem);
}

void TBlocsFrame::setBlocsSource(TBlocsSource* source)
{
    FBlocsSource = source;
    if (source) {
        nbSourceItems = source->count();
        // Setting the range can clamp the value when the list shrank, moving Fprem through
        // scrollChanged before the redraw below.
        sb->setRange(0, nbSourceItems >= 1 && col >= 1 ? (nbSourceItems - 1) / col : 0);
    } else {
        nbSourceItems = 0;
        sb->setRange(0, 1);
        sb->setValue(0);
        Fprem = 0;
    }
    afficher(Fprem);
}

void TBlocsFrame::afficher(int prem)
{
    // A fill started from a handler of a tile being filled is skipped.
    if (fisAffiching)
        return;
    const QScopedValueRollback filling(fisAffiching, true);

    FnbActualBlocs = 0;
    Fprem = prem;
    if (FBlocsSource && FnbBlocs > 0) {
        // The source is opened at prem for at most one page; each row it yields fills the next
        // tile, and the source is closed after the loop.
        for (bool row = FBlocsSource->first(prem, FnbBlocs); row && FnbActualBlocs < FnbBlocs;
             row = FBlocsSource->next()) {
            TBloc* b = blocs[static_cast<size_t>(FnbActualBlocs)];
            b->getFrom(*FBlocsSource);
            b->setVisible(true);
            ++FnbActualBlocs;
        }
        FBlocsSource->close();
    }
    // Tiles past the last row stay hidden, so nbActualBlocs tells how many show a row.
    for (int i = FnbActualBlocs; i < FnbBlocs; ++i)
        blocs[static_cast<size_t>(i)]->hide();
    afficherSelection();
}

void TBlocsFrame::afficherSelection()
{
    // Tiles are compared by record number, so a selected record stays marked wherever scrolling
    // puts it.
    const QSet<qint32> selected = asSet(FSelectedList);
    for (TBloc* b : blocs)
        b->setSelected(selected.contains(b->numero()));
}

void TBlocsFrame::viderSelection()
{
    FSelectedList.clear();
    afficherSelection();
}

void TBlocsFrame::selectPosition(int position)
{
    if (!FBlocsSource || position < 0 || position >= nbSourceItems)
        return;
    Fselect = position;
    // Without a laid-out grid there is no view to scroll.
    if (col > 0 && FnbBlocs > 0) {
        // bringIntoView has already moved Fprem, so the valueChanged of setValue usually finds
        // nothing to do and the redraw is made here.
        const int oldPrem = Fprem;
        bringIntoView();
        sb->setValue(Fprem / col);
        if (Fprem != oldPrem)
            afficher(Fprem);
    }
    int g0 = position;
    int g1 = position;
    // getbornes widens the position to the bounds of its group, which is then selected whole.
    FBlocsSource->getbornes(position, FGroupSelection, g0, g1);
    selectGroup(g0, g1, false, false);
    raiseSelect();
}

void TBlocsFrame::BeforeDPIChanged(int OldDPI, int NewDPI)
{
    // A zero old density would divide by zero. From 96 to 144, a 100-pixel tile becomes 150.
    if (OldDPI <= 0)
        return;
    Bloc_Width = Bloc_Width * NewDPI / OldDPI;
    Bloc_Height = Bloc_Height * NewDPI / OldDPI;
}

void TBlocsFrame::AfterDPIChanged(int, int NewDPI)
{
    FDpi = NewDPI;
    layoutBlocs();
}

void TBlocsFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Bloc_Class)
        layoutBlocs();
    else
        sb->setGeometry(width() - scrollBarWidth(), 0, scrollBarWidth(), height());
}

void TBlocsFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FDensity->watch();
}

void TBlocsFrame::screenDpiChanged()
{
    // An unchanged or zero density leaves the tiles as they are.
    const int newDpi = logicalDpiY();
    if (newDpi == FDpi || newDpi <= 0)
        return;
    const int oldDpi = FDpi;
    BeforeDPIChanged(oldDpi, newDpi);
    AfterDPIChanged(oldDpi, newDpi);
}

void TBlocsFrame::scrollChanged(int position)
{
    // Scroll value 3 with 4 columns shows the list from item 12; while the layout runs, the redraw
    // is left to it.
    const int p = position * col;
    if (p == Fprem)
        return;
    Fprem = p;
    if (!fIsResizing)
        afficher(p);
}

void TBlocsFrame::raiseSelect()
{
    if (FonSelect)
        FonSelect(Fselect);
}

// ---------------------------------------------------------------------------
// Mouse

void TBlocsFrame::mousePressEvent(QMouseEvent* event)
{
    mouseDown(nullptr, event);
    event->accept();
}

void TBlocsFrame::mouseMoveEvent(QMouseEvent* event)
{
    mouseMove(event);
    event->accept();
}

void TBlocsFrame::mouseDown(TBloc* sender, QMouseEvent* event)
{
    if (fisMouseing)
        return;
    const QScopedValueRollback pressing(fisMouseing, true);

    // Any button arms a drag; a right press does not touch the selection but still announces the
    // position and takes the focus.
    DragPoint = event->globalPosition().toPoint();
    FDragArmed = true;
    if (event->button() == Qt::LeftButton) {
        // The background, its margins and the place of hidden tiles hold no row.
        if (!sender || sender->Findex >= FnbActualBlocs || !FBlocsSource)
            return;
        const int pos = Fprem + sender->Findex;
        int g0 = pos;
        int g1 = pos;
        FBlocsSource->getbornes(pos, FGroupSelection, g0, g1);
        Fselect = pos;
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool shift = mods.testFlag(Qt::ShiftModifier);
        const bool ctrl = mods.testFlag(Qt::ControlModifier);
        // A plain click on an already selected tile keeps that record alone selected, and makes
        // its group the anchor for a later Shift+click.
        if (!shift && !ctrl && sender->selected()) {
            FSelectedList.clear();
            FSelectedList.add(sender->numero());
            start0 = g0;
            start1 = g1;
            afficherSelection();
        } else {
            selectGroup(g0, g1, shift, ctrl);
        }
    }
    raiseSelect();
    sb->setFocus(Qt::MouseFocusReason);
}

void TBlocsFrame::mouseMove(QMouseEvent* event)
{
    // Only a move of 10 pixels or more on either axis starts a drag: (6, 9) is ignored, (12, 0)
    // starts it.
    if (!FDragArmed || !(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        return;
    const QPoint d = event->globalPosition().toPoint() - DragPoint;
    if (std::abs(d.x()) < 10 && std::abs(d.y()) < 10)
        return;
    // One drag per press: asking the provider costs a query for each selected row.
    FDragArmed = false;
    // selectionMimeData fills FDropFileSource.Files; the drag runs only when it returns data.
    if (std::unique_ptr<QMimeData> data = selectionMimeData())
        FDropFileSource.execute(this);
    sb->setFocus(Qt::OtherFocusReason);
}

std::unique_ptr<QMimeData> TBlocsFrame::selectionMimeData()
{
    // Cleared each time, so a drag never carries the paths of an earlier selection.
    FDropFileSource.Files.clear();
    FDropFileSource.Effect = Qt::CopyAction;
    if (!FonDragFileNames)
        return nullptr;
    FonDragFileNames(FSelectedList, FDropFileSource.Files);
    return FDropFileSource.mimeData();
}

void TBlocsFrame::wheelEvent(QWheelEvent* event)
{
    wheelTurned(event);
}

void TBlocsFrame::wheelTurned(QWheelEvent* event)
{
    // Deltas add up to whole notches of DefaultDeltasPerStep: two turns of +60 make one row up, a
    // turn of −240 two rows down.
    const int delta = event->angleDelta().y();
    // A turn the other way starts a new notch.
    if ((delta > 0 && FWheelDelta < 0) || (delta < 0 && FWheelDelta > 0))
        FWheelDelta = 0;
    FWheelDelta += delta;
    while (FWheelDelta <= -QWheelEvent::DefaultDeltasPerStep) {
        FWheelDelta += QWheelEvent::DefaultDeltasPerStep;
        sb->setValue(sb->value() + 1);
    }
    while (FWheelDelta >= QWheelEvent::DefaultDeltasPerStep) {
        FWheelDelta -= QWheelEvent::DefaultDeltasPerStep;
        sb->setValue(sb->value() - 1);
    }
    event->accept();
}

// ---------------------------------------------------------------------------
// Selection

void TBlocsFrame::selectGroup(int g0, int g1, bool shift, bool ctrl)
{
    // Plain replaces the selection and Ctrl toggles, both making the group the new anchor; Shift
    // selects from the anchor to the group, adding to the selection with Ctrl and replacing it
    // without.
    if (!shift) {
        start0 = g0;
        start1 = g1;
        if (ctrl) {
            toggleOnScreen(g0, g1);
        } else {
            FSelectedList.clear();
            addRange(g0, g1);
        }
    } else {
        if (!ctrl)
            FSelectedList.clear();
        addRange(std::min(g0, start0), std::max(start1, g1));
    }
    afficherSelection();
}

void TBlocsFrame::addRange(int a, int b)
{
    // An empty range adds nothing; the set keeps a record from being added twice.
    if (!FBlocsSource || b < a)
        return;
    QSet<qint32> present = asSet(FSelectedList);
    for (bool row = FBlocsSource->first(a, b - a + 1); row; row = FBlocsSource->next()) {
        const int n = FBlocsSource->getnumero();
        if (!present.contains(n)) {
            FSelectedList.add(n);
            present.insert(n);
        }
    }
    FBlocsSource->close();
}

void TBlocsFrame::toggleOnScreen(int g0, int g1)
{
    // Record numbers are read from the tiles, so only the part of the group on screen is toggled.
    for (int p = std::max(g0, Fprem); p <= g1 && p < Fprem + FnbActualBlocs; ++p) {
        const int n = blocs[static_cast<size_t>(p - Fprem)]->numero();
        const int i = FSelectedList.indexof(n);
        if (i >= 0)
            FSelectedList.remove(i);
        else
            FSelectedList.add(n);
    }
}

// ---------------------------------------------------------------------------
// Keyboard, on the scroll bar that holds the focus

bool TBlocsFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != sb)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Shift+Tab still move the focus out of the grid.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        // The press is consumed, so the scroll bar's own key stepping never runs alongside the
        // selection moves.
        keyDown(key);
        return true;
    }
    case QEvent::KeyRelease:
        keyUp(static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::Wheel:
        wheelTurned(static_cast<QWheelEvent*>(event));
        // Consumed, so the bar does not also scroll by its own wheel handling.
        return true;
    default:
        return false;
    }
}

void TBlocsFrame::keyDown(QKeyEvent* event)
{
    if (fisKeying || nbSourceItems <= 0 || !FBlocsSource || FnbBlocs <= 0 || col <= 0)
        return;
    const QScopedValueRollback keying(fisKeying, true);

    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const bool ctrl = mods.testFlag(Qt::ControlModifier);

    // Ctrl+A adds every row to the selection and announces it at once, since no release is waited
    // for.
    if (key == Qt::Key_A && ctrl) {
        start0 = 0;
        start1 = nbSourceItems - 1;
        addRange(0, nbSourceItems - 1);
        afficherSelection();
        raiseSelect();
        return;
    }
    if (!isNavigationKey(key))
        return;

    // keyUp announces the new position only when this was set by a move.
    FKeyPress = true;
    const int last = nbSourceItems - 1;
    int g0 = Fselect;
    int g1 = Fselect;
    switch (key) {
    case Qt::Key_PageUp:
        Fselect -= FnbBlocs;
        break;
    case Qt::Key_PageDown:
        Fselect += FnbBlocs;
        break;
    case Qt::Key_End:
        Fselect = last;
        break;
    case Qt::Key_Home:
        Fselect = 0;
        break;
    // Left and Right step over the whole group of the current row.
    case Qt::Key_Left:
        FBlocsSource->getbornes(Fselect, FGroupSelection, g0, g1);
        Fselect = std::max(0, g0 - 1);
        break;
    case Qt::Key_Right:
        FBlocsSource->getbornes(Fselect, FGroupSelection, g0, g1);
        Fselect = std::min(last, g1 + 1);
        break;
    case Qt::Key_Up:
        Fselect -= col;
        break;
    case Qt::Key_Down:
        Fselect += col;
        break;
    }

    const int oldPrem = Fprem;
    bringIntoView();
    sb->setValue(Fprem / col);
    if (Fprem != oldPrem)
        afficher(Fprem);

    FBlocsSource->getbornes(Fselect, FGroupSelection, g0, g1);
    selectGroup(g0, g1, shift, ctrl);
}

// Scrolls by whole rows to reach Fselect, holds Fprem within the list, then moves Fselect back by
// whole rows so it keeps its column. With 25 items, 4 columns, 12 tiles, Fprem 12 and Down from
// 22: Fselect 26 moves Fprem to 16, then comes back to 22.
void TBlocsFrame::bringIntoView()
{
    while (Fselect < Fprem)
        Fprem -= col;
    while (Fselect >= Fprem + FnbBlocs)
        Fprem += col;
    while (Fprem < 0)
        Fprem += col;
    while (Fprem >= nbSourceItems)
        Fprem -= col;
    while (Fselect < 0)
        Fselect += col;
    while (Fselect >= nbSourceItems)
        Fselect -= col;
    while (Fselect < Fprem)
        Fprem -= col;
    while (Fselect >= Fprem + FnbBlocs)
        Fprem += col;
}

void TBlocsFrame::keyUp(QKeyEvent* event)
{
    // Held keys repeat their press only; the selection is announced once, at the release.
    if (event->isAutoRepeat() || !FKeyPress)
        return;
    FKeyPress = false;
    raiseSelect();
}
