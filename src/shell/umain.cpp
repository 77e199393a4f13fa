/*
 * The program's one window: the constructor makes the managers, panels and settings actions, and
 * then wires them in createSettings, buildMainBar and FormCreate, in that order. FormShow runs at
 * the first show. A clicked tile goes through selectBloc, displayVideo and openVideo to the build
 * thread, whose buildStarting and buildEnded callbacks end in synchroStart and the first frame.
 * Files given to openFiles go through the file box's open command, and playFirstOpened selects one
 * of them when that command ends. FPanelState, FNotice, FOpening and FOpenedFiles carry state
 * between these steps, and the close steps are undone by closeCancelled when the user keeps the
 * program open.
 */
#include "umain.h"

#include "uAboutFrame.h"
#include "uAudioMan.h"
#include "uBaseCommon.h"
#include "uBlocsFrame.h"
#include "uBuildThread.h"
#include "uDataVue.h"
#include "uDriveFichiers.h"
#include "uExif.h"
#include "uExportFrame.h"
#include "uFilterBar.h"
#include "uFileGraph.h"
#include "uFrameTools.h"
#include "uGaugeVolume.h"
#include "uHelpForm.h"
#include "uLog.h"
#include "uMacroEngine.h"
#include "uOptionsFrame.h"
#include "uPreferences.h"
#include "uPrivateLAV.h"
#include "uQXAppliMan.h"
#include "uQXButton.h"
#include "uQXFileBox.h"
#include "uSR2FichierBloc.h"
#include "uSavePrefs.h"
#include "uSR2Fichiers.h"
#include "uScriptAction.h"
#include "uShortcutDispatch.h"
#include "uStatusBar.h"
#include "uTimerNavMan.h"
#include "uVideoFichiers.h"
#include "uViewFrame.h"
#include "uWaitAnimation.h"
#include "uWndComponent.h"
#include "uvideoman.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include <utility>

namespace {

// Sizes at 96 dots per inch.
constexpr int kBarHeight = 48;
constexpr int kButtonHeight = 38;
constexpr int kDetailsWidth = 272;
// Top of the filter field. The details panel ends 2 pixels above it, and the tiles start under the
// field. It is fixed from the top, whatever the window's height.
constexpr int kGridTop = 310;
// The filter's field, between the details and the tiles.
constexpr int kFilterHeight = 28;
constexpr int kStatusHeight = 19;
// The scan panel is centred under the view frame and fills the gap between the view frame's bottom
// and the status bar, which viewFrameRect leaves exactly kScanHeight tall.
constexpr int kScanWidth = 688;
constexpr int kScanHeight = 200;
// The client area the layout was designed for, at 96 dots per inch.
constexpr int kDesignWidth = 1010;
constexpr int kDesignHeight = 648;

// Adds a trailing '/' unless the folder is empty or already has one: "C:/Videos" gives
// "C:/Videos/". An empty folder stays empty and does not become the root.
QString withSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Members are built in their declaration order, which this list follows. filegraph and frametools
// take navman, vidman and audman, and FilterBar takes box's filter query and its caFiltrer check
// action, so those must exist first.
TMainForm::TMainForm(TBaseCommon* baseCommon, QWidget* parent)
    : QWidget(parent),
      prefs(new TOrvanePreferences(this)),
      al_main(new TQXActionList(this)),
      am(new TQXAppliMan(this)),
      box(new TQXFileBox(this)),
      navman(new TTimerNavman(this)),
      vidman(new TVideoMan(this)),
      audman(new TAudioMan(this)),
      filegraph(new TFileGraph(navman, vidman, audman, this)),
      frametools(new TFrameTools(navman, vidman, this)),
      MainBar(new QWidget(this)),
      DataFrame(new TDataVue(this)),
      Bframe(new TBlocsFrame(this)),
      FilterBar(new TFilterBar(box->wrFilterQuery, box->recuperer<TCheckAction>(QStringLiteral("caFiltrer")), this)),
      ViewFrame(new TViewFrame(this)),
      scanframe(new TScanFrame(this)),
      StatusBar(new TStatusBar(this)),
      OptionsFrame(new TOptionsFrame(this)),
      AboutFrame(new TAboutFrame(this)),
      FBaseCommon(baseCommon)
{
    setObjectName(QStringLiteral("MainForm"));
    setAccessibleName(QStringLiteral("Movarium"));
    // The window's background takes the palette's Dark colour, and autofill paints it behind the
    // panels.
    QPalette workspace = palette();
    workspace.setColor(QPalette::Window, palette().color(QPalette::Dark));
    setPalette(workspace);
    setAutoFillBackground(true);
    QFont text(QStringLiteral("Segoe UI"));
    text.setPixelSize(15);
    setFont(text);
    // The settings actions come first, because the tool bar's buttons and the options page bind to
    // them.
    createSettings();
    buildMainBar();
    am->setOptionsFrame(OptionsFrame);
    am->setAboutFrame(AboutFrame);
    // Wiring runs last, once every panel and action it connects exists.
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Nothing streams, and no build runs, once the managers start to go.
    ViewFrame->BuildThread->suspend();
    // Clearing OnBuild drops the callback that captures this window, so the thread cannot reach
    // filegraph through it any more.
    ViewFrame->BuildThread->OnBuild = nullptr;
    navman->stop();
    filegraph->kill();
    // The listing thread stops before the window it reports to goes.
    box->abort();
    freeCurrentVideo();
    // Closes the log opened in FormCreate, after every step above.
    logEnd();
}

// Converts a 96-dpi size to the screen's. For example, at 144 dpi 48 gives 72, and at 120 dpi 38
// gives 47 because the division truncates. Before the widget has a screen it uses the primary one,
// and with no screen at all it keeps 96.
int TMainForm::scaled(int pixels) const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return pixels * dpi / 96;
}

