/*
 * Draws a media graph's video into a host widget that has no video window of its own, or into a
 * full-screen plate on the host's monitor, and exposes its options as scriptable actions. A
 * renderer element is added to the chosen graph, and its sampleWaiting signal reaches takeFrame on
 * the user-interface thread, which moves the sample into a TVideoPicture and asks for a repaint.
 * Painting goes through this object's event filter on the host (the embedded window or the
 * external preview window) and on the full-screen shape: these fill the border bands and let the
 * picture paint itself. Placement computes the picture rectangle less a border, hands it to the
 * picture as its destination and reapplies the flips, while text overlays are drawn into a layer
 * the size of the upright picture with a colour key turned transparent.
 */
#include "uWindowLessMan.h"

#include "uGrapheMan.h"
#include "uTextGauges.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

const QString kRendererName = QStringLiteral("QX VideoWindow");
const QString kNotice = QStringLiteral("Alt+Entrée pour quitter le mode Plein Ecran");

// TRect stores right and bottom edges: {10,20,110,70} becomes a 100×50 rectangle at (10,20).
QRect rectOf(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// The picture rectangle of a box less the border on every side; a box narrower
// or shorter than twice the border gives an empty picture, never a negative one.
TRect shrink(const QSize& box, qint32 b)
{
    // Example: a 100×50 box with a border of 30 gives a width of 40 and a height clamped to 0,
    // that is {30,30,70,30}.
    return TRect{b, b, b + std::max(0, box.width() - 2 * b), b + std::max(0, box.height() - 2 * b)};
}

qint32 roundEven(double v)
{
    // std::nearbyint follows the current rounding mode; in the default mode, halves go to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return static_cast<qint32>(std::nearbyint(v));
}

QColor opaque(TColor c)
{
    // Only the low 24 bits are kept, so anything in the top byte of a TColor is ignored.
    return colorFromBGR(static_cast<quint32>(c) & 0xFFFFFF);
}

} // namespace

QFont fontOf(const TFontValue& value)
{
    QFont font(value.Name);
    // A font value without a positive density counts as 96 ppi. Points become pixels at ppi/72, so
    // 12 points at 144 ppi give 24 pixels, and the size never drops below 1.
    const int ppi = value.PixelsPerInch > 0 ? value.PixelsPerInch : 96;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(value.Size * ppi / 72.0))));
    font.setBold(value.Bold);
    font.setItalic(value.Italic);
    font.setUnderline(value.Underline);
    font.setStrikeOut(value.StrikeOut);
    return font;
}

// ---------------------------------------------------------------------------

TWindowLessMan::TWindowLessMan(QObject* owner) : TQXActionComponent(owner)
{
    // The deferred constructor below stops after construct and leaves createControls and
    // initialize to its caller.
    construct();
    createControls();
    initialize();
}

TWindowLessMan::TWindowLessMan(QObject* owner, TDeferInitialize) : TQXActionComponent(owner)
{
    construct();
}

