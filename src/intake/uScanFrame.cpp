/*
 * Implements the scan panel and the main window's answers to the file box's events. TScanHandlers
 * turns those events into status texts, panel states and list refreshes, batching the refreshes of
 * a walk with one single-shot timer. TScanFrame builds the panel's widgets and keeps four settings
 * in step with its controls in both directions. Its Scan button asks the box to walk the chosen
 * folder, with or without sub-folders, and its Clear button empties the list. The mp4 and mov
 * choices live in a TScanExtensions that the listing thread reads through the closure returned by
 * extensionTest, which must be assigned to the box before a scan.
 */
#include "uScanFrame.h"

#include "uBaseCommon.h"
#include "uBloc.h"
#include "uBrowseEdit.h"
#include "uDensityWatch.h"
#include "uScriptAction.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

bool TScanExtensions::accepts(const QString& wLowerExtension) const
{
    // Only an exact lower-case match with its dot counts, and only while its flag is on: ".mp4"
    // with mp4 true passes, while ".MP4", "mp4" or ".mkv" never do.
    return (wLowerExtension == QLatin1String(".mp4") && mp4) || (wLowerExtension == QLatin1String(".mov") && mov);
}

// ---------------------------------------------------------------------------

QString storeFailureText(int count, int sqliteCode)
{
    // The count picks the noun: 1 gives "Scan ended: 1 file could not be stored, ", 3 gives "3
    // files"; the reason for the code follows.
    const QString files = count == 1 ? QStringLiteral("1 file") : QString::number(count) + QStringLiteral(" files");
    return QStringLiteral("Scan ended: ") + files + QStringLiteral(" could not be stored, ")
        + catalogueFailureReason(sqliteCode);
}

QString refusedText(const QString& command, int sqliteCode)
{
    return command + QStringLiteral(" failed: ") + catalogueFailureReason(sqliteCode);
}

TScanHandlers::TScanHandlers()
{
    // With single shot, each start brings exactly one timeout and one refresh.
    FRefreshTimer.setSingleShot(true);
    FRefreshTimer.setInterval(kRefreshIntervalMs);
    QObject::connect(&FRefreshTimer, &QTimer::timeout, [this] { refresh(); });
}

void TScanHandlers::install(TQXFileBox& box)
{
    // Kept so openEnd can read the failure count; the extension test is left for the caller to
    // assign.
    FBox = &box;
    box.OnOpenStart = [this] { openStart(); };
    box.OnOpenFolderFound = [this](const QString& wfolder) { folderFound(wfolder); };
    box.OnOpenFileFound = [this](TDriveFichier& sf) { fileFound(sf); };
    box.OnFilesStored = [this](int) { filesStored(); };
    box.OnOpenEnd = [this] { openEnd(); };
    box.OnListCountChange = [this] { listCountChange(); };
    box.OnWriteRefused = [this](const QString& command, int sqliteCode) { writeRefused(command, sqliteCode); };
}

void TScanHandlers::showText(const QString& text)
{
    if (setStatusText)
        setStatusText(text);
}

void TScanHandlers::refresh()
{
    // Stopping the timer lets an immediate refresh, at the end or on a count change, cancel a
    // pending one rather than be followed by a second.
    FRefreshTimer.stop();
    if (refreshList)
        refreshList();
}

void TScanHandlers::refreshSoon()
{
    // A running timer is not restarted, so the first deadline holds: with files arriving every 5
    // ms, a refresh still comes 40 ms after the first rather than being pushed back for the whole
    // walk.
    if (!FRefreshTimer.isActive())
        FRefreshTimer.start();
}

void TScanHandlers::openStart()
{
    showText(QStringLiteral("Start of scan"));
}

void TScanHandlers::folderFound(const QString& wfolder)
{
    showText(QStringLiteral("Scaning ") + wfolder);
}

void TScanHandlers::fileFound(TDriveFichier& sf)
{
    if (setStatusState)
        setStatusState(psLoading);
    showText(QStringLiteral("Scanning ") + sf.FFilename);
    refreshSoon();
}

