#include "uBaseCommon.h"
#include "uCommandLine.h"
#include "uExif.h"
#include "umain.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Qt reads its own options wherever they stand: it is not shown the files after "--".
    int qtArgc = qtArgumentCount(argc, argv);
    QStringList rest;
    for (int i = qtArgc; i < argc; ++i)
        rest.append(QString::fromLocal8Bit(argv[i]));
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Movarium"));
    QApplication::setOrganizationName(QStringLiteral("Tessaly"));
    const TCommandLine commandLine = parseCommandLine(QCoreApplication::arguments() + rest);
    for (const QString& option : commandLine.unknownOptions)
        std::fprintf(stderr, "movarium: unknown option %s ignored (file names that begin with \"-\" go after \"--\")\n",
                     qPrintable(option));
    installExifReader();
    // The database module comes before the window and goes after it, closing the catalogue last.
    TBaseCommon baseCommon;
    TMainForm window(&baseCommon);
    window.show();
    // Once the window stands with its settings and catalogue, as if the files were dropped on it.
    if (!commandLine.files.isEmpty())
        QMetaObject::invokeMethod(&window, [&window, &commandLine] { window.openFiles(commandLine.files); },
                                  Qt::QueuedConnection);
    return app.exec();
}
