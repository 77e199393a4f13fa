/*
 * A fixed-size panel for exporting the video list to an Excel file: a folder box, two column
 * checkboxes and an Export button. bindSettings ties each widget to a setting action in both
 * directions: applied values are pushed into the widgets, and user edits are written back through
 * setValue. doExport does nothing until bindSettings has run and a file box is set. It builds the
 * target from the bound folder, format, column choices and the current time, exports the file
 * box's source, reports through setStatusText, and hands the saved file to OpenFile. A density
 * watch reapplies the scale whenever the screen's density changes.
 */
#include "uExportFrame.h"

#include "uBloc.h"
#include "uBrowseEdit.h"
#include "uDensityWatch.h"
#include "uExporterFichier.h"
#include "uScriptAction.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

// Passes the file's local URL to the desktop's default handler for its type; a failure is not
// reported.
void openOnDesktop(const QString& fileName)
{
    // Without a desktop to answer (no xdg-open), this fails at once and harmlessly.
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

TExportFrame::TExportFrame(QWidget* parent)
    : QWidget(parent),
      // Like the scan half beside it, this half keeps its size at the screen's density.
      FDensity(new TDensityWatch(this, [this] { applyScale(); }))
{
    setObjectName(QStringLiteral("exportPanel"));
    setAccessibleName(QStringLiteral("Export panel"));
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(silver);

    heading = new QLabel(QStringLiteral("Select a folder for Export"), this);
    heading->setAlignment(Qt::AlignCenter);
    folderBox = new TFolderEdit(heading->text(), this);
    folderBox->setDialogTitle(QStringLiteral("Select a folder"));
    heading->setBuddy(folderBox->edit());
    cbColumnFolder = new QCheckBox(QStringLiteral("Include the column Folder"), this);
    cbColumnFolder->setAccessibleName(cbColumnFolder->text());
    cbColumnExtension = new QCheckBox(QStringLiteral("Include the column Extension"), this);
    cbColumnExtension->setAccessibleName(cbColumnExtension->text());
    // Alt+E exports from anywhere in the window.
    ExportBtn = new QPushButton(QStringLiteral("&Export"), this);
    ExportBtn->setAccessibleName(QStringLiteral("Export"));
    ExportBtn->setToolTip(QStringLiteral("Export an Excel file with the list of videos"));
    ExportBtn->setAccessibleDescription(ExportBtn->toolTip());
    QPalette maroon = ExportBtn->palette();
    maroon.setColor(QPalette::ButtonText, QColor(0x80, 0x00, 0x00));
    ExportBtn->setPalette(maroon);

    auto* column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addWidget(folderBox);
    column->addWidget(cbColumnFolder);
    column->addWidget(cbColumnExtension);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ExportBtn);
    column->addLayout(buttons);

    connect(ExportBtn, &QPushButton::clicked, this, [this] { doExport(); });
    // This runs last because applyScale sets fonts on heading and ExportBtn, which must already
    // exist.
    applyScale();
}

void TExportFrame::applyScale()
{
    // The 340 x 200 size and the 15-pixel font each go through scalePixels with the vertical
    // logical DPI. The bold font is copied from the scaled one, so the heading and the button keep
    // its size.
    const int dpi = logicalDpiY();
    setFixedSize(scalePixels(340, dpi), scalePixels(200, dpi));
    QFont text(QStringLiteral("Segoe UI"));
    text.setPixelSize(scalePixels(15, dpi));
    setFont(text);
    QFont bold = text;
    bold.setBold(true);
    heading->setFont(bold);
    ExportBtn->setFont(bold);
}

void TExportFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show starts the watch and rescales, since the screen the panel is on may differ from
    // the one it had when it was built.
    FDensity->watch();
    applyScale();
}

void TExportFrame::bindSettings(TStringAction* waExportFolder, TStringAction* waExportExcelFile,
                                TBooleanAction* baColumnFolder, TBooleanAction* baColumnExtension,
                                TIntegerAction* iaExcelFormat)
{
    FExportFolder = waExportFolder;
    FColumnFolder = baColumnFolder;
    FColumnExtension = baColumnExtension;
    FExcelFormat = iaExcelFormat;

    // The folder action and the Excel file action both write into the same box, so the later apply
    // wins. No apply has run yet, so the lines below copy the current values in once.
    FExportFolder->OnAfterApply = [this](const QString& v) { folderBox->setText(v); };
    waExportExcelFile->OnAfterApply = [this](const QString& v) { folderBox->setText(v); };
    FColumnFolder->OnAfterApply = [this](const bool& v) { cbColumnFolder->setChecked(v); };
    FColumnExtension->OnAfterApply = [this](const bool& v) { cbColumnExtension->setChecked(v); };
    folderBox->setText(FExportFolder->Value);
    cbColumnFolder->setChecked(FColumnFolder->Value);
    cbColumnExtension->setChecked(FColumnExtension->Value);

    // The box's state is the choice, whether a click, a key or a screen reader changed it;
    // a change made by an apply is already the value.
    for (const auto& [box, bound] : {std::pair{cbColumnFolder, FColumnFolder}, std::pair{cbColumnExtension, FColumnExtension}})
        connect(box, &QCheckBox::toggled, this, [setting = bound](bool on) {
            if (on != setting->Value)
                setting->setValue(on);
        });
    connect(folderBox, &TBrowseEdit::chosen, this, [this](const QString& folder) { FExportFolder->setValue(folder); });
    connect(folderBox->edit(), &QLineEdit::editingFinished, this, [this] {
        // editingFinished fires on Return and on focus loss; the comparison keeps an unchanged
        // text from being set again.
        if (folderBox->text() != FExportFolder->Value)
            FExportFolder->setValue(folderBox->text());
    });
}

void TExportFrame::showStatus(const QString& text)
{
    if (setStatusText)
        setStatusText(text);
}

QString TExportFrame::doExport()
{
    // Until bindSettings and a file box are in place, there is nothing to export, and the empty
    // result means no file was saved.
    if (!FFileBox || !FExportFolder)
        return QString();
    // With no format action, format 0 is used. A column setting that is unbound counts the same as
    // an unchecked one, and that column is left out.
    const int format = FExcelFormat ? FExcelFormat->Value : 0;
    TExcelExportMode target(exportFileName(FExportFolder->Value, format, QDateTime::currentDateTime()),
                            {FColumnFolder && FColumnFolder->Value, FColumnExtension && FColumnExtension->Value},
                            format);
    target.FConverter = Converter;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    exportList(target, FFileBox->Source());
    QGuiApplication::restoreOverrideCursor();
    const QString saved = target.savedFile();
    // An export message replaces the success text; with no message and a saved file
    // "/v/list.xlsx", the status reads "Exported to /v/list.xlsx". The file is opened only when
    // one was saved and OpenFile is set.
    showStatus(target.message().isEmpty() ? QStringLiteral("Exported to ") + saved : target.message());
    if (!saved.isEmpty() && OpenFile)
        OpenFile(saved);
    return saved;
}
