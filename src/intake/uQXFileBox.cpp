/*
 * Lets the user bring video files into a SQLite catalogue and browse the catalogued rows through a
 * grid. TQXFileBox turns actions, such as open files, a folder, a playlist, pasted files or every
 * fixed disk, into commands for TThreadOpen. TThreadOpen walks the folders on its own thread and
 * hands each accepted file to a TScanStream that stores it. It reports progress through queued
 * signals, which TQXFileBox passes to its On... handlers. Only one command runs at a time: a new
 * one first aborts and waits for the running one, or is deferred while one of that command's
 * handlers is still running. TCatalogueList FList supplies the filtered, sorted rows that a
 * TBlocsFrame shows, and the dialogs go through the replaceable TFileBoxDesktop hooks.
 */
#include "uQXFileBox.h"

#include "uBlocsFrame.h"
#include "uExif.h"
#include "uFiles.h"
#include "uLog.h"
#include "uProcess.h"
#include "uScriptAction.h"
#include "uVideoFichiers.h"
#include "uVolumes.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUrl>

#include <optional>

namespace {

// Longest local file name that pastedFileNames keeps from a pasted URL list; longer names are
// dropped, not cut.
constexpr qsizetype kMaxPastedName = 65530;
// A playlist is a short text; anything larger is not one and is not read whole.
constexpr qint64 kMaxPlaylistBytes = 16 * 1024 * 1024;

// Written as "description|pattern" pairs, which qtFileFilter turns into Qt's form, here "Text
// files (*.txt)".
const QString kTextFilter = QStringLiteral("Text files (*.txt)|*.txt");
// Shown through Desktop.confirm before clearBase runs; confirm turns its "\r\n" line ends into
// "\n".
const QString kClearBaseQuestion = QStringLiteral(
    "Do you really want to empty the entire File Database ?\r\n"
    "You will need to reload them from your system to be able to use them.\r\n"
    "However, no files will be deleted from your system.\r\n"
    "Only their records in the database will be deleted.");

// An absolute, clean path; a relative one is taken from base. Only "/" makes a
// path absolute: Qt would take a leading ":/" for its embedded resources.
QString absolutePath(const QString& path, const QString& base)
{
    // Example: with base "/home/u", "clips/../a.mp4" becomes "/home/u/a.mp4". An empty path gives
    // the base itself, because cleanPath drops the trailing slash.
    return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : base + QLatin1Char('/') + path);
}

QString withTrailingSlash(const QString& folder)
{
    // An empty folder gives "/", so callers that mean "no folder" test for empty first, as
    // setInitialDir does.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Turns "desc|pat;pat|desc|pat" into Qt's "desc (pat pat);;desc (pat)". Example: "Text files
// (*.txt)|*.txt|All files (*.*)|*.*" gives "Text files (*.txt);;All files (*)". A trailing
// description with no pattern after it is dropped by the i + 1 bound.
QString qtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        // Any "(…)" at the end of the description is removed, since the patterns are written back
        // in its place. open > 0 keeps a description that is nothing but parentheses.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file; here it would only take names with a dot.
        for (QString& pattern : patterns) {
            if (pattern.trimmed() == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return result.join(QStringLiteral(";;"));
}

QStringList playListEntries(const QByteArray& data, const QString& base)
{
    QString text;
    // When the data has a byte-order mark, it decides the decoding, UTF-16 or UTF-32 included.
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*bom);
        text = decoder(data);
    } else if (data.contains('\0')) {
        return {}; // binary: no text without a byte-order mark holds a NUL
    } else {
        // Invalid UTF-8 sequences become replacement characters rather than stopping the read.
        text = QString::fromUtf8(data);
    }
    // Split by hand, not by a regular expression: one stray half of a UTF-16
    // pair would make the expression match nothing, and the whole file one name.
    QStringList entries;
    // Lines starting with '#' are skipped, so the "# " title and slogan lines that saveplaylist
    // writes are not taken for files.
    for (const QString& raw : splitLines(text)) {
        const QString line = trimControl(raw);
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            entries.append(absolutePath(line, base));
    }
    return entries;
}

// Keeps only local file URLs. A null mime object, one without URLs, or remote URLs give no names.
QStringList pastedFileNames(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        const QString name = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!name.isEmpty() && name.size() <= kMaxPastedName)
            files.append(name);
    }
    return files;
}

// Asks the desktop's file manager, over the freedesktop FileManager1 D-Bus interface, to show the
// file selected in its folder. When there is no session bus, or the call fails, it falls back to
// opening the folder with the default handler.
void showFileInFolder(const QString& fileName)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(fileName).toString()} << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(fileName).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // Asked without waiting: starting a file manager may take a while.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher is also the context object, so the connection goes away with it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
        if (w->isError())
            QDesktopServices::openUrl(folder);
        w->deleteLater();
    });
}

