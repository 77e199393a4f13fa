// The export half of the scan panel, offscreen, bound to real actions and
// exporting the list of a real catalogue file.
#include "AccessibleSupport.h"
#include "ExportFixture.h"
#include "uBrowseEdit.h"
#include "uExportFrame.h"
#include "uExporterFichier.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

// The main window's export settings, in a list of their own.
struct Settings {
    // Each action is created with its name and the list; the frame reads and writes these through
    // bind.
    TQXActionList list;
    TStringAction* waExportFolder = new TStringAction(QStringLiteral("waExportFolder"), &list);
    TStringAction* waExportExcelFile = new TStringAction(QStringLiteral("waExportExcelFile"), &list);
    TBooleanAction* baColumnFolder = new TBooleanAction(QStringLiteral("baColumnFolder"), &list);
    TBooleanAction* baColumnExtension = new TBooleanAction(QStringLiteral("baColumnExtension"), &list);
    TIntegerAction* iaExcelFormat = new TIntegerAction(QStringLiteral("iaExcelFormat"), &list);

    // Passes the five actions to the frame in the order bindSettings takes them.
    void bind(TExportFrame& frame)
    {
        frame.bindSettings(waExportFolder, waExportExcelFile, baColumnFolder, baColumnExtension, iaExcelFormat);
    }
};

} // namespace

class ExportFrameTest : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // The folder and format are set before bind, so the frame shows the fixture's out folder
        // from the start, as the first test checks.
        settings.waExportFolder->Value = out;
        settings.iaExcelFormat->Value = kExcelFormatXlsx;
        settings.bind(frame);
        frame.setFileBox(box.get());
        // Status messages and files to open are collected in lists instead of being shown or
        // opened, so tests can compare exactly what the frame reported.
        frame.setStatusText = [this](const QString& text) { status << text; };
        frame.OpenFile = [this](const QString& file) { opened << file; };
    }

    Settings settings;
    TExportFrame frame;
    QStringList status;
    QStringList opened;
};

