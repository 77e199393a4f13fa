#include "AccessibleSupport.h"
#include "MediaClips.h"
#include "TestSupport.h"
#include "uBaseCommon.h"
#include "uHive.h"
#include "uOptionsFrame.h"
#include "uPreferences.h"
#include "uQXAppliMan.h"
#include "uScriptAction.h"
#include "umain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

const QString kProgramKey = QStringLiteral("Software\\Tessaly\\Movarium");

// The main window on a fresh home with the private filters of a fresh
// installation, started over the settings a test wrote first, with its options
// page (F10) open.
class OptionsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(dir.file(QStringLiteral("common/Tessaly")));
        QFile::link(MediaClips::builtPrivateFolder(), dir.file(QStringLiteral("common/Tessaly/Private Filters")));
    }

    void TearDown() override { stop(); }

    void start()
    {
        base = std::make_unique<TBaseCommon>();
        form = std::make_unique<TMainForm>(base.get());
        form->prefs->setProgramFolder(dir.path() + QLatin1Char('/'));
        form->show();
        QApplication::processEvents();
        form->am->recuperer<TCheckAction>(QStringLiteral("caOptions"))->setChecked(true);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(form->OptionsFrame->isVisible());
    }

    // The window goes without a close, so nothing is saved; a portable store
    // still writes its ini file as it goes, which the next start would find.
    void stop()
    {
        form.reset();
        base.reset();
        QFile::remove(dir.file(QStringLiteral("Movarium.ini")));
        THive().deleteKeyTree(QStringLiteral("Software\\Tessaly"));
    }

    void writeHive()
    {
        THive hive;
        ASSERT_TRUE(hive.createKey(kProgramKey + QStringLiteral("\\MainForm")));
        ASSERT_TRUE(hive.setString(kProgramKey, QStringLiteral("Version"), QStringLiteral("an earlier run")));
    }

    QAbstractButton* modeButton(TSavePreferences mode) const { return form->OptionsFrame->modeGroup()->button(mode); }

    FreshHome dir;
    std::unique_ptr<TBaseCommon> base;
    std::unique_ptr<TMainForm> form;
};

} // namespace

// Whatever device makes "Portable Mode (USB key)" the checked choice, the
// settings leave the hive at once.
TEST_F(OptionsPageTest, ChoosingPortableByAnyMeansDeletesTheHiveKey)
{
    const struct {
        const char* way;
        std::function<bool(QAbstractButton* normal, QAbstractButton* portable)> choose;
    } ways[] = {
        {"arrow key from Normal",
         [](QAbstractButton* normal, QAbstractButton*) {
             normal->setFocus();
             QTest::keyClick(normal, Qt::Key_Down);
             return true;
         }},
        {"space bar",
         [](QAbstractButton*, QAbstractButton* portable) {
             portable->setFocus();
             QTest::keyClick(portable, Qt::Key_Space);
             return true;
         }},
        {"accessible toggle", [](QAbstractButton*, QAbstractButton* portable) {
             return doAccessibleAction(portable, QAccessibleActionInterface::toggleAction());
         }},
        // A radio lists only its toggle, but a tool may press any button.
        {"accessible press", [](QAbstractButton*, QAbstractButton* portable) {
             return doAccessibleAction(portable, QAccessibleActionInterface::pressAction());
         }},
        {"mouse",
         [](QAbstractButton*, QAbstractButton* portable) {
             // On the round mark: the radio's row is wider than its text.
             QTest::mouseClick(portable, Qt::LeftButton, {}, QPoint(8, portable->height() / 2));
             return true;
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        writeHive();
        start();
        ASSERT_EQ(form->prefs->mode(), spRegistre);
        ASSERT_TRUE(modeButton(spRegistre)->isChecked());
        // The screen reader's press is a click that comes a moment later.
        if (w.choose(modeButton(spRegistre), modeButton(spPortable)))
            EXPECT_TRUE(pumpUntil([this] { return form->prefs->mode() == spPortable; }, 2000));
        else
            ADD_FAILURE() << "the radio offers no such action";
        EXPECT_TRUE(modeButton(spPortable)->isChecked());
        EXPECT_FALSE(THive().keyExists(kProgramKey));
        stop();
    }
}

// The page shows the mode found at start-up by checking its radio itself; that
// choice is no user's, and neither the hive nor the ini file it found may go.
TEST_F(OptionsPageTest, ShowingTheModeFoundAtStartDeletesNothing)
{
    const QString ini = dir.file(QStringLiteral("Movarium.ini"));
    const QByteArray iniText("[]\nVersion=an earlier run\n\n[MainForm]\nListeLeft=False\n");
    const struct {
        TSavePreferences mode;
        std::function<void()> write;
        std::function<bool()> stillThere;
    } stores[] = {
        {spRegistre, [this] { writeHive(); }, [] { return THive().keyExists(kProgramKey); }},
        {spPortable, [this, &ini, &iniText] { dir.write(QStringLiteral("Movarium.ini"), iniText); },
         [&ini, &iniText] { return readAll(ini) == iniText; }},
    };
    for (const auto& s : stores) {
        SCOPED_TRACE(s.mode);
        s.write();
        start();
        EXPECT_EQ(form->prefs->mode(), s.mode);
        EXPECT_TRUE(modeButton(s.mode)->isChecked());
        EXPECT_TRUE(s.stillThere());
        // Showing the mode again, as every switch does, chooses nothing either.
        form->OptionsFrame->showMode(spNone);
        form->OptionsFrame->showMode(s.mode);
        EXPECT_EQ(form->prefs->mode(), s.mode);
        EXPECT_TRUE(s.stillThere());
        if (s.mode == spPortable) {
            EXPECT_FALSE(form->caListeLeft->Checked()); // the ini file's settings were read
        }
        stop();
    }
}

// The other choices of the page follow the screen reader's toggle and the
// keyboard as well as the mouse.
TEST_F(OptionsPageTest, TheOtherChoicesFollowTheKeyboardAndTheScreenReader)
{
    start();
    form->iaHWDecoder->setValue(0);
    QAbstractButton* none = form->OptionsFrame->hwGroup()->button(0);
    form->OptionsFrame->pages()->setCurrentIndex(3);
    none->setFocus();
    QTest::keyClick(none, Qt::Key_Down);
    EXPECT_EQ(form->iaHWDecoder->Value, 1);
    ASSERT_TRUE(doAccessibleAction(form->OptionsFrame->hwGroup()->button(2), QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(form->iaHWDecoder->Value, 2);

    for (QCheckBox* box : {form->OptionsFrame->usePrivateFiltersBox(), form->OptionsFrame->cuvidBox()}) {
        SCOPED_TRACE(box->text().toStdString());
        TBooleanAction* setting =
            box == form->OptionsFrame->usePrivateFiltersBox() ? form->baUsePrivateFilters : form->baEnableCuvidDXVA;
        const bool before = setting->Value;
        ASSERT_TRUE(doAccessibleAction(box, QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(setting->Value, !before);
        EXPECT_EQ(box->isChecked(), !before);
    }
}
