#pragma once

#include <QString>
#include <QStringList>

// What the program's own command line names, once Qt has taken its options
// (-platform, -style...) out: the files to open, in order, and the options the
// program does not know.
struct TCommandLine {
    QStringList files;
    QStringList unknownOptions;
};

// How many leading arguments Qt may read its options from: those before "--",
// so that a file after it is never taken for one of Qt's options.
int qtArgumentCount(int argc, const char* const* argv);

// arguments: the program first, as QCoreApplication::arguments() gives them,
// then "--" and the arguments Qt was not shown. After "--" every argument is a
// file; before it, one that begins with "-" is an unknown option. A file: URL
// becomes its local path; a relative path is taken from the current folder.
TCommandLine parseCommandLine(const QStringList& arguments);