TEST_F(ExportFrameTest, ControlsAndSettingsFollowEachOther)
{
    EXPECT_EQ(frame.heading->text(), QStringLiteral("Select a folder for Export"));
    EXPECT_EQ(frame.cbColumnFolder->text(), QStringLiteral("Include the column Folder"));
    EXPECT_EQ(frame.cbColumnExtension->text(), QStringLiteral("Include the column Extension"));
    EXPECT_EQ(frame.ExportBtn->text(), QStringLiteral("&Export"));
    EXPECT_EQ(frame.ExportBtn->toolTip(), QStringLiteral("Export an Excel file with the list of videos"));
    EXPECT_TRUE(frame.ExportBtn->font().bold());
    EXPECT_EQ(frame.ExportBtn->palette().color(QPalette::ButtonText), QColor(0x80, 0x00, 0x00));
    for (QWidget* control : std::initializer_list<QWidget*>{frame.folderBox->edit(), frame.folderBox->button(),
                                                             frame.cbColumnFolder, frame.cbColumnExtension,
                                                             frame.ExportBtn})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    EXPECT_EQ(frame.folderBox->text(), out);

    // Applying a setting shows it.
    settings.baColumnFolder->setValue(true);
    settings.baColumnExtension->setValue(true);
    EXPECT_TRUE(frame.cbColumnFolder->isChecked());
    EXPECT_TRUE(frame.cbColumnExtension->isChecked());
    settings.waExportFolder->setValue(QStringLiteral("/first"));
    EXPECT_EQ(frame.folderBox->text(), QStringLiteral("/first"));
    settings.waExportExcelFile->setValue(QStringLiteral("/second"));
    EXPECT_EQ(frame.folderBox->text(), QStringLiteral("/second"));

    // The user's changes set the settings.
    QTest::mouseClick(frame.cbColumnFolder, Qt::LeftButton, {}, frame.cbColumnFolder->rect().center());
    frame.cbColumnExtension->click();
    EXPECT_FALSE(settings.baColumnFolder->Value);
    EXPECT_FALSE(settings.baColumnExtension->Value);
    // From the keyboard and from a screen reader too.
    frame.show();
    frame.cbColumnFolder->setFocus();
    // The Space key and the accessible toggle action each set the setting back to true.
    QTest::keyClick(frame.cbColumnFolder, Qt::Key_Space);
    EXPECT_TRUE(settings.baColumnFolder->Value);
    ASSERT_TRUE(doAccessibleAction(frame.cbColumnExtension, QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(settings.baColumnExtension->Value);
    // Both the folder box's chosen signal and finishing an edit in its text field write the export
    // folder setting.
    emit frame.folderBox->chosen(QStringLiteral("/chosen"));
    EXPECT_EQ(settings.waExportFolder->Value, QStringLiteral("/chosen"));
    frame.folderBox->edit()->setText(QStringLiteral("/typed"));
    emit frame.folderBox->edit()->editingFinished();
    EXPECT_EQ(settings.waExportFolder->Value, QStringLiteral("/typed"));
}

TEST_F(ExportFrameTest, ExportWritesTheListInListOrderAndOpensTheFile)
{
    // a2 is added before a1 in the same folder. The export keeps that order (A4 is a2, A5 is a1),
    // so rows follow the list rather than name order.
    addVideo(QStringLiteral("/videos/B/"), QStringLiteral("b1.mp4"), 1200);
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a2.mp4"), 1500);
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a1.mp4"), 1500);
    settings.baColumnExtension->setValue(true);
    frame.ExportBtn->click();

    ASSERT_EQ(opened.size(), 1);
    const QString file = opened.first();
    // The file goes directly into out, named with an eight-digit and a six-digit number and the
    // .xlsx suffix of kExcelFormatXlsx.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(out)
                                   + QStringLiteral("/MovariumExport_\\d{8}_\\d{6}\\.xlsx$"))
                    .match(file)
                    .hasMatch())
        << file.toStdString();
    EXPECT_EQ(status, QStringList({QStringLiteral("Exported to ") + file}));
    const QJsonObject book = readWorkbook(file);
    ASSERT_EQ(sheetNames(book), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    const QJsonObject a = sheets(book).at(0).toObject();
    EXPECT_EQ(text(a, QStringLiteral("A4")), QStringLiteral("a2"));
    EXPECT_EQ(text(a, QStringLiteral("A5")), QStringLiteral("a1"));
    // Rows start at 4 below a header row 3. Column G holds Extension here because
    // baColumnExtension was turned on.
    EXPECT_EQ(text(a, QStringLiteral("G3")), QStringLiteral("Extension"));
    EXPECT_EQ(box->Count(), 3);
}

TEST_F(ExportFrameTest, AFailedExportSaysWhyAndOpensNothing)
{
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a1.mp4"), 1500);
    const QString missing = dir.file(QStringLiteral("missing"));
    settings.waExportFolder->setValue(missing);
    // An export folder that does not exist gives an empty path, one status message naming the
    // folder, and nothing opened.
    EXPECT_EQ(frame.doExport(), QString());
    EXPECT_EQ(status, QStringList({QStringLiteral("Export aborted: the folder ") + missing
                                   + QStringLiteral(" does not exist")}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ExportFrameTest, AMissingConverterKeepsTheXlsxAndSaysSo)
{
    addVideo(QStringLiteral("/videos/A/"), QStringLiteral("a1.mp4"), 1500);
    // Format 43 with a converter path that does not exist: the .xlsx is kept, the status says so,
    // and that file is still opened.
    settings.iaExcelFormat->setValue(43);
    frame.Converter = QStringLiteral("/nonexistent/ssconvert");
    const QString file = frame.doExport();
    EXPECT_TRUE(file.endsWith(QStringLiteral(".xlsx"))) << file.toStdString();
    EXPECT_EQ(status, QStringList({QStringLiteral("/nonexistent/ssconvert is not installed: the export was kept as ")
                                   + file}));
    EXPECT_EQ(opened, QStringList({file}));
}