void TWindowLessMan::construct()
{
    initMediaGraph();
    // The search order is the screen under the control's centre, then the control's own screen,
    // then the primary screen. With no screen at all, a default TMonitorInfo comes back. The
    // number is the screen's index in the application's screen list.
    NearestMonitor = [](const QWidget* control) {
        TMonitorInfo monitor;
        QScreen* screen = nullptr;
        if (control)
            screen = QGuiApplication::screenAt(control->mapToGlobal(control->rect().center()));
        if (!screen && control)
            screen = control->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            monitor.number = static_cast<int>(QGuiApplication::screens().indexOf(screen));
            monitor.bounds = screen->geometry();
        }
        return monitor;
    };
    FRenderer = std::make_unique<TQXVideoRenderer>();
    // The renderer emits this signal from the streaming thread; because the connection is queued,
    // takeFrame runs on this object's thread.
    connect(FRenderer.get(), &TQXVideoRenderer::sampleWaiting, this, &TWindowLessMan::takeFrame, Qt::QueuedConnection);
    // The connection is queued because setFilterGraph emits this signal while holding FGraphLock,
    // and forgetPicture takes the same lock again through FilterGraph.
    connect(this, &TWindowLessMan::filterGraphChanged, this, &TWindowLessMan::forgetPicture, Qt::QueuedConnection);
    // Because this connection is queued, leaving full screen places the picture a second time from
    // the event loop, after the placement setFullscreen does directly.
    connect(this, &TWindowLessMan::displayChanged, this, &TWindowLessMan::dimensionner, Qt::QueuedConnection);
    // The picture holds a reference to the renderer, so it is created after the renderer and
    // destroyed before it.
    FPicture = std::make_unique<TVideoPicture>(*FRenderer);

    // The full-screen plate is a frameless top-level window filled with the back colour. FShape,
    // the border plus the picture, sits inside it.
    Fplaque = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    Fplaque->setAccessibleName(QStringLiteral("Full screen video"));
    Fplaque->setAutoFillBackground(true);
    FShape = new QWidget(Fplaque.get());
    FShape->setAccessibleName(QStringLiteral("Video"));
    FShape->setAutoFillBackground(true);
    // FShape and the notice have no paint code of their own: the event filter paints the shape and
    // hides the notice when it is clicked.
    FShape->installEventFilter(this);
    FPanelQuit = new QLabel(kNotice, Fplaque.get());
    FPanelQuit->setAccessibleName(kNotice);
    FPanelQuit->setFont(QFont(QStringLiteral("Arial"), 12));
    FPanelQuit->setMargin(8);
    FPanelQuit->setAutoFillBackground(true);
    {
        QPalette p = FPanelQuit->palette();
        p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::WindowText, Qt::black);
        FPanelQuit->setPalette(p);
    }
    FPanelQuit->adjustSize();
    FPanelQuit->move(16, 16);
    FPanelQuit->hide();
    FPanelQuit->installEventFilter(this);
    // Applies the starting colours; at this point setBorderColor finds no host and only stores its
    // colour.
    setBackColor(FBackColor);
    setBorderColor(FBorderColor);

    FTimer = new QTimer(this);
    // The notice stays up in full screen for this many milliseconds; the TimerInterval action
    // changes the value.
    FTimer->setInterval(3000);
    connect(FTimer, &QTimer::timeout, this, [this] { noticeElapsed(); });

    FPreview = std::make_unique<QWidget>(nullptr, Qt::Window);
    FPreview->setAccessibleName(QStringLiteral("External video window"));
    FPreview->setWindowTitle(QStringLiteral("Movarium"));
    FPreview->setGeometry(FPreviewRect);
    FPreview->installEventFilter(this);

    lignes[0] = Tligne{QStringLiteral("Ecrivez une incrustation"), 0, 0, true, false, taLeftJustify};
    FInsertFont.Name = QStringLiteral("Arial");
    FInsertFont.Size = 20; // 27 pixels at 96 dpi
    FInsertFont.Color = 0x800000;
}

TWindowLessMan::~TWindowLessMan()
{
    // Before the picture and then the renderer are destroyed, the renderer leaves the graph and
    // the host gets back its opaque-paint attribute and loses the event filter.
    setFilterGraph(nullptr);
    makeCurrentHost(nullptr);
    FPicture.reset();
    FRenderer.reset();
}

// ---------------------------------------------------------------------------

void TWindowLessMan::createActions()
{
    caFullscreen = new TCheckAction(QStringLiteral("caFullscreen"), this);
    caFlipVertical = new TCheckAction(QStringLiteral("caFlipVertical"), this);
    caFlipHorizontal = new TCheckAction(QStringLiteral("caFlipHorizontal"), this);
    caPreviewForm = new TCheckAction(QStringLiteral("caPreviewForm"), this);
    caKeepAspectRatio = new TCheckAction(QStringLiteral("caKeepAspectRatio"), this);
    iaFullBorderWidth = new TIntegerAction(QStringLiteral("iaFullBorderWidth"), this);
    iaWinBorderWidth = new TIntegerAction(QStringLiteral("iaWinBorderWidth"), this);
    iaBorderColor = new TColorAction(QStringLiteral("iaBorderColor"), this);
    iaBackColor = new TColorAction(QStringLiteral("iaBackColor"), this);
    raPreviewSave = new TRectAction(QStringLiteral("raPreviewSave"), this);
    iaTimerInterval = new TIntegerAction(QStringLiteral("iaTimerInterval"), this);
    caInsertTextOn = new TCheckAction(QStringLiteral("caInsertTextOn"), this);
    iaInsertBorderWidth = new TIntegerAction(QStringLiteral("iaInsertBorderWidth"), this);
    iaInsertBorderColor = new TColorAction(QStringLiteral("iaInsertBorderColor"), this);
    faInsertFont = new TFontAction(QStringLiteral("faInsertFont"), this);
    iaInsertTransparentColor = new TColorAction(QStringLiteral("iaInsertTransparentColor"), this);
    caInsertAntiAliasing = new TCheckAction(QStringLiteral("caInsertAntiAliasing"), this);
    daInsertTransparency = new TDoubleAction(QStringLiteral("daInsertTransparency"), this);
    paInsertPosition = new TPointAction(QStringLiteral("paInsertPosition"), this);
    iaInsertAlignLines = new TIntegerAction(QStringLiteral("iaInsertAlignLines"), this);
}