// Fills every hook with a Qt dialog that has no parent window. Code that must not show dialogs can
// hand TQXFileBox a TFileBoxDesktop with its own functions instead.
TFileBoxDesktop TFileBoxDesktop::real()
{
    TFileBoxDesktop d;
    // The filters arrive in the "desc|pattern" form and are converted by qtFileFilter for Qt.
    d.openFiles = [](const QString& title, const QString& filter, const QString& initialDir) {
        return QFileDialog::getOpenFileNames(nullptr, title, initialDir, qtFileFilter(filter));
    };
    d.openFile = [](const QString& title, const QString& filter, const QString& initialDir) {
        return QFileDialog::getOpenFileName(nullptr, title, initialDir, qtFileFilter(filter));
    };
    d.saveFile = [](const QString& title, const QString& filter, const QString& initialDir) {
        return QFileDialog::getSaveFileName(nullptr, title, initialDir, qtFileFilter(filter));
    };
    d.chooseFolder = [](const QString& title, const QString& initialDir) {
        return QFileDialog::getExistingDirectory(nullptr, title, initialDir, QFileDialog::ShowDirsOnly);
    };
    d.confirm = [](const QString& text) {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // No is the default button, so pressing Enter declines.
        return QMessageBox::question(nullptr, QStringLiteral("Confirm"), shown,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    d.showInFolder = showFileInFolder;
    return d;
}

// ---------------------------------------------------------------------------

TThreadOpen::TThreadOpen(TQXFileBox* aOwner) : fOwner(aOwner)
{
    // The thread starts at once and sleeps in run until start gives it a command. fOwner must
    // outlive it, which the owner's destructor ensures by resetting thop first.
    QThread::start();
}

// Sets the stop flag under the lock and wakes run, then waits for run to return. A command still
// running is finished first, which is why the owner calls abort before destroying this object.
TThreadOpen::~TThreadOpen()
{
    {
        std::lock_guard guard(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
    wait();
}

// A command given before run has picked up the previous one replaces it. FBusy is set here, not in
// run, so a waitIdle right after start waits for this command.
void TThreadOpen::start(const TOpenCommand& command)
{
    {
        std::lock_guard guard(FLock);
        FNext = command;
        FPending = true;
        FBusy = true;
    }
    FWake.notify_all();
}

// Called right after the owner sets FsrAbort. The lock keeps run from clearing FStream while the
// stream is being woken.
void TThreadOpen::wake()
{
    std::lock_guard guard(FLock);
    if (FStream)
        FStream->wake();
}

void TThreadOpen::waitIdle()
{
    // Every stage of a command looks at the abort flag within a bounded time.
    std::unique_lock lock(FLock);
    // Returns at once when no command has been given since the last one ended.
    FIdle.wait(lock, [this] { return !FBusy; });
}

bool TThreadOpen::aborted() const
{
    // The flag belongs to the owner; the stream of each command receives the same flag in its
    // constructor.
    return fOwner->FsrAbort.load();
}

void TThreadOpen::run()
{
    // The walk, and the stream's threads and tools it starts, give way to the user.
    runInBackground();
    for (;;) {
        TOpenCommand command;
        {
            std::unique_lock lock(FLock);
            // The predicate covers wake-ups that come before this wait and spurious ones.
            FWake.wait(lock, [this] { return FPending || FTerminated; });
            if (FTerminated)
                return;
            // FPending is cleared under the lock, so a start made during the command queues the
            // next one instead of being lost.
            command = std::move(FNext);
            FPending = false;
        }
        FVolumeFolder.clear(); // disks may have come and gone since the last command
        // Kept for take, which builds its BeforeLister record with the maker the command was
        // started with.
        FMaker = command.maker;
        emit openStarted();
        int failures = 0;
        int error = SQLITE_OK;
        // An exception from the walk or the stream still leads to openEnded and to FBusy being
        // cleared; without the catch, waitIdle would never return.
        try {
            // The stream is handed the abort flag and the base the command was started with, so
            // setBase after start does not change where this walk stores.
            TScanStream stream(command.base, command.maker, fOwner->FsrAbort, TScanStream::defaultReaders());
            // Stored batches refresh the list; they come before the end, which is sent after the stream ends.
            connect(&stream, &TScanStream::stored, fOwner, &TQXFileBox::threadStored, Qt::QueuedConnection);
            {
                // Published under the lock so wake, from the GUI thread, can reach the stream. The
                // guard below is declared after the stream and so runs before the stream is
                // destroyed, even on an exception.
                std::lock_guard guard(FLock);
                FStream = &stream;
            }
            const auto forget = qScopeGuard([this] {
                std::lock_guard guard(FLock);
                FStream = nullptr;
            });
            execute(command);
            stream.finish();
            // Counts are read only after finish, so they cover every file handed to the stream.
            failures = stream.failures();
            error = stream.lastError();
        } catch (...) {
            // The command ends here; its end is told all the same.
        }
        // Posted before FBusy is cleared. When waitIdle returns, this end is already queued, and
        // abort's sendPostedEvents delivers it.
        emit openEnded(failures, error);
        {
            std::lock_guard guard(FLock);
            FBusy = false;
        }
        FIdle.notify_all();
    }
}

void TThreadOpen::execute(const TOpenCommand& command)
{
    const QString here = QDir::currentPath();
    const QStringList& params = command.params;
    // A folder walks "folder/*.*"; the root already ends with its delimiter.
    const auto folderMask = [&here](const QString& folder) {
        return withTrailingSlash(absolutePath(folder, here)) + QStringLiteral("*.*");
    };
    switch (command.cmd) {
    case ocOpenListofFiles:
        // Each name is walked as itself, without going into subfolders.
        for (const QString& name : params) {
            if (aborted())
                break;
            if (!name.isEmpty())
                walk(absolutePath(name, here), false);
        }
        break;
    // ocOpenFolder also walks the subfolders; ocOpenFolderFiles takes only the folder's own files.
    case ocOpenFolder:
    case ocOpenFolderFiles:
        // An empty name would walk the whole root.
        if (!params.value(0).isEmpty())
            walk(folderMask(params.value(0)), command.cmd == ocOpenFolder);
        break;
    case ocOpenPlayList:
        readPlayList(params.value(0));
        break;
    case ocOpenAll: {
        QSet<QString> devices;
        QStringList roots;
        const QList<TMountEntry> mounts = TVolumeService::instance().mountTable();
        for (const TMountEntry& m : mounts) {
            // Every mount point, fixed or not, is a stop, so walking one disk never goes into
            // another disk mounted inside it; each fixed disk is walked from its own root.
            FStopAt.insert(m.mountPoint);
            // A disk mounted twice is walked once.
            if (devices.contains(m.majorMinor))
                continue;
            // Only fixed drives are walked. A device whose first mount is not fixed is not
            // recorded, so its later mounts are checked again.
            if (TVolumeService::instance().volumeOf(m.mountPoint).driveType == dtFixed) {
                devices.insert(m.majorMinor);
                roots.append(m.mountPoint);
            }
        }
        for (const QString& root : std::as_const(roots)) {
            if (aborted())
                break;
            walk(folderMask(root), true);
        }
        FStopAt.clear();
        break;
    }
    case ocPasteFiles:
        for (const QString& name : params) {
            if (aborted())
                break;
            const QString path = absolutePath(name, here);
            walk(path.endsWith(QLatin1Char('/')) ? path + QStringLiteral("*.*") : path, true);
        }
        break;
    }
}

int TThreadOpen::walk(const QString& path, bool subFolders)
{
    if (aborted())
        return 0;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString mask = path.mid(slash + 1);
    TFileSearch search;
    TSearchRec sr;
    // Files are looked at only when taken: the listing tells them from folders.
    bool found = search.findFirst(path, faAnyFile, sr, false);
    // Reported once for each folder walked with subfolders, even when nothing in it matches.
    if (subFolders)
        emit folderFound(folder);
    int count = 0;
    for (; found && !aborted(); found = search.findNext(sr)) {
        if (sr.attr & faDirectory) {
            // "." and ".." are skipped; entering them would walk the same folders again without
            // end.
            if (!subFolders || sr.name == QLatin1String(".") || sr.name == QLatin1String(".."))
                continue;
            const QString inner = folder + sr.name;
            // FStopAt is only filled during ocOpenAll; for every other command it is empty.
            if (FStopAt.contains(inner))
                continue;
            count += walk(inner + QLatin1Char('/') + (sr.name == mask ? QStringLiteral("*.*") : mask), true);
            continue;
        }
        ++count;
        // Only plain files are taken: a symbolic link is never followed, and a
        // device or a pipe named like a video is no video.
        if ((sr.attr & faSymLink) || !(sr.attr & faArchive))
            continue;
        // Runs the owner's extension test on this thread, with the extension lowercased. The abort
        // is checked again, since the test is user code.
        if (!fOwner->testExtension(fileExtension(sr.name).toLower()) || aborted())
            continue;
        // Gone since the listing: nothing to take.
        if (!search.statFile(sr))
            continue;
        // take fails when the stream refuses the file. That ends this folder's loop; the caller's
        // loops go on unless the abort flag is set.
        if (!take(folder, sr))
            break;
    }
    return count;
}

// A file that BeforeLister refuses is still announced through fileFound but is not stored, and the
// walk goes on. BeforeLister is called here on the listing thread.
bool TThreadOpen::take(const QString& folder, const TSearchRec& sr)
{
    TFileFacts facts;
    facts.folder = folder;
    facts.sr = sr;
    facts.caption = captionOf(folder + sr.name, facts.root, facts.serial);
    bool store = true;
    if (fOwner->BeforeLister) {
        std::unique_ptr<TDriveFichier> record = FMaker();
        record->FFilename = facts.path();
        record->Fcaption = facts.caption;
        record->FFileModifyDate = fileTimeToDateTime(sr.lastWriteTime);
        store = fOwner->BeforeLister(*record);
    }
    // Handed over before it is announced: a file announced before an abort is
    // one the stream has. Only this thread changes FStream.
    if (store && !(FStream && FStream->put(facts)))
        return false;
    emit fileFound(facts);
    return true;
}

// The volume lookup is cached per folder, so files of the same folder that come one after another
// reuse it. The caption is the serial text, "|", and the path below the volume root. Example: root
// "/media/d" and file "/media/d/v/a.mp4" give serialText(serial) + "|/v/a.mp4".
QString TThreadOpen::captionOf(const QString& fileName, QString& root, quint32& serial)
{
    const QString folder = fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    // A name with no slash has an empty folder, and its volume is looked up every time.
    if (folder.isEmpty() || folder != FVolumeFolder) {
        const TVolumeInfo volume = TVolumeService::instance().volumeOf(fileName);
        FVolumeFolder = folder;
        FVolumeRoot = volume.root;
        FVolumeSerial = volume.serial;
    }
    root = FVolumeRoot;
    serial = FVolumeSerial;
    return serialText(FVolumeSerial) + QLatin1Char('|') + fileName.mid(FVolumeRoot.size());
}

void TThreadOpen::readPlayList(const QString& wplaylist)
{
    QFile file(wplaylist);
    // An empty name, a file that cannot be opened, or one over kMaxPlaylistBytes is ignored with
    // no entries.
    if (wplaylist.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxPlaylistBytes)
        return;
    // Relative lines name files beside the playlist.
    const QStringList entries = playListEntries(file.readAll(), QFileInfo(wplaylist).absolutePath());
    for (const QString& path : entries) {
        if (aborted())
            break;
        // Each entry is walked on its own, without subfolders, as for a list of files.
        walk(path, false);
    }
}

// ---------------------------------------------------------------------------

TQXFileBox::TQXFileBox(QObject* owner)
    : TQXActionComponent(owner),
      FDriveFichierClass([] { return std::make_unique<TVideoFichier>(); }),
      thop(std::make_unique<TThreadOpen>(this))
{
    // The list starts sorted by ListName until wrSort applies another order.
    FList.setSort(QStringLiteral("ListName ASC"));
    // Queued: the thread never waits for these, and they come in the order sent.
    connect(thop.get(), &TThreadOpen::openStarted, this, &TQXFileBox::threadStarted, Qt::QueuedConnection);
    connect(thop.get(), &TThreadOpen::folderFound, this, &TQXFileBox::threadFolderFound, Qt::QueuedConnection);
    connect(thop.get(), &TThreadOpen::fileFound, this, &TQXFileBox::threadFileFound, Qt::QueuedConnection);
    connect(thop.get(), &TThreadOpen::openEnded, this, &TQXFileBox::threadEnded, Qt::QueuedConnection);
    initialize();
}

TQXFileBox::~TQXFileBox()
{
    // Stops the running command and delivers its last events while the handlers and FSource still
    // exist. Resetting thop then joins the thread before the source is closed.
    abort();
    thop.reset();
    FSource.close();
    // The grid's drag hook captures this object, so it is cleared before this object goes away.
    if (FBlocsFrame)
        FBlocsFrame->FonDragFileNames = nullptr;
}

void TQXFileBox::createActions()
{
    // Each action is parented to this object.
    srFileNames = new TStringsAction(QStringLiteral("saFileNames"), this);
    brOpenLastFiles = new TBooleanAction(QStringLiteral("baOpenlastFiles"), this);
    wrActiveFile = new TStringAction(QStringLiteral("waActiveFile"), this);
    srOpenFiles = new TStringsAction(QStringLiteral("saOpenFiles"), this);
    wrOpenFolder = new TStringAction(QStringLiteral("waOpenFolder"), this);
    wrRecallFolder = new TStringAction(QStringLiteral("waRecallFolder"), this);
    wrOpenPlayList = new TStringAction(QStringLiteral("waOpenPlayList"), this);
    nrOpenPreferredFolder = new TNopeAction(QStringLiteral("naOpenPreferredFolder"), this);
    nrOpenPreferredPlayList = new TNopeAction(QStringLiteral("naOpenPreferredPlayList"), this);
    nrPasteFiles = new TNopeAction(QStringLiteral("naPasteFiles"), this);
    nrOpenAll = new TNopeAction(QStringLiteral("naOpenAll"), this);
    nrVider = new TNopeAction(QStringLiteral("naVider"), this);
    nrClearSelected = new TNopeAction(QStringLiteral("naClearSelected"), this);
    nrClearBase = new TNopeAction(QStringLiteral("naClearBase"), this);
    nrAbort = new TNopeAction(QStringLiteral("naAbort"), this);
    wrSavePlayList = new TStringAction(QStringLiteral("waSavePlayList"), this);
    nrSavePreferredPlayList = new TNopeAction(QStringLiteral("naSavePreferredPlayList"), this);
    irParentFolder = new TIntegerAction(QStringLiteral("iaParentFolder"), this);
    wrPreferredFolderName = new TStringAction(QStringLiteral("waPreferredFolderName"), this);
    wrPreferredPlayListName = new TStringAction(QStringLiteral("waPreferredPlayListName"), this);
    wrSort = new TStringAction(QStringLiteral("waSort"), this);
    wrFiltre = new TStringAction(QStringLiteral("waFiltre"), this);
    // Before caFiltrer: loading the preferences applies the query, then the
    // filter's own state as it was saved.
    srRecentQueries = new TStringsAction(QStringLiteral("saRecentQueries"), this);
    wrFilterQuery = new TStringAction(QStringLiteral("waFilterQuery"), this);
    crFiltrer = new TCheckAction(QStringLiteral("caFiltrer"), this);
}

void TQXFileBox::initActions()
{
    // Sets the caption, shortcut and hint of one action; none is an empty shortcut.
    const auto set = [](TCustomAbstractAction* a, const char* caption, const QKeySequence& key, const char* hint) {
        a->setCaption(QString::fromUtf8(caption));
        a->setShortCut(key);
        a->setHint(QString::fromUtf8(hint));
    };
    const QKeySequence none;
    set(srFileNames, "FileNames", none, "");
    set(brOpenLastFiles, "ReOpen", none, "ReOpen the files");
    // Reopening the last files is on by default.
    brOpenLastFiles->DefaultValue = true;
    brOpenLastFiles->Value = true;
    brOpenLastFiles->ApplyWhenLoad = true;
    set(wrActiveFile, "Active File", none, "Change the active file");
    wrActiveFile->ApplyWhenLoad = true;
    set(srOpenFiles, "Open...", QKeySequence(Qt::CTRL | Qt::Key_O), "Open files");
    set(wrOpenFolder, "Folder", QKeySequence(Qt::CTRL | Qt::Key_F), "Open a folder");
    set(wrRecallFolder, "Folder", QKeySequence(Qt::CTRL | Qt::Key_F), "Recall a folder");
    set(wrOpenPlayList, "Playlist", QKeySequence(Qt::CTRL | Qt::Key_U), "Open a playlist");
    set(nrOpenPreferredFolder, "Preferred Folder", QKeySequence(Qt::Key_F7), "Open the preferred folder");
    set(nrOpenPreferredPlayList, "Preferred playlist", QKeySequence(Qt::Key_F8), "Open the preferred playlist");
    set(nrPasteFiles, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "Paste files");
    set(nrOpenAll, "All", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7), "Open all files");
    set(nrVider, "Empty", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X), "Empty the list");
    set(nrClearSelected, "Remove", QKeySequence(Qt::CTRL | Qt::Key_X),
        "Remove the selected files without destroying them");
    set(nrClearBase, "Clear the Database", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
        "Empty the whole database of files.\r\n"
        "You will need to recharge them from your system to be able to use them");
    set(nrAbort, "Abort", QKeySequence(Qt::Key_Escape), "Abort the current operations");
    set(wrSavePlayList, "Save as...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        "Save the list of files in a text file");
    set(nrSavePreferredPlayList, "Save", QKeySequence(Qt::CTRL | Qt::Key_S), "Save the playlist");
    set(irParentFolder, "Parent folder", none, "Open the parent folder of the selected file");
    set(wrPreferredFolderName, "Preferred Folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        "Change the name of the preferred folder");
    set(wrPreferredPlayListName, "Preferred playlist", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
        "Change the name of the preferred Playlist");
    // Applying only stores the name: without it a restart would forget the preferred targets.
    wrPreferredFolderName->ApplyWhenLoad = true;
    wrPreferredPlayListName->ApplyWhenLoad = true;
    set(wrSort, "Columns for Sorting", none, "Change the Columns for Sorting");
    set(wrFiltre, "Filter", none, "Filter for the database of files");
    wrFiltre->ApplyWhenLoad = true;
    crFiltrer->setTrueCaption(QStringLiteral("Apply Filter"));
    crFiltrer->setFalseCaption(QStringLiteral("Do not Filter"));
    crFiltrer->setTrueHint(QStringLiteral("Filter the list of database files"));
    crFiltrer->setFalseHint(QStringLiteral("do not filter the list of database files"));
    crFiltrer->setDefaultValue(false);
    crFiltrer->ApplyWhenLoad = true;
    set(srRecentQueries, "Recent Queries", none, "The last queries of the filter");
    set(wrFilterQuery, "Filter Query", none,
        "Filter the list: name, codec:hevc, width>=3840, duration>60, disk:...");
    wrFilterQuery->ApplyWhenLoad = true;
}

void TQXFileBox::connectActions()
{
    // Reopens the saved file names when applied.
    srFileNames->internalApply = [this](const QStringList& v) {
        if (!v.isEmpty())
            openlistoffiles(v);
    };
    // The names saved are always the file names of the list as it stands now.
    srFileNames->internalBeforeSave = [this](QStringList& v) {
        getFileNames(v);
        return true;
    };
    brOpenLastFiles->internalApply = [this](const bool& v) { openLastFiles(v); };
    // With reopening off, the saved name list is emptied, so nothing is reopened later.
    brOpenLastFiles->internalBeforeSave = [this](bool& v) {
        v = FOpenLastFiles;
        if (!FOpenLastFiles)
            srFileNames->Value.clear();
        return true;
    };
    wrActiveFile->InternalApply = [this](const QString& v) {
        if (v.isEmpty() || !QFileInfo(v).isFile())
            return;
        std::unique_ptr<TDriveFichier> record = Catch(v);
        lister(*record);
    };
    // The active file is never saved; its value is always cleared before saving.
    wrActiveFile->InternalBeforeSave = [](QString& v) {
        v.clear();
        return true;
    };
    srOpenFiles->internalPrepare = [this](QStringList& v) {
        // Example: FFilter "Videos (*.mp4)|*.mp4" gives "Videos (*.mp4)|*.mp4|All files
        // (*.*)|*.*". An empty FFilter offers only all files.
        const QString filter = (FFilter.isEmpty() ? QString() : FFilter + QLatin1Char('|'))
                             + QStringLiteral("All files (*.*)|*.*");
        v = Desktop.openFiles(QStringLiteral("Select the files to open"), filter, FInitialDir);
        // A cancelled dialog gives an empty list, and the prepare returns false.
        return !v.isEmpty();
    };
    srOpenFiles->internalApply = [this](const QStringList& v) {
        if (!v.isEmpty())
            openlistoffiles(v);
    };
    // Starts in the current value, or in FInitialDir when there is none. A cancelled dialog gives
    // an empty name and returns false.
    const auto pickFolder = [this](QString& v) {
        v = Desktop.chooseFolder(QStringLiteral("Select a folder"), v.isEmpty() ? FInitialDir : v);
        return !v.isEmpty();
    };
    wrOpenFolder->InternalPrepare = pickFolder;
    wrOpenFolder->InternalApply = [this](const QString& v) { openFolder(v); };
    wrRecallFolder->InternalPrepare = pickFolder;
    wrRecallFolder->InternalApply = [this](const QString& v) { recallFolder(v); };
    wrOpenPlayList->InternalPrepare = [this](QString& v) {
        v = Desktop.openFile(QStringLiteral("Select the playlist to open"), kTextFilter, FInitialDir);
        return !v.isEmpty();
    };
    wrOpenPlayList->InternalApply = [this](const QString& v) { openplaylist(v); };
    nrOpenPreferredFolder->internalApply = [this] { openpreferredFolder(); };
    nrOpenPreferredPlayList->internalApply = [this] { openPreferredPlaylist(); };
    nrPasteFiles->internalApply = [this] { pastefiles(); };
    nrOpenAll->internalApply = [this] { openallFiles(); };
    nrVider->internalApply = [this] { vider(); };
    nrClearSelected->internalApply = [this] { oterselection(); };
    // The database is cleared only after the user answers Yes.
    nrClearBase->internalPrepare = [this] { return Desktop.confirm(kClearBaseQuestion); };
    nrClearBase->internalApply = [this] { clearBase(); };
    nrAbort->internalApply = [this] { abort(); };
    wrSavePlayList->InternalPrepare = [this](QString& v) {
        v = Desktop.saveFile(QStringLiteral("Save the playlist as..."), kTextFilter, FInitialDir);
        return !v.isEmpty();
    };
    // The saved playlist starts with the current title and slogan as "#" lines.
    wrSavePlayList->InternalApply = [this](const QString& v) { saveplaylist(v, FTitre, FSlogan); };
    nrSavePreferredPlayList->internalApply = [this] { savePreferredplaylist(FTitre, FSlogan); };
    irParentFolder->internalApply = [this](const qint32& v) { parentFolder(v); };
    wrPreferredFolderName->InternalPrepare = pickFolder;
    // Choosing a preferred folder only stores its name; nothing is opened.
    wrPreferredFolderName->InternalApply = [this](const QString& v) { FPreferredFolder = v; };
    wrPreferredPlayListName->InternalPrepare = [this](QString& v) {
        v = Desktop.openFile(QStringLiteral("Choose the preferred playlist"), kTextFilter, FInitialDir);
        return !v.isEmpty();
    };
    wrPreferredPlayListName->InternalApply = [this](const QString& v) { FPreferredPlayList = v; };
    wrSort->InternalApply = [this](const QString& v) {
        // The text is handed to FList as it stands, as an ordering such as the default "ListName
        // ASC".
        FList.setSort(v);
        prepareSource();
    };
    wrFiltre->InternalApply = [this](const QString& v) { listByCaption(v); };
    wrFilterQuery->InternalApply = [this](const QString& v) { applyFilterQuery(v); };
    // The count text follows the list the grid shows.
    crFiltrer->internalTrueApply = [this] {
        prepareSource();
        raiseListCountChange();
    };
    // Both states run the same code, because list() reads Checked() to decide whether the filter
    // applies.
    crFiltrer->internalFalseApply = crFiltrer->internalTrueApply;
}

// ---------------------------------------------------------------------------

void TQXFileBox::setBase(sqlite3* aBase)
{
    // A walk stores into the catalogue it started with.
    abort();
    // The abort above comes first, so a running walk ends while the catalogue it started with is
    // still in place.
    FBase = aBase;
    FList.setBase(aBase);
    list().prepareSource(FSource);
}

void TQXFileBox::setClass(TDriveFichierClass aDriveFichierClass)
{
    FDriveFichierClass = std::move(aDriveFichierClass);
}

void TQXFileBox::setTableName(const QString& aTableName)
{
    FTableName = aTableName;
    FList.setTableName(aTableName);
}

void TQXFileBox::setBlocsFrame(TBlocsFrame* grid)
{
    // A previous grid loses the hook, which captures this object.
    if (FBlocsFrame && FBlocsFrame != grid)
        FBlocsFrame->FonDragFileNames = nullptr;
    FBlocsFrame = grid;
    if (grid) {
        // Other programs need where the files are, not their catalogue captions.
        grid->FonDragFileNames = [this](const TintegerList& selection, QStringList& fileNames) {
            // Dragging out the selection gives the files' paths, not their captions.
            getSelectionPaths(selection, fileNames);
        };
    }
    prepareSource();
}

void TQXFileBox::setWhereFiltre(const QString& condition, const QList<TSqlValue>& values)
{
    FWhereFiltre = condition;
    FFilterValues = values;
    prepareSource();
}

void TQXFileBox::applyFilterQuery(const QString& query)
{
    // A query that fails to parse leaves the current filter and check state unchanged.
    // OnFilterQuery is told about it either way, with the parse result.
    const TFilterQuery read = TFilterQuery::parse(query);
    if (read.ok()) {
        FWhereFiltre = read.condition().where;
        FFilterValues = read.condition().values;
        if (!read.isEmpty()) {
            QStringList& recent = srRecentQueries->Value;
            // Most recent first, with no duplicate: recent ["a","b"] and query " b " give
            // ["b","a"]. The list is then cut to kRecentQueries.
            recent.removeAll(query.trimmed());
            recent.prepend(query.trimmed());
            while (recent.size() > kRecentQueries)
                recent.removeLast();
        }
        // The filter is switched on only for a non-empty query.
        crFiltrer->_setcheck(!read.isEmpty());
    }
    if (OnFilterQuery)
        OnFilterQuery(query, read);
}

void TQXFileBox::setInitialDir(const QString& folder)
{
    // An empty folder stays empty for the dialogs; any other gets a trailing slash.
    FInitialDir = folder.isEmpty() ? folder : withTrailingSlash(folder);
}

void TQXFileBox::setPlaylistHeader(const QString& titre, const QString& slogan)
{
    FTitre = titre;
    FSlogan = slogan;
}

TCatalogueList& TQXFileBox::list()
{
    // The filter is renewed on each call. It applies only when crFiltrer exists and is checked,
    // and crFiltrer is null until createActions has run.
    FList.setFilter(FWhereFiltre, FFilterValues, crFiltrer && crFiltrer->Checked());
    return FList;
}

void TQXFileBox::prepareSource()
{
    list().prepareSource(FSource);
    if (!FBlocsFrame)
        return;
    // A video the list no longer shows (filtered out) is no longer selected.
    FList.keepListed(FBlocsFrame->FSelectedList);
    FBlocsFrame->setBlocsSource(&FSource);
}

void TQXFileBox::raiseListCountChange()
{
    if (OnListCountChange)
        OnListCountChange();
}

// Falls back to TVideoFichier records when the class was set to an empty function.
TDriveFichierClass TQXFileBox::recordMaker() const
{
    if (FDriveFichierClass)
        return FDriveFichierClass;
    return [] { return std::unique_ptr<TDriveFichier>(std::make_unique<TVideoFichier>()); };
}

std::unique_ptr<TDriveFichier> TQXFileBox::newRecord() const
{
    return recordMaker()();
}

bool TQXFileBox::testExtension(const QString& wLowerExtension)
{
    // With no handler, every extension is accepted. Walks call this on the listing thread, so the
    // handler runs there.
    return !OnOpenTestExtension || OnOpenTestExtension(wLowerExtension);
}

// ---------------------------------------------------------------------------

void TQXFileBox::runThreadEvent(const std::function<void()>& fn)
{
    // The counter tells startCommand and abort that they are being called from a handler of the
    // running command. The catch keeps it balanced when the handler throws.
    ++FInThreadEvent;
    try {
        fn();
    } catch (...) {
        // A failing handler ends its own work, not the command's.
    }
    --FInThreadEvent;
}

void TQXFileBox::threadStarted()
{
    // The store counters are reset for the new command before OnOpenStart runs.
    FStoreFailures = 0;
    FStoreError = SQLITE_OK;
    runThreadEvent([this] {
        if (OnOpenStart)
            OnOpenStart();
    });
}

void TQXFileBox::threadFolderFound(const QString& wfolder)
{
    runThreadEvent([this, &wfolder] {
        if (OnOpenFolderFound)
            OnOpenFolderFound(wfolder);
    });
}

void TQXFileBox::threadFileFound(const TFileFacts& facts)
{
    // Without a handler, no record is built.
    if (!OnOpenFileFound)
        return;
    // The handler's own record, made from the walk's facts.
    std::unique_ptr<TDriveFichier> record = newRecord();
    record->FFilename = facts.path();
    record->Fcaption = facts.caption;
    record->FFileModifyDate = fileTimeToDateTime(facts.sr.lastWriteTime);
    runThreadEvent([this, &record] { OnOpenFileFound(*record); });
}

void TQXFileBox::threadStored(int count)
{
    runThreadEvent([this, count] {
        if (OnFilesStored)
            OnFilesStored(count);
    });
}

void TQXFileBox::threadEnded(int failures, int sqliteCode)
{
    // Stored before OnOpenEnd, so the handler can read this command's failures and last SQLite
    // code.
    FStoreFailures = failures;
    FStoreError = sqliteCode;
    runThreadEvent([this] {
        if (OnOpenEnd)
            OnOpenEnd();
    });
    // Only now: a command asked for meanwhile starts after this end.
    toActive = false;
    FsrAbort = false;
    if (FPendingCommand) {
        // Only the most recent deferred request is kept, since startCommand overwrites
        // FPendingCommand. It is cleared before it starts, so it runs once.
        const auto [cmd, params] = *std::exchange(FPendingCommand, std::nullopt);
        startCommand(cmd, params);
    }
}

void TQXFileBox::startCommand(TOpenCmd cmd, const QStringList& params)
{
    // From inside a handler, this command cannot be waited for, so the new request is kept and the
    // running command is asked to stop. threadEnded starts the request.
    if (FInThreadEvent > 0 && toActive) {
        // From a handler of the running command's events: it ends first, then this starts.
        FPendingCommand = std::make_pair(cmd, params);
        FsrAbort = true;
        thop->wake();
        return;
    }
    abort();
    FsrAbort = false;
    toActive = true;
    // The command takes a copy of the base and record maker current now.
    thop->start(TOpenCommand{cmd, params, FBase, recordMaker()});
}

void TQXFileBox::abort()
{
    // Does nothing when no command is active.
    if (!toActive)
        return;
    FsrAbort = true;
    thop->wake();
    // From inside a handler, only the stop is asked for. Otherwise it waits for the thread and
    // then runs the queued events, so threadEnded has cleared toActive before this returns.
    if (FInThreadEvent > 0)
        return;
    thop->waitIdle();
    // Its last events, its end among them, in their order.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TQXFileBox::openFolder(const QString& wfolder)
{
    startCommand(ocOpenFolder, {wfolder});
}

void TQXFileBox::openFolderFiles(const QString& wfolder)
{
    startCommand(ocOpenFolderFiles, {wfolder});
}

void TQXFileBox::openlistoffiles(const QStringList& sl)
{
    startCommand(ocOpenListofFiles, sl);
}

void TQXFileBox::openplaylist(const QString& wplaylist)
{
    startCommand(ocOpenPlayList, {wplaylist});
}

void TQXFileBox::openallFiles()
{
    startCommand(ocOpenAll, {});
}

void TQXFileBox::pastefiles()
{
    // The clipboard belongs to this thread; the listing thread gets the names.
    startCommand(ocPasteFiles, pastedFileNames(QGuiApplication::clipboard()->mimeData()));
}

void TQXFileBox::openpreferredFolder()
{
    if (!FPreferredFolder.isEmpty())
        openFolder(FPreferredFolder);
}

void TQXFileBox::openPreferredPlaylist()
{
    // The preferred playlist is opened only when it names an existing file.
    if (!FPreferredPlayList.isEmpty() && QFileInfo(FPreferredPlayList).isFile())
        openplaylist(FPreferredPlayList);
}

// ---------------------------------------------------------------------------

std::unique_ptr<TDriveFichier> TQXFileBox::Catch(const QString& wFileName)
{
    // A file that cannot be found gives a record left with its defaults, its file name empty.
    std::unique_ptr<TDriveFichier> record = newRecord();
    TSearchRec sr;
    if (findFile(wFileName, sr)) {
        record->FFilename = wFileName;
        record->Fcaption = fileCaption(wFileName);
        record->FFileModifyDate = fileTimeToDateTime(sr.lastWriteTime);
    }
    return record;
}

// Stores one file now, on this thread, along the same road a walk uses. It skips a name without a
// slash, a file that cannot be found or is not a plain file, and one BeforeLister refuses.
void TQXFileBox::lister(TDriveFichier& bf)
{
    TFileFacts facts;
    const qsizetype slash = bf.FFilename.lastIndexOf(QLatin1Char('/'));
    // Not found by its search: a file that vanished is skipped, not stored empty.
    if (slash < 0 || !findFile(bf.FFilename, facts.sr) || !(facts.sr.attr & faArchive))
        return;
    if (BeforeLister && !BeforeLister(bf))
        return;
    facts.folder = bf.FFilename.left(slash + 1);
    const TVolumeInfo volume = TVolumeService::instance().volumeOf(bf.FFilename);
    facts.root = volume.root;
    facts.serial = volume.serial;
    facts.caption = serialText(volume.serial) + QLatin1Char('|') + bf.FFilename.mid(volume.root.size());
    // The same road as a walk's files, for this one file, waited for here.
    const std::atomic<bool> never{false};
    TScanStream stream(FBase, recordMaker(), never, 1);
    stream.put(std::move(facts));
    stream.finish();
    if (stream.failures() > 0) {
        // Failures add to those of the last command, and the error replaces the last one.
        FStoreFailures += stream.failures();
        FStoreError = stream.lastError();
    }
}

void TQXFileBox::openLastFiles(bool v)
{
    // When on, the saved file names are reopened and the saved active file is shown. When off,
    // both values are emptied.
    FOpenLastFiles = v;
    if (v) {
        srFileNames->apply();
        wrActiveFile->apply();
    } else {
        srFileNames->Value.clear();
        wrActiveFile->Value.clear();
    }
}

// ---------------------------------------------------------------------------

void TQXFileBox::recallFolder(const QString& wfolder)
{
    abort();
    if (OnOpenStart)
        OnOpenStart();
    // Below the folder itself, not its namesakes: "/a/Clips" must not bring back "/a/Clips2".
    const int rc = list().listFolder(withTrailingSlash(QDir::cleanPath(wfolder)));
    if (OnOpenEnd)
        OnOpenEnd();
    raiseListCountChange();
    tellRefused(QStringLiteral("Recall a folder"), rc);
}

void TQXFileBox::listByCaption(const QString& text)
{
    abort();
    // When emptying the list is refused, no search is made.
    if (!vider())
        return;
    if (OnOpenStart)
        OnOpenStart();
    const int rc = list().listCaptionsHolding(text);
    if (OnOpenEnd)
        OnOpenEnd();
    raiseListCountChange();
    tellRefused(QStringLiteral("Filter"), rc);
}

bool TQXFileBox::vider()
{
    // Returns false, leaving the selection as it was, when the list could not be emptied.
    if (!tellRefused(QStringLiteral("Empty the list"), list().empty()))
        return false;
    if (FBlocsFrame)
        FBlocsFrame->viderSelection();
    raiseListCountChange();
    return true;
}

void TQXFileBox::oterselection()
{
    if (!FBlocsFrame)
        return;
    // Removes only the grid's selected rows from the list, not from the catalogue or the disk.
    const int rc = list().unlist(FBlocsFrame->FSelectedList);
    FBlocsFrame->viderSelection();
    raiseListCountChange();
    tellRefused(QStringLiteral("Remove the selected files"), rc);
}

void TQXFileBox::clearBase()
{
    // A walk storing meanwhile would write back rows that no longer exist.
    abort();
    if (tellRefused(QStringLiteral("Clear the Database"), list().deleteAll()))
        vider();
}

bool TQXFileBox::tellRefused(const QString& command, int sqliteCode)
{
    // True only for SQLITE_OK; every other code is a refusal.
    if (sqliteCode == SQLITE_OK)
        return true;
    // Without a catalogue there is no list to change; the opening has told why.
    if (OnWriteRefused && sqliteCode != SQLITE_CANTOPEN)
        OnWriteRefused(command, sqliteCode);
    return false;
}

// ---------------------------------------------------------------------------

void TQXFileBox::saveplaylist(const QString& wplaylist, const QString& atitre, const QString& aSlogan)
{
    QStringList names;
    getFileNames(names);
    QString text;
    // Each non-empty header becomes a "# " line, which playListEntries skips when the list is read
    // back.
    for (const QString& header : {atitre, aSlogan}) {
        if (!header.isEmpty())
            text += QStringLiteral("# ") + header + QLatin1Char('\n');
    }
    for (const QString& name : std::as_const(names))
        text += name + QLatin1Char('\n');
    // QSaveFile writes to a temporary file, and commit replaces the target, so an existing
    // playlist is kept when writing fails.
    QSaveFile file(wplaylist);
    if (wplaylist.isEmpty() || !file.open(QIODevice::WriteOnly))
        return;
    // Written as UTF-8 without a byte-order mark, which playListEntries reads back as UTF-8.
    file.write(text.toUtf8());
    file.commit();
}

void TQXFileBox::savePreferredplaylist(const QString& atitre, const QString& aSlogan)
{
    // With no preferred playlist set, saveplaylist returns without writing.
    saveplaylist(FPreferredPlayList, atitre, aSlogan);
}

void TQXFileBox::parentFolder(int i)
{
    // get returns null when row i cannot be read, and nothing is shown.
    const std::unique_ptr<TDriveFichier> record = get(i);
    if (record && Desktop.showInFolder)
        Desktop.showInFolder(record->FFilename);
}

// ---------------------------------------------------------------------------

int TQXFileBox::Count()
{
    // Counts, like every read below, go through list(), so the filter is applied.
    return list().count();
}

int TQXFileBox::getCountWhere(const QString& zWhere)
{
    return list().countWhere(zWhere);
}

std::unique_ptr<TDriveFichier> TQXFileBox::get(int i)
{
    std::unique_ptr<TDriveFichier> record = newRecord();
    // A row that cannot be read gives null instead of a record left empty.
    return list().get(i, *record) ? std::move(record) : nullptr;
}

void TQXFileBox::getFileNames(QStringList& wStrings)
{
    wStrings = list().fileNames();
}

void TQXFileBox::getSelectionFileNames(const TintegerList& aSelectionList, QStringList& wStrings)
{
    // An empty selection leaves wStrings untouched.
    if (aSelectionList.count() > 0)
        wStrings = list().captionsOf(aSelectionList);
}

void TQXFileBox::getSelectionPaths(const TintegerList& aSelectionList, QStringList& wStrings)
{
    // Unlike getSelectionFileNames, this always replaces wStrings, with paths rather than
    // captions.
    wStrings = list().pathsOf(aSelectionList);
}
