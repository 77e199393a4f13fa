#include "uProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>

#include <cerrno>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Weight 335 against 1024 for normal threads: a third of a processor's share.
constexpr int kBackgroundNice = 5;

} // namespace

bool runCaptured(const QString& program, const QStringList& arguments, const QString& workingFolder, int timeoutMs,
                 TCapturedRun& run)
{
    run = TCapturedRun();
    if (program.isEmpty())
        return false;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // A group of its own, so that an overrun also stops what the child started
    // (a wrapper script's tool would otherwise keep running).
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    QElapsedTimer clock;
    clock.start();
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(std::max(timeoutMs, 0)))
        return false;

    const qint64 left = std::max<qint64>(timeoutMs - clock.elapsed(), 0);
    process.waitForFinished(static_cast<int>(left));
    if (process.state() == QProcess::NotRunning) {
        run.finished = true;
        if (process.exitStatus() == QProcess::NormalExit)
            run.exitCode = process.exitCode();
    } else {
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        process.kill();
        process.waitForFinished(-1);
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return true;
}

QString decodeOutput(const QByteArray& bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

void runInBackground()
{
    // Nice is the thread's own on Linux, and what it starts inherits it. Counted
    // from the main thread's, so that it is the same however often it is asked.
    errno = 0;
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (errno == 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(normal + kBackgroundNice, 19));
}