void TWindowLessMan::initActions()
{
    // Each check action takes all its settings from one row: script name, shortcut, default,
    // whether a loaded value is applied, the captions and hints for both states, and image
    // indices.
    const struct {
        TCheckAction* action;
        const char* scriptName;
        QKeyCombination key;
        bool defaultValue;
        bool applyWhenLoad;
        const char* trueCaption;
        const char* falseCaption;
        const char* trueHint;
        const char* falseHint;
        int trueImage;
        int falseImage;
    } checks[] = {
        {caFullscreen, "FullScreen", QKeyCombination(Qt::AltModifier, Qt::Key_Return), false, false,
         "Leave full screen", "Fullscreen", "Click to leave the full screen mode",
         "Click to display the video in full screen\nTo leave full screen, type again ALT+Enter", -1, -1},
        {caFlipVertical, "FlipVertical", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V), false,
         false, "Vertical Flip", "Vertical Flip", "Click to deactivate the Vertical Flip",
         "Click to activate Vertical Flip", 14, 15},
        {caFlipHorizontal, "FlipHorizontal", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_H), false,
         false, "Flip Horizontal", "Flip Horizontal", "Click to deactivate Horizontal Flip",
         "Click to activate Horizontal Flip", 13, 12},
        {caPreviewForm, "Previewform", QKeyCombination(Qt::AltModifier, Qt::Key_Backspace), false, true,
         "Close the external Window", "Open the external window",
         "Click to close the external window and play the video in an embedded window",
         "Click to play the video in an external window", -1, -1},
        {caKeepAspectRatio, "KeepAspectRatio", QKeyCombination(Qt::AltModifier, Qt::Key_R), true, false,
         "Adjust Ratio Aspect", "Keep Ratio Aspect", "Click to keep the ratio aspect", "Click to adjust the ratio aspect",
         -1, -1},
        {caInsertTextOn, "InsertTextOn", QKeyCombination(Qt::ControlModifier, Qt::Key_I), true, true, "Disable Inlay",
         "Enable inlay", "Click to deactivate inlaying", "Click to activate inlaying", 18, 17},
        {caInsertAntiAliasing, "InsertAntiAliasing", QKeyCombination(Qt::ControlModifier, Qt::Key_N), true, true,
         "Deactivate antialiasing", "Activate antialiasing", "Click to deactivate antialiasing",
         "Click to activate antialiasing", -1, -1},
    };
    for (const auto& c : checks) {
        c.action->setScriptName(QString::fromUtf8(c.scriptName));
        c.action->setShortCut(QKeySequence(c.key));
        c.action->ApplyWhenLoad = c.applyWhenLoad;
        c.action->setTrueCaption(QString::fromUtf8(c.trueCaption));
        c.action->setFalseCaption(QString::fromUtf8(c.falseCaption));
        c.action->setTrueHint(QString::fromUtf8(c.trueHint));
        c.action->setFalseHint(QString::fromUtf8(c.falseHint));
        c.action->setTrueImageIndex(c.trueImage);
        c.action->setFalseImageIndex(c.falseImage);
        c.action->setDefaultValue(c.defaultValue);
    }

    const struct {
        TIntegerAction* action;
        const char* scriptName;
        qint32 defaultValue;
        bool applyWhenLoad;
    } integers[] = {
        {iaFullBorderWidth, "FullBorderWidth", 0, false},
        {iaWinBorderWidth, "WinBorderWidth", 0, false},
        {iaTimerInterval, "TimerInterval", 3000, false},
        {iaInsertBorderWidth, "InsertBorderWidth", 2, true},
        {iaInsertAlignLines, "AlignLines", 0, true},
    };
    for (const auto& i : integers) {
        i.action->setScriptName(QString::fromUtf8(i.scriptName));
        // The default and the current value start equal, so an action that is never loaded holds
        // its default.
        i.action->DefaultValue = i.action->Value = i.defaultValue;
        i.action->ApplyWhenLoad = i.applyWhenLoad;
    }

    const struct {
        TColorAction* action;
        const char* scriptName;
        TColor defaultValue;
        bool applyWhenLoad;
    } colors[] = {
        {iaBorderColor, "BorderColor", 0x0000FF, false},
        {iaBackColor, "BackColor", 0xC0C0C0, true},
        {iaInsertBorderColor, "InsertBorderColor", 0x000000, true},
        {iaInsertTransparentColor, "InsertTransparentColor", 0xFFFFFF, false},
    };
    for (const auto& c : colors) {
        c.action->setScriptName(QString::fromUtf8(c.scriptName));
        c.action->DefaultValue = c.action->Value = c.defaultValue;
        c.action->ApplyWhenLoad = c.applyWhenLoad;
    }

    raPreviewSave->setScriptName(QStringLiteral("PreviewSave"));
    raPreviewSave->DefaultValue = raPreviewSave->Value = TRect{0, 0, 640, 480};
    raPreviewSave->ApplyWhenLoad = true;

    TFontValue font;
    font.Name = QStringLiteral("Arial");
    font.Size = 25; // 33 pixels at 96 dpi
    font.Color = 0x00FFFF;
    font.Bold = true;
    faInsertFont->setScriptName(QStringLiteral("InsertFont"));
    faInsertFont->DefaultValue = faInsertFont->Value = font;
    faInsertFont->ApplyWhenLoad = true;

    daInsertTransparency->setScriptName(QStringLiteral("InsertTransparency"));
    daInsertTransparency->DefaultValue = daInsertTransparency->Value = 1.0;

    paInsertPosition->setScriptName(QStringLiteral("InsertPosition"));
    paInsertPosition->DefaultValue = paInsertPosition->Value = TPoint(0, 0);
    paInsertPosition->ApplyWhenLoad = true;
}