void TMainForm::createSettings()
{
    // Each settings action is created in al_main, which loads and saves them with the preferences
    // under the window's key.
    waFichierExifTool = createExifToolAction(al_main);
    waFichierExifTool->OnAfterApply = [this](const QString& path) { OptionsFrame->showExifToolFile(path); };

    caShowFullexif = new TCheckAction(QStringLiteral("caShowFullexif"), al_main);
    caShowFullexif->ApplyWhenLoad = true;
    DataFrame->setShowFullExifAction(caShowFullexif);

    baMp4 = new TBooleanAction(QStringLiteral("baMp4"), al_main);
    baMp4->DefaultValue = true;
    baMov = new TBooleanAction(QStringLiteral("baMov"), al_main);
    baMov->DefaultValue = true;
    waScanFolder = new TStringAction(QStringLiteral("waScanFolder"), al_main);
    waScanFolder->DefaultValue = getMyVideoFolder();

    caListeLeft = new TCheckAction(QStringLiteral("caListeLeft"), al_main);
    caListeLeft->setShortCut(QKeySequence(Qt::ALT | Qt::Key_W));
    caListeLeft->setTrueCaption(QStringLiteral("Flip"));
    caListeLeft->setFalseCaption(QStringLiteral("Flip"));
    caListeLeft->setTrueHint(QStringLiteral("Click to flip the window left <=> right"));
    caListeLeft->setFalseHint(QStringLiteral("Click to flip the window left <=> right"));
    caListeLeft->setDefaultValue(true);
    caListeLeft->internalTrueApply = [this] { setListLeft(true); };
    caListeLeft->internalFalseApply = [this] { setListLeft(false); };

    waExportExcelFile = new TStringAction(QStringLiteral("waExportExcelFile"), al_main);
    waExportExcelFile->DefaultValue = getPersonalFolder();
    waExportFolder = new TStringAction(QStringLiteral("waExportFolder"), al_main);
    waExportFolder->DefaultValue = getPersonalFolder();

    baIncludeSubFolders = new TBooleanAction(QStringLiteral("baIncludeSubFolders"), al_main);
    baIncludeSubFolders->DefaultValue = true;

    iaExcelFormat = new TIntegerAction(QStringLiteral("iaExcelFormat"), al_main);
    iaExcelFormat->DefaultValue = 43;
    // Once a format is applied, the options page shows it.
    iaExcelFormat->OnAfterApply = [this](const qint32& format) { OptionsFrame->showExcelFormat(format); };

    waPrivateFolder = new TStringAction(QStringLiteral("waPrivateFolder"), al_main);
    const QString common = getCommonAppDataFolder();
    // When the common application-data folder is unknown, the default stays empty rather than
    // becoming a path relative to the working folder.
    waPrivateFolder->DefaultValue = common.isEmpty() ? QString() : common + QStringLiteral("Tessaly/Private Filters/");
    waPrivateFolder->internalApply = [this](const QString& folder) { applyPrivateFolder(folder); };

    baUsePrivateFilters = new TBooleanAction(QStringLiteral("baUsePrivateFilters"), al_main);
    baUsePrivateFilters->DefaultValue = true;
    // true installs the private filters on the file graph; false removes them.
    baUsePrivateFilters->internalApply = [this](const bool& use) {
        if (use)
            filegraph->usePrivateFilters();
        else
            filegraph->donotusePrivateFilters();
    };
    baUsePrivateFilters->OnAfterApply = [this](const bool& use) { OptionsFrame->showUsePrivateFilters(use); };

    baColumnFolder = new TBooleanAction(QStringLiteral("baColumnFolder"), al_main);
    baColumnExtension = new TBooleanAction(QStringLiteral("baColumnExtension"), al_main);

    baEnableCuvidDXVA = new TBooleanAction(QStringLiteral("baEnableCuvidDXVA"), al_main);
    // Both values exist only under the key the private settings import creates;
    // without it nothing is written and the options page is left as it is.
    baEnableCuvidDXVA->internalApply = [this](const bool& on) {
        if (writeHWAccelValue(QStringLiteral("HWAccelCUVIDXVA"), on ? 1 : 0))
            OptionsFrame->showCuvidDXVA(on);
    };
    iaHWDecoder = new TIntegerAction(QStringLiteral("iaHWDecoder"), al_main);
    iaHWDecoder->internalApply = [this](const qint32& index) {
        if (writeHWAccelValue(QStringLiteral("HWAccel"), static_cast<quint32>(index)))
            OptionsFrame->showHWDecoder(index);
    };

    naEscape = new TNopeAction(QStringLiteral("naEscape"), al_main);
    naEscape->setShortCut(QKeySequence(Qt::Key_Escape));
    // Escape ends a listing under way, then leaves full screen if it is on.
    naEscape->internalApply = [this] {
        box->abort();
        if (vidman->caFullscreen->Checked())
            vidman->caFullscreen->setChecked(false);
    };

    // Every action of al_main is applied when the preferences load, except Escape, so loading
    // never aborts a listing or leaves full screen.
    for (TCustomAbstractAction* action : al_main->actions())
        action->ApplyWhenLoad = action != naEscape;

    // The scan panel and the options page edit these same actions, so a change on either page is
    // what gets saved.
    scanframe->bindSettings(waScanFolder, baIncludeSubFolders, baMp4, baMov);
    OptionsFrame->bindPreferences(prefs);
    OptionsFrame->bindFiles(FBaseCommon->waFichierBase, waFichierExifTool);
    OptionsFrame->bindFilters(baUsePrivateFilters, waPrivateFolder);
    OptionsFrame->bindHardware(iaHWDecoder, baEnableCuvidDXVA);
    OptionsFrame->bindExcel(iaExcelFormat);
}

