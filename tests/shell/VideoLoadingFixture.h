#pragma once

#include "MainFormOnFreshHome.h"
#include "MediaClips.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "uAudioMan.h"
#include "uBaseCommon.h"
#include "uBlocsFrame.h"
#include "uBuildThread.h"
#include "uGaugeVolume.h"
#include "uHive.h"
#include "uLinkEdit.h"
#include "uNavBar.h"
#include "uOptionsFrame.h"
#include "uPreferences.h"
#include "uSavePrefs.h"
#include "uStatusBar.h"
#include "uTimerNavMan.h"
#include "uVideoFichiers.h"
#include "uViewFrame.h"
#include "umain.h"
#include "uvideoman.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

// Grey levels apart, at most, for two pictures of the same scene (a picture on
// its side or mirrored is much farther).
constexpr double kSameGrey = 10;

// The main window on a fresh home whose common data folder holds the private
// filters as a fresh installation does, with real clips in its catalogue.
class VideoLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installPrivateFilters(dir);
        base = std::make_unique<TBaseCommon>();
        form = shownMainForm(base.get(), dir);
        // Pictures are compared with ffmpeg's: without the inlay's lines over them.
        form->vidman->caInsertTextOn->_setcheck(false);
    }

    void TearDown() override
    {
        form.reset();
        base.reset();
    }

    // Catalogues a copy of a clip under a name of its own; answers its list position.
    int addClip(const QString& clip, const QString& name, int rotation = 0)
    {
        const QString path = dir.file(QStringLiteral("Videos/") + name);
        QDir().mkpath(dir.file(QStringLiteral("Videos")));
        EXPECT_TRUE(QFile::copy(clip, path));
        TVideoFichier v;
        EXPECT_TRUE(v.loadFromFilename(path));
        v.FRotation = rotation;
        EXPECT_TRUE(v.insertnew());
        form->Bframe->updateSource();
        form->displaycount();
        return FCount++;
    }

    void select(int position)
    {
        form->Bframe->FSelectedList.clear();
        form->Bframe->FSelectedList.add(position + 1);
        form->selectBloc(position);
    }

    bool ready()
    {
        return !form->ViewFrame->BuildThread->isBuilding() && !form->ViewFrame->BuildThread->hasPending() &&
               form->PanelState() == psReady && form->StatusBar->text(form->MsgPanel()) == QStringLiteral("Ready");
    }

    QString screen() const { return form->ViewFrame->rxVue->richText(); }
    // The picture rectangle of the video window's host, inside its frame.
    QRect pictureRect() const
    {
        const TRect& r = form->vidman->winrect;
        return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    }
    // The picture the panel shows.
    QImage shownPicture() const { return form->ViewFrame->PanelVideo->grab().toImage().copy(pictureRect()); }
    QString duration() const { return form->ViewFrame->NavBar->DureeLab->text(); }
    QString positionText() const { return form->ViewFrame->NavBar->CurrentEdit->text(); }
    TCheckAction* caPlay() const { return form->navman->recuperer<TCheckAction>(QStringLiteral("caPlay")); }

    FreshHome dir;
    std::unique_ptr<TBaseCommon> base;
    std::unique_ptr<TMainForm> form;

private:
    int FCount = 0;
};