void TWindowLessMan::connectActions()
{
    caFullscreen->internalTrueApply = [this] { setFullscreen(true); };
    caFullscreen->internalFalseApply = [this] { setFullscreen(false); };
    caFlipVertical->internalTrueApply = [this] { setFlipVertical(true); };
    caFlipVertical->internalFalseApply = [this] { setFlipVertical(false); };
    caFlipHorizontal->internalTrueApply = [this] { setFlipHorizontal(true); };
    caFlipHorizontal->internalFalseApply = [this] { setFlipHorizontal(false); };
    caPreviewForm->internalTrueApply = [this] { setPreviewForm(true); };
    caPreviewForm->internalFalseApply = [this] { setPreviewForm(false); };
    caKeepAspectRatio->internalTrueApply = [this] { setKeepAspectratio(true); };
    caKeepAspectRatio->internalFalseApply = [this] { setKeepAspectratio(false); };
    iaFullBorderWidth->internalApply = [this](const qint32& v) { setFullBorderWidth(v); };
    iaWinBorderWidth->internalApply = [this](const qint32& v) { setWinBorderWidth(v); };
    iaBorderColor->internalApply = [this](const TColor& v) { setBorderColor(v); };
    iaBackColor->internalApply = [this](const TColor& v) { setBackColor(v); };
    // Loading the saved rectangle moves the external window even while it is hidden, so it opens
    // at that place.
    raPreviewSave->internalApply = [this](const TRect& r) {
        FPreviewRect = rectOf(r);
        FPreview->setGeometry(FPreviewRect);
    };
    // Saving reads the window's live geometry back into edge form, the inverse of rectOf.
    raPreviewSave->internalBeforeSave = [this](TRect& r) {
        const QRect g = FPreview->geometry();
        r = TRect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
        return true;
    };
    iaTimerInterval->internalApply = [this](const qint32& v) { FTimer->setInterval(v); };

    caInsertTextOn->internalTrueApply = [this] { insertText(); };
    caInsertTextOn->internalFalseApply = [this] { insertNone(); };
    iaInsertBorderWidth->internalApply = [this](const qint32& v) { setInsertBorderWidth(v); };
    iaInsertBorderColor->internalApply = [this](const TColor& v) { setInsertBorderColor(v); };
    faInsertFont->internalApply = [this](const TFontValue& v) { setInsertFont(v); };
    iaInsertTransparentColor->internalApply = [this](const TColor& v) { setInsertTransparentColor(v); };
    caInsertAntiAliasing->internalTrueApply = [this] { setInsertAntiAliasing(true); };
    caInsertAntiAliasing->internalFalseApply = [this] { setInsertAntiAliasing(false); };
    daInsertTransparency->internalApply = [this](const double& v) { setInsertTransparency(v); };
    paInsertPosition->internalApply = [this](const TPoint& v) { setInsertPosition(v); };
    iaInsertAlignLines->internalApply = [this](const qint32& v) { setInsertAlignLines(v); };
    // Saves the alignment last applied, which setInsertAlignLines and the alignLines methods keep
    // up to date.
    iaInsertAlignLines->internalBeforeSave = [this](qint32& v) {
        v = FInsertAlignLines;
        return true;
    };
}