void TMainForm::buildMainBar()
{
    MainBar->setAccessibleName(QStringLiteral("Tool bar"));
    auto* layout = new QHBoxLayout(MainBar);
    layout->setContentsMargins(scaled(4), scaled(5), scaled(4), scaled(5));
    layout->setSpacing(scaled(2));
    // Makes one fixed-size tool button for an action. A missing action, such as a name the
    // application manager does not hold, adds no button and gives nullptr.
    const auto add = [this, layout](QAction* action, QStyle::StandardPixmap image, int width) -> QToolButton* {
        if (!action)
            return nullptr;
        auto* button = new TQXButton(action, style()->standardIcon(image), MainBar);
        button->setFixedSize(scaled(width), scaled(kButtonHeight));
        // Small enough that "Settings" fits a 60 pixel button.
        QFont small = button->font();
        small.setPixelSize(scaled(12));
        button->setFont(small);
        layout->addWidget(button);
        return button;
    };
    add(caListeLeft, QStyle::SP_BrowserReload, 100);
    add(vidman->caFullscreen, QStyle::SP_TitleBarMaxButton, 100);
    // The tools button opens its menu on a plain click, without a press-and-hold.
    add(frametools->menu()->menuAction(), QStyle::SP_FileDialogContentsView, 100)
        ->setPopupMode(QToolButton::InstantPopup);
    // The parent-folder command works on the selected tile's list position. It is refused when no
    // tile is selected (Select() below 0) or the list is empty.
    box->irParentFolder->internalPrepare = [this](qint32& position) {
        position = Bframe->Select();
        return position >= 0 && box->Count() > 0;
    };
    add(box->irParentFolder, QStyle::SP_DirOpenIcon, 100);
    // The separator splits the view commands from the application commands.
    layout->addWidget(new TQXSeparator(MainBar));
    add(am->recuperer(QStringLiteral("caHelp")), QStyle::SP_DialogHelpButton, 60);
    add(am->recuperer(QStringLiteral("caScript")), QStyle::SP_FileDialogDetailedView, 60);
    add(am->recuperer(QStringLiteral("caOptions")), QStyle::SP_FileDialogInfoView, 60);
    add(am->recuperer(QStringLiteral("caAbout")), QStyle::SP_MessageBoxInformation, 60);
    add(am->recuperer(QStringLiteral("naQuit")), QStyle::SP_DialogCloseButton, 60);
    // The stretch keeps the buttons packed to the left as the window widens.
    layout->addStretch();
}

