/*
 * Splits the command line between Qt and the program: qtArgumentCount gives Qt only the arguments
 * before the first "--", and parseCommandLine turns the rest into unknown options and absolute,
 * cleaned file paths, in order.
 */
#include "uCommandLine.h"

#include <QDir>
#include <QUrl>

#include <cstring>

namespace {

const QString kEndOfOptions = QStringLiteral("--");

// File managers may hand over file: URLs rather than paths.
QString localPath(const QString& argument)
{
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (url.isValid() && url.isLocalFile())
            return QDir::cleanPath(url.toLocalFile());
    }
    // A relative argument is taken from the current folder, and cleanPath folds "." and ".." away:
    // "a/../b.mp4" run in /videos gives /videos/b.mp4.
    return QDir::cleanPath(QDir::current().absoluteFilePath(argument));
}

} // namespace

int qtArgumentCount(int argc, const char* const* argv)
{
    // Starting at 1 keeps the program name from counting; with no "--", every argument goes to Qt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    }
    return argc;
}

TCommandLine parseCommandLine(const QStringList& arguments)
{
    TCommandLine line;
    bool options = true;
    // The program name is skipped. Only the first "--" ends the options, so a later "--" is taken
    // as a file, and empty arguments are dropped.
    for (const QString& argument : arguments.mid(1)) {
        if (options && argument == kEndOfOptions)
            options = false;
        else if (options && argument.startsWith(QLatin1Char('-')))
            line.unknownOptions.append(argument);
        else if (!argument.isEmpty())
            line.files.append(localPath(argument));
    }
    return line;
}