// ---------------------------------------------------------------------------

TGrapheMan* TWindowLessMan::FilterGraph() const
{
    // The lock is needed because the graph's destroyed handler clears FGraph in whichever thread
    // destroys the graph.
    QMutexLocker lock(&FGraphLock);
    return FGraph;
}

void TWindowLessMan::setFilterGraph(TGrapheMan* graph)
{
    QMutexLocker lock(&FGraphLock);
    // Setting the same graph again does nothing and keeps the frame count and the waiting sample.
    if (graph == FGraph)
        return;
    if (FGraph) {
        disconnect(FGraphWatch);
        // The renderer element leaves the old graph, and the destroyed watch is dropped, before
        // the pointer changes.
        FGraph->RemoveFilter(FRenderer->element());
    }
    FGraph = graph;
    // A new graph starts its frame count at zero and drops any sample left from the old one.
    FPicture->resetFrames();
    FRenderer->clear();
    emit filterGraphChanged();
    if (!graph)
        return;
    // The renderer enters the graph under its fixed name. The direct destroyed handler clears
    // FGraph before the graph object is gone, so FilterGraph does not return a pointer to a
    // destroyed graph.
    graph->AddFilter(FRenderer->element(), kRendererName);
    FGraphWatch = connect(
        graph, &QObject::destroyed, this,
        [this] {
            QMutexLocker forget(&FGraphLock);
            FGraph = nullptr;
        },
        Qt::DirectConnection);
}

void TWindowLessMan::forgetPicture()
{
    // This runs queued after setFilterGraph, and the picture is cleared only if no graph is set by
    // then. Switching straight to another graph therefore keeps the last picture until a new one
    // arrives.
    if (!FilterGraph()) {
        FPicture->clear();
        repeindre();
    }
}

void TWindowLessMan::takeFrame()
{
    if (!FPicture->take())
        return;
    // In full screen only the shape shows the picture. Windowed, only the picture rectangle of the
    // host is repainted, not its borders.
    if (FFullscreen)
        FShape->update();
    else if (FHost)
        FHost->update(rectOf(winrect));
}

// ---------------------------------------------------------------------------

void TWindowLessMan::setWindow(QWidget* aWindow)
{
    if (Fwindow == aWindow)
        return;
    // A destroyed host is forgotten by its guarded pointers.
    Fwindow = aWindow;
    // While the external window is open it stays the host; this window becomes the host again when
    // the external one closes.
    if (!FPreviewForm)
        makeCurrentHost(aWindow);
}

void TWindowLessMan::makeCurrentHost(QWidget* host)
{
    if (FHost == host)
        return;
    // The old host gets back the opaque-paint setting it had before it was taken over.
    if (FHost) {
        FHost->removeEventFilter(this);
        FHost->setAttribute(Qt::WA_OpaquePaintEvent, FHostWasOpaque);
    }
    FHost = host;
    if (!host)
        return;
    // Every pixel of the host is painted here: Qt need not clear it first.
    FHostWasOpaque = host->testAttribute(Qt::WA_OpaquePaintEvent);
    host->setAttribute(Qt::WA_OpaquePaintEvent);
    host->installEventFilter(this);
    // The full-screen plate moves to the new host's monitor, then the picture is placed for the
    // new host.
    FMonitor = NearestMonitor(host);
    Fplaque->setGeometry(FMonitor.bounds);
    dimensionner();
}

void TWindowLessMan::hostResized()
{
    dimensionner();
}

bool TWindowLessMan::eventFilter(QObject* watched, QEvent* event)
{
    // A host's paint event is consumed because paintHost draws all of it. Resize events are passed
    // on after the picture has been placed again.
    if (watched == FHost && FHost) {
        if (event->type() == QEvent::Paint) {
            paintHost(FHost);
            return true;
        }
        if (event->type() == QEvent::Resize)
            hostResized();
    }
    if (watched == FShape && event->type() == QEvent::Paint) {
        paintFullScreen();
        return true;
    }
    if (watched == FPanelQuit && event->type() == QEvent::MouseButtonPress) {
        FPanelQuit->hide();
        FShape->update();
        return true;
    }
    // Closing the external window while it serves as the preview unchecks the preview action.
    if (watched == FPreview.get() && event->type() == QEvent::Close && FPreviewForm)
        caPreviewForm->setChecked(false);
    return TQXActionComponent::eventFilter(watched, event);
}