void TMainForm::FormCreate()
{
    // With an empty personal folder, withSlash adds nothing and the log is the relative file
    // "Movarium.log".
    logStart(withSlash(getPersonalFolder()) + QStringLiteral("Movarium") + QStringLiteral(".log"));
    prefs->setPrompt(new TSavePrefsForm(this));
    prefs->setTitre(QStringLiteral("Movarium"));
    prefs->setVersion(TQXAppliMan::fullCaption() + QStringLiteral(" by ") + QStringLiteral("Tessaly"));
    // The window's title is the version string built just above.
    setWindowTitle(prefs->version());
    // The count panel starts as status panel 0, and the message panel is then 1 (MsgPanel is 1 -
    // FBoxPanel).
    FBoxPanel = 0;
    // The file box makes a TVideoFichier for each record it reads.
    box->setClass([] { return std::make_unique<TVideoFichier>(); });
    // Opening files uses the scan panel's extension switches. refusal relies on this same test to
    // name the switch that is off.
    box->OnOpenTestExtension = scanframe->extensionTest();
    scanframe->setFileBox(box);
    auto* exportFrame = new TExportFrame(scanframe);
    exportFrame->bindSettings(waExportFolder, waExportExcelFile, baColumnFolder, baColumnExtension, iaExcelFormat);
    exportFrame->setFileBox(box);
    exportFrame->setStatusText = [this](const QString& text) { showMessage(text); };
    scanframe->setExportPanel(exportFrame);
    scanframe->OnClear = [this] { unselect(); };
    // The scan reports to the status bar through these handlers: text, panel state, and a tile and
    // count refresh when the list changes.
    FScanHandlers.setStatusText = [this](const QString& text) { showMessage(text); };
    FScanHandlers.setStatusState = [this](TPanelState state) { setPanelState(state); };
    FScanHandlers.refreshList = [this] {
        Bframe->updateSource();
        displaycount();
    };
    FScanHandlers.install(*box);
    // A faulty query stays in the status bar until a query reads fine. Only then does the bar go
    // back to Ready or to a waiting notice, so a good query never overwrites an unrelated message.
    box->OnFilterQuery = [this](const QString& query, const TFilterQuery& read) {
        const QString fault = read.errorText();
        FilterBar->showQuery(query, fault);
        FilterBar->setRecent(box->srRecentQueries->Value);
        if (!fault.isEmpty())
            showMessage(fault);
        else if (FFilterFaultShown)
            showReady();
        FFilterFaultShown = !fault.isEmpty();
    };
    // FOpening is true only for an open started by openFiles. Any other end of the open command
    // leaves the selection alone.
    box->OnOpenEnd = [this] {
        FScanHandlers.openEnd();
        if (FOpening) {
            FOpening = false;
            // Once the listing thread, which waits for this handler, is released.
            QMetaObject::invokeMethod(this, [this] { playFirstOpened(); }, Qt::QueuedConnection);
        }
    };
    wirePlayback();
    FBaseCommon->OnBaseOpened = [this](const QString& path, sqlite3* connection) { baseOpened(path, connection); };
    prefs->OnLoadPrefs = [this](TOrvanePreferences& p) { loadPrefs(p); };
    prefs->OnSavePrefs = [this](TOrvanePreferences& p) { savePrefs(p); };
    prefs->OnChangeMode = [this](TSavePreferences mode) { OptionsFrame->showMode(mode); };
    prefs->OnCloseCancelled = [this] { closeCancelled(); };
    TShortcutDispatcher::install(this);
    // At 96 dpi the minimum width is 688 + 272 + 16 = 976: the scan panel beside the details.
    setMinimumSize(scaled(kScanWidth) + scaled(kDetailsWidth) + 16,
                   AboutFrame->height() + scaled(kStatusHeight) + scaled(kBarHeight) + 50);
    resize(scaled(kDesignWidth), scaled(kDesignHeight));
    // The application manager asks for the first size when no saved size exists for the screen.
    am->FirstSize = [this](const TQXAppliMan::TScreenInfo& screen) { return firstSize(screen); };
    StatusBar->setText(MsgPanel(), QStringLiteral("Ready"));
    // The search path goes into the log at each start.
    logLine(QStringLiteral("Variable PATH:"));
    logLine(qEnvironmentVariable("PATH"));
    logSeparator();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show runs FormShow. Later shows, for example after a minimise, do not rewire
    // anything.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    am->HelpForm()->fill(QStringLiteral("Movarium"), {am, al_main, box, frametools});
    // A recorded macro holds lines of every list; each one must replay.
    for (TCustomQXActionList* list : {static_cast<TCustomQXActionList*>(al_main), static_cast<TCustomQXActionList*>(box),
                                      static_cast<TCustomQXActionList*>(FBaseCommon->al),
                                      static_cast<TCustomQXActionList*>(frametools)})
        list->setPascalScript(am->MacroEngine());
    // The tile size follows the grid's dots per inch.
    const QSize tile = TSR2FichierBloc::blocSize(Bframe->dpi());
    Bframe->setBlocClass(&makeBloc<TSR2FichierBloc>, tile.width(), tile.height());
    Bframe->FonSelect = [this](int i) { selectBloc(i); };
    box->setTableName(QStringLiteral("VideoFichiers"));
    // Lays out the window once the tile class is known.
    FormResize();
    vidman->setVideoOk();
    displaycount();
    // Queued, so the filters alert opens after the window is on screen and not under it.
    connect(windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            showFiltersAlert();
    }, Qt::QueuedConnection);
}

void TMainForm::wirePlayback()
{
    navman->setNavBar(ViewFrame->NavBar);
    vidman->setWindow(ViewFrame->PanelVideo);
    frametools->setNavBar(ViewFrame->NavBar);
    frametools->setStatusText = [this](const QString& text) { showMessage(text); };
    frametools->exportFolder = [this] { return waExportFolder->Value; };
    // The frame tools menu is offered on all three video surfaces: the panel, the full-screen
    // window and the preview.
    for (QWidget* surface : {ViewFrame->PanelVideo, vidman->fullScreenWindow(), vidman->previewWindow()})
        frametools->offerMenuOn(surface);
    audman->setAudioGauge(ViewFrame->GaugeVolume);
    vidman->setKeepAspectratio(false);
    navman->setPositionEditInputActif(true);

    TBuildThread* thread = ViewFrame->BuildThread;
    // The file graph runs its user-interface work through the build thread's runOnUi.
    filegraph->runOnUi = [thread](const std::function<void()>& fn) { return thread->runOnUi(fn); };
    filegraph->OnVideoReady = [this] { ViewFrame->FrameResize(); };
    thread->OnBefore = [this] { buildStarting(); };
    thread->OnBuild = [this](const QString& file) { return filegraph->build(file); };
    thread->OnAfter = [this] { buildEnded(); };
    // Bus messages of the running graph go to graphMessage.
    connect(navman, &TGrapheMan::graphMessage, this, &TMainForm::graphMessage);
}