void TScanHandlers::filesStored()
{
    refreshSoon();
}

void TScanHandlers::openEnd()
{
    if (setStatusState)
        setStatusState(psReady);
    // Said in place of "Ready", where the user looks when a scan ends; it stays until the next status.
    const int failed = FBox ? FBox->storeFailures() : 0;
    showText(failed > 0 ? storeFailureText(failed, FBox->storeError()) : QStringLiteral("Ready"));
    // This refreshes at once rather than soon, so the final count shows as the scan ends.
    refresh();
}

void TScanHandlers::listCountChange()
{
    refresh();
}

void TScanHandlers::writeRefused(const QString& command, int sqliteCode)
{
    showText(refusedText(command, sqliteCode));
}

// ---------------------------------------------------------------------------

TScanFrame::TScanFrame(QWidget* parent)
    : QWidget(parent), FScanPanel(new QWidget(this)), FDensity(new TDensityWatch(this, [this] { applyScale(); }))
{
    // The scan half keeps its own child and layout; the export half goes beside it.
    auto* halves = new QHBoxLayout(this);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->addWidget(FScanPanel);
    halves->addStretch(1);

    FScanPanel->setObjectName(QStringLiteral("scanPanel"));
    // The panel's Window colour paints only with auto-fill on.
    FScanPanel->setAutoFillBackground(true);
    QPalette silver = FScanPanel->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    FScanPanel->setPalette(silver);

    heading = new QLabel(QStringLiteral("Open a folder containing videos"), FScanPanel);
    heading->setAlignment(Qt::AlignCenter);
    folderBox = new TFolderEdit(heading->text(), FScanPanel);
    folderBox->setDialogTitle(QStringLiteral("Select a folder"));
    heading->setBuddy(folderBox->edit());
    cbIncludeSubFolders = new QCheckBox(QStringLiteral("Include subfolders"), FScanPanel);
    cbMp4 = new QCheckBox(QStringLiteral("List Mp4"), FScanPanel);
    cbMov = new QCheckBox(QStringLiteral("List Mov"), FScanPanel);
    ClearBtn = new QPushButton(QStringLiteral("Clear"), FScanPanel);
    ClearBtn->setToolTip(QStringLiteral("Delete the list of videos"));
    ClearBtn->setAccessibleDescription(ClearBtn->toolTip());
    ScanBtn = new QPushButton(QStringLiteral("Scan"), FScanPanel);
    ScanBtn->setToolTip(QStringLiteral("Scan the folder for videos to list"));
    ScanBtn->setAccessibleDescription(ScanBtn->toolTip());
    const auto boldText = [](QPushButton* button, const QColor& colour) {
        QPalette p = button->palette();
        p.setColor(QPalette::ButtonText, colour);
        button->setPalette(p);
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
    };
    boldText(ClearBtn, QColor(0x00, 0x00, 0x80)); // navy
    boldText(ScanBtn, QColor(0x80, 0x00, 0x00));  // maroon

    auto* column = new QVBoxLayout(FScanPanel);
    column->addWidget(heading);
    column->addWidget(folderBox);
    column->addWidget(cbIncludeSubFolders);
    column->addWidget(cbMp4);
    column->addWidget(cbMov);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClearBtn);
    buttons->addStretch(1);
    buttons->addWidget(ScanBtn);
    column->addLayout(buttons);

    connect(ScanBtn, &QPushButton::clicked, this, &TScanFrame::scan);
    connect(ClearBtn, &QPushButton::clicked, this, &TScanFrame::clear);
    // Scaled now with the density known at construction; showEvent scales again once the frame is
    // on a screen.
    applyScale();
}

void TScanFrame::applyScale()
{
    const int dpi = logicalDpiY();
    FScanPanel->setFixedSize(scalePixels(340, dpi), scalePixels(200, dpi));
    // Children without their own font take the panel's. The heading and buttons had fonts set on
    // them, so they no longer follow it and are given bold copies here on each rescale.
    QFont text(QStringLiteral("Segoe UI"));
    text.setPixelSize(scalePixels(15, dpi));
    FScanPanel->setFont(text);
    QFont bold = text;
    bold.setBold(true);
    heading->setFont(bold);
    ClearBtn->setFont(bold);
    ScanBtn->setFont(bold);
}

void TScanFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The density watch built in the constructor calls applyScale; it starts watching only once
    // the frame is shown.
    FDensity->watch();
    applyScale();
}

void TScanFrame::bindSettings(TStringAction* waScanFolder, TBooleanAction* baIncludeSubFolders, TBooleanAction* baMp4,
                              TBooleanAction* baMov)
{
    // All four actions are dereferenced below and must outlive the frame.
    FScanFolder = waScanFolder;
    FIncludeSubFolders = baIncludeSubFolders;
    FMp4 = baMp4;
    FMov = baMov;

    FScanFolder->OnAfterApply = [this](const QString& v) { folderBox->setText(v); };
    FIncludeSubFolders->OnAfterApply = [this](const bool& v) { cbIncludeSubFolders->setChecked(v); };
    FMp4->OnAfterApply = [this](const bool& v) {
        // The flag is updated along with the box, because the listing thread reads FExtensions and
        // not the checkbox.
        FExtensions.mp4 = v;
        cbMp4->setChecked(v);
    };
    FMov->OnAfterApply = [this](const bool& v) {
        FExtensions.mov = v;
        cbMov->setChecked(v);
    };
    // These are set before the toggled connections below exist, so the initial values are not
    // written back to the actions.
    folderBox->setText(FScanFolder->Value);
    cbIncludeSubFolders->setChecked(FIncludeSubFolders->Value);
    cbMp4->setChecked(FMp4->Value);
    cbMov->setChecked(FMov->Value);
    FExtensions.mp4 = FMp4->Value;
    FExtensions.mov = FMov->Value;

    // The box's state is the choice, whether a click, a key or a screen reader changed it;
    // a change made by an apply is already the value.
    for (const auto& [box, bound] : {std::pair{cbIncludeSubFolders, FIncludeSubFolders}, std::pair{cbMp4, FMp4},
                                     std::pair{cbMov, FMov}})
        connect(box, &QCheckBox::toggled, this, [setting = bound](bool on) {
            // The comparison breaks the loop in which an apply checks the box, the toggle calls
            // setValue, and the apply runs again.
            if (on != setting->Value)
                setting->setValue(on);
        });
    connect(folderBox, &TBrowseEdit::chosen, this, [this](const QString& folder) { FScanFolder->setValue(folder); });
    // A folder typed in the box is kept as well as one chosen with the button.
    connect(folderBox->edit(), &QLineEdit::editingFinished, this, [this] {
        // editingFinished comes on Enter and on focus loss; an unchanged text sets nothing.
        if (folderBox->text() != FScanFolder->Value)
            FScanFolder->setValue(folderBox->text());
    });
}

void TScanFrame::setExportPanel(QWidget* panel)
{
    panel->setParent(this);
    // Index 1 places the panel between the scan panel and the stretch. The cast relies on the
    // frame's layout being the row made in the constructor.
    static_cast<QHBoxLayout*>(layout())->insertWidget(1, panel);
}

TTestExtensionEvent TScanFrame::extensionTest() const
{
    // The closure holds a pointer to the member, not a copy, so later changes reach a running
    // walk.
    const TScanExtensions* extensions = &FExtensions;
    return [extensions](const QString& wLowerExtension) { return extensions->accepts(wLowerExtension); };
}

void TScanFrame::scan()
{
    // FFileBox is a QPointer, null when unset or once the box is destroyed.
    if (!FFileBox)
        return;
    const QString folder = folderBox->text();
    if (cbIncludeSubFolders->isChecked())
        FFileBox->openFolder(folder);
    else
        FFileBox->openFolderFiles(folder);
}

void TScanFrame::clear()
{
    if (FFileBox)
        FFileBox->vider();
    // OnClear runs even without a box, and whatever vider answered.
    if (OnClear)
        OnClear();
}