void TWindowLessMan::dimensionner()
{
    if (!FHost)
        return;
    if (FFullscreen) {
        // fullrect is in the plate's coordinates, which cover the monitor: a 1920×1080 monitor
        // with a border of 10 gives {10,10,1910,1070}.
        fullrect = shrink(NearestMonitor(FHost).bounds.size(), FFullBorderWidth);
        fullScreenPlacement();
    } else {
        winrect = shrink(FHost->size(), FWinBorderWidth);
        windowedPlacement();
    }
}

void TWindowLessMan::windowedPlacement()
{
    if (!FHost)
        return;
    // Repaints the host, reapplies the flips and hands the rectangle to the picture, which may
    // change what the renderer converts to.
    paintFrame();
    applyFlips();
    updateScaleTarget();
}

void TWindowLessMan::fullScreenPlacement()
{
    const qint32 b = FFullBorderWidth;
    // The shape covers the picture rectangle grown by the border, so the border belongs to the
    // shape and the plate's back colour shows only around it.
    FShape->setGeometry(rectOf(fullrect).adjusted(-b, -b, b, b));
    QPalette p = FShape->palette();
    p.setColor(QPalette::Window, opaque(FBorderColor));
    FShape->setPalette(p);
    FShape->raise();
    // While the notice is shown, it stays above the shape.
    if (FPanelQuit->isVisible())
        FPanelQuit->raise();
    Fplaque->raise();
    Fplaque->update();
    FShape->update();
    updateScaleTarget();
}

void TWindowLessMan::paintFrame()
{
    if (FHost)
        FHost->update();
}

void TWindowLessMan::repeindre()
{
    paintFrame();
    if (FFullscreen)
        FShape->update();
}

// repaint paints at once, whereas the update calls in the other methods wait for the event loop.
void TWindowLessMan::repaint(QWidget* aWinControl)
{
    if (aWinControl)
        aWinControl->repaint();
}

void TWindowLessMan::setWinBorderWidth(qint32 value)
{
    FWinBorderWidth = value;
    if (!FFullscreen)
        windowedPlacement();
}

void TWindowLessMan::setFullBorderWidth(qint32 value)
{
    FFullBorderWidth = value;
    if (FFullscreen)
        fullScreenPlacement();
}

void TWindowLessMan::setBorderColor(TColor value)
{
    FBorderColor = value;
    if (FHost)
        FHost->update();
}

void TWindowLessMan::setBackColor(TColor value)
{
    FBackColor = value;
    QPalette p = Fplaque->palette();
    p.setColor(QPalette::Window, opaque(value));
    Fplaque->setPalette(p);
}

void TWindowLessMan::setKeepAspectratio(bool value)
{
    FKeepAspectratio = value;
    // With keep-aspect on, the picture is letter-boxed inside its rectangle.
    FPicture->setKeepAspect(value);
    repeindre();
}

void TWindowLessMan::setFullscreen(bool value)
{
    FFullscreen = value;
    if (value) {
        FMonitor = NearestMonitor(FHost);
        Fplaque->setGeometry(FMonitor.bounds);
        Fplaque->show();
        Fplaque->raise();
        Fplaque->activateWindow();
        // An interval of zero means no notice is shown at all.
        if (FTimer->interval() != 0) {
            FPanelQuit->show();
            FPanelQuit->raise();
            FTimer->start();
        } else {
            FPanelQuit->hide();
        }
        // dimensionner computes fullrect for the monitor just chosen and places the shape there.
        dimensionner();
    } else {
        FTimer->stop();
        Fplaque->hide();
        FMonitor = NearestMonitor(FHost);
        // A screen's geometry may have changed under the picture.
        emit displayChanged();
        dimensionner();
        // What the full-screen window covered is painted again now, not at the next event.
        if (FHost)
            FHost->window()->update();
    }
}

void TWindowLessMan::noticeElapsed()
{
    FTimer->stop();
    FPanelQuit->hide();
    Fplaque->update();
    FShape->update();
}

void TWindowLessMan::setFlipVertical(bool value)
{
    FFlipVertical = value;
    applyFlips();
}

void TWindowLessMan::setFlipHorizontal(bool value)
{
    FFlipHorizontal = value;
    applyFlips();
}

void TWindowLessMan::applyFlips()
{
    // Mirroring swaps the edges of the normalised output rectangle; for example, a horizontal flip
    // gives left 1 and right 0.
    FOutputRect = TNormalizedRect{FFlipHorizontal ? 1.f : 0.f, FFlipVertical ? 1.f : 0.f, FFlipHorizontal ? 0.f : 1.f,
                                  FFlipVertical ? 0.f : 1.f};
    FPicture->setOutputRect(FOutputRect);
    if (FHost)
        FHost->update();
    if (FFullscreen)
        FShape->update();
}

