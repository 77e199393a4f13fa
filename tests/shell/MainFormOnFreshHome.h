#pragma once

// The main window as the program starts it on a fresh home.
#include "MediaClips.h"
#include "TestSupport.h"
#include "uPreferences.h"
#include "umain.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

// Puts the private filters built with the tests in the home's common data
// folder, where a fresh installation puts them.
inline void installPrivateFilters(const FreshHome& home)
{
    QDir().mkpath(home.file(QStringLiteral("common/Tessaly")));
    QFile::link(MediaClips::builtPrivateFolder(), home.file(QStringLiteral("common/Tessaly/Private Filters")));
}

// The main window with its program folder in the home, shown and settled.
inline std::unique_ptr<TMainForm> shownMainForm(TBaseCommon* base, const FreshHome& home)
{
    auto form = std::make_unique<TMainForm>(base);
    form->prefs->setProgramFolder(home.path() + QLatin1Char('/'));
    form->show();
    QApplication::processEvents();
    return form;
}