void TMainForm::loadPrefs(TOrvanePreferences& p)
{
    // Everything is read under the "MainForm" key. savePrefs writes the same sections in the
    // reverse order.
    p.openkey(QStringLiteral("MainForm"));
    am->loadfromprefs(p);
    al_main->loadfromprefs(p);
    vidman->LoadFromPrefs(p);
    audman->LoadFromPrefs(p);
    navman->loadfromprefs(p);
    box->loadfromprefs(p);
    FBaseCommon->al->loadfromprefs(p);
    p.closekey();
}

void TMainForm::savePrefs(TOrvanePreferences& p)
{
    p.openkey(QStringLiteral("MainForm"));
    FBaseCommon->al->savetoprefs(p);
    box->savetoprefs(p);
    navman->savetoprefs(p);
    audman->SaveToPrefs(p);
    vidman->SaveToPrefs(p);
    al_main->savetoprefs(p);
    am->savetoprefs(p);
    p.closekey();
}

void TMainForm::baseOpened(const QString& path, sqlite3* connection)
{
    OptionsFrame->showDatabaseFile(path);
    // The file box gets the connection even when it is null, so its count and list follow the
    // failed open.
    box->setBase(connection);
    box->setBlocsFrame(Bframe);
    // The list sorts by folder, then by creation date, oldest first.
    box->wrSort->setValue(QStringLiteral("Folder,CreationDate ASC"));
    displaycount();
    // Said at once: otherwise the user learns it only when a scan stores nothing.
    if (!connection)
        showMessage(QStringLiteral("The catalogue ") + path + QStringLiteral(" could not be opened")
                    + (FBaseCommon->openError() == SQLITE_CANTOPEN
                           ? QString()
                           : QStringLiteral(": ") + catalogueFailureReason(FBaseCommon->openError())));
    else if (!TCatalogueList::writable(connection))
        showMessage(QStringLiteral("The catalogue ") + path
                    + QStringLiteral(" is read-only: no new video can be stored"));
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A build under way ends first: the graph is taken apart here, not under it.
    ViewFrame->BuildThread->suspend();
    navman->stop();
    filegraph->kill();
    // Removing the private filters and clearing the LBV settings below is undone by closeCancelled
    // when the close is cancelled.
    filegraph->donotusePrivateFilters();
    if (FFiltersAlert)
        FFiltersAlert->close();
    event->accept();
    // The listing stops before the settings are saved and the window goes.
    box->abort();
    clearLBVSettings();
}