void TWindowLessMan::setRotation(int degrees)
{
    const int before = FPicture->turn();
    // Degrees become quarter turns by integer division: 270 gives 3 and 45 gives 0. Starting from
    // turn 0, a value of 90 makes the picture sideways and redraws the layer, while 180 does not.
    FPicture->setTurn(degrees / 90);
    // A layer drawn for the picture lying on its side would be stretched over
    // the upright one; one never drawn at a size stays so.
    if (FPicture->turn() % 2 != before % 2 && !FTextBitmap.isNull())
        redrawLayer();
    if (FHost)
        FHost->update();
    if (FFullscreen)
        FShape->update();
}

void TWindowLessMan::setPreviewForm(bool value)
{
    FPreviewForm = value;
    if (value) {
        FPreview->setGeometry(FPreviewRect);
        FPreview->show();
        FPreview->raise();
        makeCurrentHost(FPreview.get());
    } else {
        // The window's place is kept when it closes, so reopening finds it in the same spot.
        FPreviewRect = FPreview->geometry();
        FPreview->hide();
        makeCurrentHost(Fwindow);
    }
    // Placement runs here even when the host did not change.
    dimensionner();
}

// ---------------------------------------------------------------------------

void TWindowLessMan::updateScaleTarget()
{
    // The destination follows the current mode, so the renderer's scale target always matches the
    // rectangle actually painted.
    FPicture->setDestination(FFullscreen ? rectOf(fullrect) : rectOf(winrect));
}

void TWindowLessMan::paintHost(QWidget* host)
{
    QPainter p(host);
    // Painting goes from the outside in: host colour outside the border, border colour between,
    // then the picture. With a 200×100 host and a border of 10, inner is 180×80 at (10,10) and
    // outer is the whole host, so the first bands are empty.
    const QRect inner = rectOf(winrect);
    const qint32 b = FWinBorderWidth;
    const QRect outer = inner.adjusted(-b, -b, b, b);
    const QColor hostColor = host->palette().color(host->backgroundRole());
    fillBands(p, host->rect(), outer, hostColor);
    fillBands(p, outer, inner, opaque(FBorderColor));
    // While full screen shows the picture elsewhere, or before the first picture arrives, the
    // inner rectangle takes the host's colour.
    if (FFullscreen || FPicture->isEmpty())
        p.fillRect(inner, hostColor);
    else
        FPicture->paint(p, inner);
}

void TWindowLessMan::paintFullScreen()
{
    QPainter p(FShape);
    // fullrect is in plate coordinates; moved into the shape's own coordinates, it starts at
    // (b,b).
    const QRect inner = rectOf(fullrect).translated(-FShape->x(), -FShape->y());
    fillBands(p, FShape->rect(), inner, opaque(FBorderColor));
    FPicture->paint(p, inner);
}

// ---------------------------------------------------------------------------

bool TWindowLessMan::insertText()
{
    FInsertionMode = imText;
    // The layer is drawn at the upright picture's native size and laid over the whole picture, so
    // it scales with the picture. Before caps that size is empty and the layer is removed.
    const QSize native = FPicture->uprightSize();
    const int W = native.width();
    const int H = native.height();
    if (W <= 0 || H <= 0) {
        FTextBitmap = QImage();
        FPicture->setLayer(FTextBitmap, FInsertTransparency);
        repeindre();
        return true;
    }
    FTextBitmap = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
    // The position is in ten-thousandths of the picture: x = 5000 on a 1920-wide picture gives
    // 960. The 64-bit product keeps the multiplication from overflowing.
    const int px = static_cast<int>(qint64(FInsertPosition.x()) * W / 10000);
    const int py = static_cast<int>(qint64(FInsertPosition.y()) * H / 10000);
    const QColor key = opaque(FInsertTransparentColor);
    // The whole layer starts in the key colour; after drawing, pixels still exactly that colour
    // become transparent.
    FTextBitmap.fill(key);

    QFont smooth = fontOf(FInsertFont);
    QFont plain = smooth;
    smooth.setStyleStrategy(QFont::PreferAntialias);
    plain.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(plain);
    const qint32 b = FInsertBorderWidth;
    const QColor border = opaque(FInsertBorderColor);
    const QColor letters = opaque(FInsertFont.Color);

    QPainter p(&FTextBitmap);
    int y = 0;
    for (const Tligne& line : lignes) {
        if (!line.fActive)
            continue;
        // A relative line starts at the previous line's bottom and an absolute one at the top; ry
        // and rx are fractions of the picture's height and width. Right-justified lines end at rx,
        // and centred lines are centred on it.
        y = (line.VerticalRelative ? y : 0) + roundEven(H * double(line.ry));
        int x = roundEven(W * double(line.rx));
        const int width = metrics.horizontalAdvance(line.text);
        if (line.HorizontalAlignment == taRightJustify)
            x -= width;
        else if (line.HorizontalAlignment == taCenter)
            x -= width / 2;
        // The text is shifted in by the border width and drawn on a baseline one font ascent below
        // its top.
        const int left = px + x + b;
        const int baseline = py + y + b + metrics.ascent();
        // The outline is never smoothed, so it does not blend with the colour key.
        p.setFont(plain);
        if (b > 0) {
            p.setPen(border);
            // The outline is the text stamped in the border colour at offsets up to b around its
            // place, all drawn before the letters go over it.
            for (int dx = -b; dx <= b; ++dx)
                for (int dy = -b; dy <= b; ++dy)
                    if (std::abs(dx) + std::abs(dy) > b)
                        p.drawText(left + dx, baseline + dy, line.text);
        }
        // Smoothing is used only over a border. Without one, edge pixels would blend with the key,
        // miss the exact match below and stay as a tinted fringe.
        p.setFont(FInsertAntiAliasing && b > 0 ? smooth : plain);
        p.setPen(letters);
        p.drawText(left, baseline, line.text);
        y += metrics.height();
    }
    p.end();

    const QRgb keyed = key.rgba();
    for (int row = 0; row < H; ++row) {
        // Premultiplied ARGB32 holds one QRgb per pixel, and 0 is fully transparent.
        auto* pixel = reinterpret_cast<QRgb*>(FTextBitmap.scanLine(row));
        for (int col = 0; col < W; ++col)
            if (pixel[col] == keyed)
                pixel[col] = 0;
    }
    FPicture->setLayer(FTextBitmap, FInsertTransparency);
    repeindre();
    return true;
}

bool TWindowLessMan::insertNone()
{
    FInsertionMode = imNone;
    // The layer is removed but the text settings stay, ready for the next insertText.
    FPicture->setLayer(QImage(), FInsertTransparency);
    repeindre();
    return true;
}

void TWindowLessMan::redrawLayer()
{
    // Setting changes redraw the layer only while text is being inlaid; otherwise they are stored
    // and wait for the next insertText.
    if (FInsertionMode == imText)
        insertText();
}

void TWindowLessMan::alignLinesLeft()
{
    FInsertAlignLines = taLeftJustify;
    for (Tligne& line : lignes)
        line.HorizontalAlignment = taLeftJustify;
    redrawLayer();
}

void TWindowLessMan::alignLinesRight()
{
    FInsertAlignLines = taRightJustify;
    for (Tligne& line : lignes)
        line.HorizontalAlignment = taRightJustify;
    redrawLayer();
}

void TWindowLessMan::alignLinesCenter()
{
    FInsertAlignLines = taCenter;
    for (Tligne& line : lignes)
        line.HorizontalAlignment = taCenter;
    redrawLayer();
}

void TWindowLessMan::setInsertAlignLines(qint32 value)
{
    FInsertAlignLines = value;
    // Values other than the three alignments are stored but leave every line as it was.
    if (value == taLeftJustify)
        alignLinesLeft();
    else if (value == taRightJustify)
        alignLinesRight();
    else if (value == taCenter)
        alignLinesCenter();
}

void TWindowLessMan::setInsertBorderWidth(qint32 value)
{
    FInsertBorderWidth = value;
    redrawLayer();
}

void TWindowLessMan::setInsertBorderColor(TColor value)
{
    FInsertBorderColor = value;
    redrawLayer();
}

void TWindowLessMan::setInsertTransparency(double value)
{
    // Redrawing passes the new opacity along with the layer; in no-text mode the value is only
    // stored.
    FInsertTransparency = value;
    redrawLayer();
}

void TWindowLessMan::setInsertTransparentColor(TColor value)
{
    FInsertTransparentColor = value;
    redrawLayer();
}

void TWindowLessMan::setInsertAntiAliasing(bool value)
{
    FInsertAntiAliasing = value;
    redrawLayer();
}

void TWindowLessMan::setInsertPosition(const TPoint& value)
{
    FInsertPosition = value;
    redrawLayer();
}

void TWindowLessMan::setInsertFont(const TFontValue& value)
{
    FInsertFont = value;
    redrawLayer();
}