void TMainForm::closeCancelled()
{
    // The player comes back as it was: private settings, filter set, video.
    ViewFrame->BuildThread->resume();
    // Applying the folder imports its settings and registers its filters again. Applying the
    // switch then installs or removes them as it stands.
    waPrivateFolder->apply();
    baUsePrivateFilters->apply();
    // The graph was killed at the close, so the current video is built again.
    displayVideo();
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TMainForm::setListLeft(bool left)
{
    // With the list on the left, the count takes status panel 0; on the right it takes panel 1,
    // under the list.
    FBoxPanel = left ? 0 : 1;
    StatusBar->setCountPanel(FBoxPanel);
    FormResize();
}

// At 96 dpi in a 1010x648 client: top 50, and the scan area starts at 648 - 19 - 200 = 429, giving
// a view 726x379. Its x is 282 with the list on the left and 2 with it on the right, ending at
// 728, before the details at 736.
QRect TMainForm::viewFrameRect(const QSize& client) const
{
    const int detailsWidth = scaled(kDetailsWidth);
    const int top = scaled(kBarHeight) + 2;
    const int scanTop = client.height() - scaled(kStatusHeight) - scaled(kScanHeight);
    return QRect(caListeLeft->Checked() ? detailsWidth + 10 : 2, top, client.width() - detailsWidth - 12, scanTop - top);
}

QSize TMainForm::firstSize(const TQXAppliMan::TScreenInfo& screen) const
{
    // The design size, taller where the screen has room, until a 16:9 picture
    // (inside the video window's frame) is half the window's width.
    QSize size(scaled(kDesignWidth), scaled(kDesignHeight));
    // When the available area is unknown, room equals the design height and the design size is
    // returned unchanged.
    const int room = screen.Available.isValid() ? screen.Available.height() : size.height();
    const auto pictureWidth = [&] {
        return ViewFrame->videoPanel(viewFrameRect(size).size(), QSize(16, 9)).width() - 2 * vidman->WinBorderWidth();
    };
    // Grows the height one pixel at a time and never past the available height. The width never
    // changes.
    while (size.height() < room && 2 * pictureWidth() < size.width())
        size.rheight() += 1;
    return size;
}

void TMainForm::FormResize()
{
    const int W = width();
    const int H = height();
    const int barHeight = scaled(kBarHeight);
    const int detailsWidth = scaled(kDetailsWidth);
    const int statusHeight = scaled(kStatusHeight);
    const bool left = caListeLeft->Checked();

    MainBar->setGeometry(0, 0, W, barHeight);
    // On the right, the list starts at W - 272 - 2; at 96 dpi with W = 1010 that is 736.
    const int listLeft = left ? 2 : W - detailsWidth - 2;
    const int detailsTop = barHeight + 2;
    const int gridTop = scaled(kGridTop);
    DataFrame->setGeometry(listLeft, detailsTop, detailsWidth, gridTop - detailsTop - 2);
    const int filterHeight = scaled(kFilterHeight);
    FilterBar->setGeometry(listLeft, gridTop, detailsWidth, filterHeight);
    // At 96 dpi with H = 648 the tiles start at 310 + 28 + 2 = 340 and are 648 - 340 - 19 - 2 =
    // 287 tall.
    const int tilesTop = gridTop + filterHeight + 2;
    Bframe->setGeometry(listLeft, tilesTop, detailsWidth, H - tilesTop - statusHeight - 2);

    const QRect view = viewFrameRect(size());
    ViewFrame->setGeometry(view);
    const int scanWidth = scaled(kScanWidth);
    // The scan panel is centred on the view: with x 282 and width 726 it starts at 282 + (726 -
    // 688) / 2 = 301.
    scanframe->setGeometry(view.x() + (view.width() - scanWidth) / 2, view.bottom() + 1, scanWidth, scaled(kScanHeight));

    StatusBar->setGeometry(0, H - statusHeight, W, statusHeight);
    const int countWidth = detailsWidth + 2;
    // Panel 0 holds the count on the left, 274 wide at 96 dpi. On the right, panel 0 is the
    // message and takes W - 274, leaving the count under the list.
    StatusBar->setPanelWidth(0, left ? countWidth : W - countWidth);
}

void TMainForm::setPanelState(TPanelState state)
{
    // psLecture marks a requested load. graphMessage and playFirstOpened read this state.
    FPanelState = state;
    StatusBar->setState(state);
}

void TMainForm::showMessage(const QString& text)
{
    StatusBar->setText(MsgPanel(), text);
}

void TMainForm::selectBloc(int i)
{
    TTableSource& source = box->Source();
    // Only a successful read at that position replaces the current record; the source is closed
    // either way.
    if (source.first(i, -1))
        currentVideo().getFromSource(source);
    source.close();
    DataFrame->afficher(currentVideo());
    displaycount();
    displayVideo();
}

void TMainForm::unselect()
{
    DataFrame->vider();
    displaycount();
}

// Shows the welcome screen for an empty list and the no-selection screen when nothing is selected.
// It writes the count, for example "No file selected among 12", "One file selected among 12" or "3
// files selected among 12".
void TMainForm::displaycount()
{
    const int c = box->Count();
    const int n = Bframe->FSelectedList.count();
    if (c == 0) {
        ViewFrame->AfficherError(ecBienvenue);
        ViewFrame->ShowNavigation(false);
    } else if (n > 0) {
        ViewFrame->ShowNavigation(true);
    } else {
        ViewFrame->AfficherError(ecNoFileSelected);
        ViewFrame->ShowNavigation(false);
    }
    QString text;
    if (n == 0)
        text = QStringLiteral("No file selected among ") + QString::number(c);
    else if (n == 1)
        text = QStringLiteral("One file selected among ") + QString::number(c);
    else
        text = QString::number(n) + QStringLiteral(" files selected among ") + QString::number(c);
    StatusBar->setText(BoxPanel(), text);
}

void TMainForm::displayVideo()
{
    ViewFrame->show();
    ViewFrame->raise();
    // The view is emptied first, and the checks come in order: an empty list, no selection, then a
    // missing file. Each of these pauses the graph rather than stopping it.
    ViewFrame->affichagevide();
    if (box->Source().count() == 0) {
        pausePlayback();
        ViewFrame->AfficherError(ecBienvenue);
        return;
    }
    if (Bframe->FSelectedList.count() == 0) {
        pausePlayback();
        ViewFrame->AfficherError(ecNoFileSelected);
        return;
    }
    if (QFileInfo(currentVideo().FFilename).isFile()) {
        ViewFrame->AfficherPatience();
        openVideo(currentVideo());
    } else {
        pausePlayback();
        ViewFrame->AfficherError(ecFileNotFound);
    }
}

void TMainForm::pausePlayback()
{
    // Only a playing graph is paused; other states are left as they are.
    if (navman->state() == gmPlaying)
        navman->pause();
}

void TMainForm::openVideo(const TVideoFichier& aVideoFichier)
{
    showMessage(QStringLiteral("Loading ") + aVideoFichier.FFilename);
    // psLecture tells graphMessage to leave the bus to the build, and tells playFirstOpened that
    // showReady will give the notice.
    setPanelState(psLecture);
    ViewFrame->BuildThread->request(aVideoFichier.FFilename);
}

void TMainForm::buildStarting()
{
    // Until the new graph is shown, no navigation command reaches the old one, and the panel's
    // proportions are cleared.
    navman->setNavigationEnabled(false);
    navman->stop();
    frametools->setVideo(QString());
    ViewFrame->setVideoSize(QSize());
}

void TMainForm::buildEnded()
{
    // A newer request is built next: this result would show one video under
    // another's details.
    if (ViewFrame->BuildThread->hasPending())
        return;
    ViewFrame->an->hide();
    ViewFrame->PanelVideo->hide();
    const TBuildResult result = ViewFrame->BuildThread->BuildResult();
    if (result == brError) {
        ViewFrame->AfficherError(ecBuildError);
        ViewFrame->ShowNavigation(false);
        setPanelState(psReady);
        // showReady gives any notice that waited for this load.
        showReady();
        return;
    }
    // The stream's tags came with its first picture, during the build: the
    // picture is turned upright before the panel first shows it.
    if (result != brAudioOnly) {
        showUpright();
        frametools->setVideo(currentVideo().FFilename);
    }
    const bool muted = audman->caMute->Checked();
    // The mute check is set while synchroStart briefly plays the graph, then put back as it was.
    audman->caMute->_setcheck(true);
    // Pausing leaves the play command's check mark as it was: synchroStart
    // applies it once the first frame is there.
    navman->pause();
    synchroStart();
    ViewFrame->ShowNavigation(true);
    ViewFrame->rxVue->hide();
    audman->caMute->_setcheck(muted);
    // The volume gauge shows unless the stream has no sound.
    ViewFrame->GaugeVolume->setVisible(result != brVideoOnly);
    if (result == brAudioOnly) {
        // For sound alone the video panel stays hidden and the view says the file holds only
        // audio.
        ViewFrame->AfficherError(ecAudioOnly);
        return;
    }
    vidman->repeindre();
    ViewFrame->PanelVideo->show();
}

void TMainForm::graphMessage(const TGraphMessage& message)
{
    // During a build the build itself judges the graph's messages.
    if (FPanelState == psLecture || ViewFrame->BuildThread->isBuilding() || ViewFrame->BuildThread->hasPending())
        return;
    // A graph message is handled only once the video is shown and no build is running or waiting.
    TCheckAction* caPlay = navman->recuperer<TCheckAction>(QStringLiteral("caPlay"));
    if (message.type == GST_MESSAGE_EOS) {
        // The last frame stays; the play button goes off.
        if (caPlay->Checked())
            caPlay->_setcheck(false);
        return;
    }
    // Only errors are handled, and only while navigation is enabled. Since the first error
    // disables it, later errors from the same graph are dropped.
    if (message.type != GST_MESSAGE_ERROR || !navman->navigationEnabled())
        return;
    const QString file = currentVideo().FFilename;
    logLine(QStringLiteral("Playback of ") + file + QStringLiteral(" failed: ") + message.text + QStringLiteral(" (") +
            message.source + QStringLiteral(")"));
    if (!message.detail.isEmpty())
        logLine(message.detail);
    caPlay->_setcheck(false);
    // Until the next file, no command reaches the failed graph.
    navman->setNavigationEnabled(false);
    ViewFrame->AfficherError(ecBuildError);
    ViewFrame->ShowNavigation(false);
    showMessage(QStringLiteral("Cannot read ") + file);
}

void TMainForm::showUpright()
{
    // The orientation comes from the stream's tags, the file name and the record's rotation.
    // Quarters are turns of 90 degrees, so 3 gives 270.
    const TUprightView view = uprightView(
        videoOrientation(vidman->streamOrientation(), currentVideo().FFilename, currentVideo().FRotation));
    vidman->setRotation(view.quarters * 90);
    vidman->caFlipVertical->_setcheck(view.flipVertical);
    vidman->caFlipHorizontal->_setcheck(view.flipHorizontal);
    ViewFrame->setVideoSize(vidman->pictureSize());
}

void TMainForm::synchroStart()
{
    ViewFrame->PanelVideo->show();
    // Play then pause, so that one frame reaches the panel.
    navman->play();
    navman->pause();
    // The first frame is painted by the user-interface thread itself, so the
    // wait lets it run instead of sleeping.
    for (int i = 0; i < 30 && vidman->getFrames() == 0 && vidman->FilterGraph(); ++i) {
        QElapsedTimer round;
        round.start();
        while (round.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20 - static_cast<int>(round.elapsed()));
    }
    navman->pause();
    // The graph is left paused at its start.
    navman->reculeDebut();
    TCheckAction* caPlay = navman->recuperer<TCheckAction>(QStringLiteral("caPlay"));
    // Sets the play check to its own value, which applies the play command's mark as it stands now
    // that the first frame is there.
    caPlay->_setcheck(caPlay->Checked());
    vidman->repeindre();
    setPanelState(psReady);
    showReady();
}

void TMainForm::showReady()
{
    // A waiting notice is shown once, instead of "Ready", and cleared.
    showMessage(FNotice.isEmpty() ? QStringLiteral("Ready") : std::exchange(FNotice, QString()));
}

void TMainForm::openFiles(const QStringList& files)
{
    QStringList paths;
    QStringList refused;
    FOpenedFiles.clear();
    for (const QString& file : files) {
        // The walk follows no link; a file named on purpose is taken where it lies.
        const QFileInfo info(file);
        // A link is followed to its target. When the target is missing, the canonical path is
        // empty and refusal answers "no such file".
        const QString path = info.isSymLink() ? info.canonicalFilePath() : file;
        const QString why = refusal(path);
        if (why.isEmpty())
            FOpenedFiles.append(path);
        else
            // The name alone: the status bar has room for a few, not for their folders.
            refused.append(info.fileName() + QStringLiteral(" (") + why + QLatin1Char(')'));
        // Every given file goes to the command, refused or not: the resolved path where there is
        // one, and the name as given otherwise.
        paths.append(path.isEmpty() ? file : path);
    }
    // For example: "Not opened: notes.txt (not a video file), clip.mov ("List Mov" is off)".
    // Without any refusal there is no notice.
    FNotice = refused.isEmpty() ? QString() : QStringLiteral("Not opened: ") + refused.join(QStringLiteral(", "));
    box->srOpenFiles->setValue(paths);
    // Set after the start: starting first ends the command under way, and that end is not this one's.
    FOpening = true;
}

QString TMainForm::refusal(const QString& file) const
{
    const QFileInfo info(file);
    // Checks come in order, so a missing file is never reported as having the wrong type.
    if (file.isEmpty() || !info.exists())
        return QStringLiteral("no such file");
    const QString extension = fileExtension(info.fileName()).toLower();
    if (!info.isFile() || !TScanExtensions().accepts(extension))
        return QStringLiteral("not a video file");
    if (box->OnOpenTestExtension && !box->OnOpenTestExtension(extension))
        return extension == QLatin1String(".mp4") ? QStringLiteral("\"List Mp4\" is off")
                                                  : QStringLiteral("\"List Mov\" is off");
    return {};
}

void TMainForm::playFirstOpened()
{
    // The list is taken and emptied, so a later end of the command finds nothing to select.
    const QStringList opened = std::exchange(FOpenedFiles, QStringList());
    // The catalogue's refusal, which the end of the command said, stays in sight too.
    if (box->storeFailures() > 0)
        FNotice = storeFailureText(box->storeFailures(), box->storeError())
                + (FNotice.isEmpty() ? QString() : QStringLiteral(". ") + FNotice);
    // Selects the first opened file that the list holds, skipping those with no position.
    for (const QString& file : opened) {
        const int position = listPosition(file);
        if (position < 0)
            continue;
        Bframe->selectPosition(position);
        // A requested load says the notice when it ends.
        if (FPanelState == psLecture)
            return;
        break;
    }
    // When no load was started, the notice is shown here.
    if (!FNotice.isEmpty())
        showMessage(std::exchange(FNotice, QString()));
}

// The settings are read while the window is being shown: the alert waits until the window is on
// screen (see FormShow), or the window would open over it.
void TMainForm::showFiltersAlert()
{
    // The alert is shown only once the window is on screen. It is called both when the alert is
    // made and when the window becomes visible.
    if (!FFiltersAlert || !windowHandle() || !windowHandle()->isVisible())
        return;
    FFiltersAlert->show();
    FFiltersAlert->raise();
    FFiltersAlert->activateWindow();
}

int TMainForm::listPosition(const QString& file)
{
    TVideoFichier record;
    record.Fcaption = fileCaption(file);
    // Finds the record by its caption. A record that is missing or not listed (FListed other than
    // 1) gives -1.
    if (!record.findbyCaption() || record.FListed != 1)
        return -1;
    return box->Source().positionOf(record.numero);
}

void TMainForm::applyPrivateFolder(const QString& folder)
{
    OptionsFrame->showPrivateFolder(withSlash(folder));
    clearLBVSettings();
    // Only one alert at a time. The QPointer becomes null when the alert closes and deletes
    // itself, so a later failure can show a new one.
    if (!importLBVSettings(folder + QStringLiteral("LAV/LBV.reg")) && !FFiltersAlert) {
        // Not modal: the program goes on, and the build error follows if the filters are missing too.
        auto* message = new QMessageBox(QMessageBox::Warning, QStringLiteral("Movarium"),
                                        QStringLiteral("Impossible d'installer les filtres privés LAV"),
                                        QMessageBox::Ok, this);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->setWindowModality(Qt::NonModal);
        FFiltersAlert = message;
        showFiltersAlert();
    }
    // The folder's filters are registered even when the settings import failed.
    registerPrivateLAV(folder + QStringLiteral("LAV/"));
    // Reapplied only when on, so the file graph's private filters are installed again after the
    // folder changes.
    if (baUsePrivateFilters->Value)
        baUsePrivateFilters->apply();
}
