#pragma once

#include "uBase.h"
#include "uBlocsFrame.h"
#include "uCatalogueList.h"
#include "uDriveFichiers.h"
#include "uFilterQuery.h"
#include "uScanStream.h"
#include "uWndComponent.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QMimeData;
class TBooleanAction;
class TCheckAction;
class TIntegerAction;
class TNopeAction;
class TStringAction;
class TStringsAction;
class TQXFileBox;

// The commands the listing thread executes.
enum TOpenCmd {
    ocOpenListofFiles,
    ocOpenFolder,
    ocOpenFolderFiles,
    ocOpenPlayList,
    ocOpenAll,
    ocPasteFiles,
};

using TDriveFichierClass = std::function<std::unique_ptr<TDriveFichier>()>;

using TOpenStartEvent = std::function<void()>;
using TOpenEndEvent = std::function<void()>;
using TFolderFoundEvent = std::function<void(const QString& wfolder)>;
using TfileFoundEvent = std::function<void(TDriveFichier& sf)>;
using TTestExtensionEvent = std::function<bool(const QString& wLowerExtension)>;
using TBeforeListerEvent = std::function<bool(TDriveFichier& bf)>;
using TListCountChangeEvent = std::function<void()>;
// A walk has stored count more files.
using TFilesStoredEvent = std::function<void(int count)>;
// A command that would change the catalogue could not (read-only, locked, full):
// what it was, and the SQLite code of the refusal.
using TWriteRefusedEvent = std::function<void(const QString& command, int sqliteCode)>;
// The filter query was applied: the query, and how it was read (a query that
// cannot be read leaves the list as it was).
using TFilterQueryEvent = std::function<void(const QString& query, const TFilterQuery& read)>;

// What the file box asks of the desktop: dialogs, a confirmation and the file
// manager. Each defaults to the real thing; a test replaces the ones it meets.
// A filter is written "Description|patterns|Description|patterns".
struct TFileBoxDesktop {
    std::function<QStringList(const QString& title, const QString& filter, const QString& initialDir)> openFiles;
    std::function<QString(const QString& title, const QString& filter, const QString& initialDir)> openFile;
    std::function<QString(const QString& title, const QString& filter, const QString& initialDir)> saveFile;
    std::function<QString(const QString& title, const QString& initialDir)> chooseFolder;
    // Yes answers true.
    std::function<bool(const QString& text)> confirm;
    // Shows the file's folder with the file selected.
    std::function<void(const QString& fileName)> showInFolder;

    static TFileBoxDesktop real();
};

// "Text files (*.txt)|*.txt" as a Qt file dialog filter.
QString qtFileFilter(const QString& filter);
// Asks the desktop's file manager to show the file selected; with none
// answering, opens the file's folder.
void showFileInFolder(const QString& fileName);

// The files a playlist names, one a line (CR, LF or both end a line): blank
// lines and "#" comments are skipped, relative names are taken from base, and
// each name comes back absolute and clean. Without a byte-order mark the text
// is UTF-8, and bytes holding a NUL are no playlist at all.
QStringList playListEntries(const QByteArray& data, const QString& base);
// The local files of pasted or dropped data, in their order; other links and
// names too long for a path are left out.
QStringList pastedFileNames(const QMimeData* data);

// A command for the listing thread, with what it needs from its box taken
// when it starts: the catalogue and the record class.
struct TOpenCommand {
    TOpenCmd cmd = ocOpenFolder;
    QStringList params;
    sqlite3* base = nullptr;
    TDriveFichierClass maker;
};

// The file box's worker: waits for a command, executes it, waits again. It
// lives as long as its box. It walks, and hands the files it takes to a scan
// stream (uScanStream.h) that stores them; it tells the box what it meets
// through queued signals carrying values, in the walk's order, and never
// waits for the user-interface thread.
class TThreadOpen : public QThread {
    Q_OBJECT
public:
    explicit TThreadOpen(TQXFileBox* aOwner);
    ~TThreadOpen() override;

    // Hands the thread its next command.
    void start(const TOpenCommand& command);
    // Makes the walk and its stream look at the box's abort flag now.
    void wake();
    // Waits until the thread has ended its command, if any.
    void waitIdle();
signals:
    void openStarted();
    void folderFound(const QString& wfolder);
    void fileFound(const TFileFacts& facts);
    // The command has ended; failures files were not stored, the last for sqliteCode.
    void openEnded(int failures, int sqliteCode);

protected:
    void run() override;

private:
    void execute(const TOpenCommand& command);
    // Walks one path; answers the number of entries other than folders seen.
    int walk(const QString& path, bool subFolders);
    void readPlayList(const QString& wplaylist);
    // Hands one taken file to the stream, then announces it; false once aborted.
    bool take(const QString& folder, const TSearchRec& sr);
    bool aborted() const;
    // The catalogue caption of a file met by the walk, and its volume. The
    // files of a folder share its volume, which is asked for once per folder
    // rather than per file.
    QString captionOf(const QString& fileName, QString& root, quint32& serial);

    TQXFileBox* fOwner;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    bool FPending = false;
    bool FBusy = false;
    bool FTerminated = false;
    TOpenCommand FNext;
    // The stream of the command being executed: set and cleared by this thread
    // under FLock, read by wake() under it.
    TScanStream* FStream = nullptr;
    TDriveFichierClass FMaker;
    // Other volumes' mount points, not entered while walking whole volumes.
    QSet<QString> FStopAt;
    // The volume of the folder whose files are being taken, for one command.
    QString FVolumeFolder;
    QString FVolumeRoot;
    quint32 FVolumeSerial = 0;
};

// Brings files into the catalogue and owns the list: the records of one table
// whose Listed column is 1. Walks run on the listing thread; everything else
// on the calling thread, which is the user-interface thread.
class TQXFileBox : public TQXActionComponent {
    Q_OBJECT
public:
    explicit TQXFileBox(QObject* owner = nullptr);
    ~TQXFileBox() override;

    // Set-up.
    void setBase(sqlite3* aBase);
    void setClass(TDriveFichierClass aDriveFichierClass);
    void setTableName(const QString& aTableName);
    // Hands the list to the grid and fills the grid's drag-out list. The grid
    // must outlive the box, or be unset first.
    void setBlocsFrame(TBlocsFrame* grid);
    TBlocsFrame* BlocsFrame() const { return FBlocsFrame; }
    // The extra condition that caFiltrer adds to the list, with the values of
    // its "?"; empty adds none.
    void setWhereFiltre(const QString& condition, const QList<TSqlValue>& values = {});
    // Reads the query into the filter's condition; a query that can be read
    // turns the filter on, or off when it is empty, and joins the recent ones.
    void applyFilterQuery(const QString& query);
    void setFilter(const QString& filter) { FFilter = filter; }
    void setInitialDir(const QString& folder);
    void setPlaylistHeader(const QString& titre, const QString& slogan);

    TFileBoxDesktop Desktop = TFileBoxDesktop::real();

    // Events. Assign them before the first command: the listing thread reads
    // OnOpenTestExtension and BeforeLister while it walks.
    TOpenStartEvent OnOpenStart;
    TOpenEndEvent OnOpenEnd;
    TFolderFoundEvent OnOpenFolderFound;
    TfileFoundEvent OnOpenFileFound;
    TTestExtensionEvent OnOpenTestExtension;
    TBeforeListerEvent BeforeLister;
    TListCountChangeEvent OnListCountChange;
    TFilesStoredEvent OnFilesStored;
    TWriteRefusedEvent OnWriteRefused;
    TFilterQueryEvent OnFilterQuery;

    // Commands of the listing thread; each first ends the running one.
    void openFolder(const QString& wfolder);
    void openFolderFiles(const QString& wfolder);
    void openlistoffiles(const QStringList& sl);
    void openplaylist(const QString& wplaylist);
    void openallFiles();
    // Reads the clipboard's file list here, then walks it on the thread.
    void pastefiles();
    void openpreferredFolder();
    void openPreferredPlaylist();

    // Stops the running command and waits until it has ended, its end raised.
    // Called from a handler of the command's own events, it only asks: the
    // command then ends on its own, after the handler.
    void abort();
    bool isActive() const { return toActive; }
    // Whether the running command has been asked to stop; safe from any thread.
    bool abortRequested() const { return FsrAbort; }

    void recallFolder(const QString& wfolder);
    void listByCaption(const QString& text);
    // Empties the list; false when the catalogue refused.
    bool vider();
    void oterselection();
    void clearBase();

    // A record for the file, filled with its path, caption and last-write time
    // when the file is there; empty otherwise.
    virtual std::unique_ptr<TDriveFichier> Catch(const QString& wFileName);
    // Stores the record's file (inserted, or refreshed when known) and lists it,
    // before it answers.
    void lister(TDriveFichier& bf);
    // The files of the last command that the catalogue refused or could not be
    // asked about, and the SQLite code of the last refusal (SQLITE_FULL,
    // SQLITE_READONLY, SQLITE_BUSY...). Counted from each command's start.
    int storeFailures() const { return FStoreFailures; }
    int storeError() const { return FStoreError; }

    void saveplaylist(const QString& wplaylist, const QString& atitre, const QString& aSlogan);
    void savePreferredplaylist(const QString& atitre, const QString& aSlogan);
    // Shows the folder of the file at list position i; nothing past the end.
    void parentFolder(int i);

    int Count();
    int getCountWhere(const QString& zWhere);
    // The record at list position i, or none.
    std::unique_ptr<TDriveFichier> get(int i);
    void getFileNames(QStringList& wStrings);
    // The captions of the selected records.
    void getSelectionFileNames(const TintegerList& aSelectionList, QStringList& wStrings);
    // The full paths of the selected records, for dragging them to other programs.
    void getSelectionPaths(const TintegerList& aSelectionList, QStringList& wStrings);

    TTableSource& Source() { return FSource; }
    QString Sort() const { return FList.sort(); }

    TStringsAction* srFileNames = nullptr;
    TBooleanAction* brOpenLastFiles = nullptr;
    TStringAction* wrActiveFile = nullptr;
    TStringsAction* srOpenFiles = nullptr;
    TStringAction* wrOpenFolder = nullptr;
    TStringAction* wrRecallFolder = nullptr;
    TStringAction* wrOpenPlayList = nullptr;
    TNopeAction* nrOpenPreferredFolder = nullptr;
    TNopeAction* nrOpenPreferredPlayList = nullptr;
    TNopeAction* nrPasteFiles = nullptr;
    TNopeAction* nrOpenAll = nullptr;
    TNopeAction* nrVider = nullptr;
    TNopeAction* nrClearSelected = nullptr;
    TNopeAction* nrClearBase = nullptr;
    TNopeAction* nrAbort = nullptr;
    TStringAction* wrSavePlayList = nullptr;
    TNopeAction* nrSavePreferredPlayList = nullptr;
    TIntegerAction* irParentFolder = nullptr;
    TStringAction* wrPreferredFolderName = nullptr;
    TStringAction* wrPreferredPlayListName = nullptr;
    TStringAction* wrSort = nullptr;
    TStringAction* wrFiltre = nullptr;
    TStringAction* wrFilterQuery = nullptr;
    // The last queries that could be read, the newest first.
    TStringsAction* srRecentQueries = nullptr;
    static constexpr int kRecentQueries = 10;

    void createActions() override;
    void initActions() override;
    void connectActions() override;

protected:
    TCheckAction* crFiltrer = nullptr;

private:
    friend class TThreadOpen;

    void startCommand(TOpenCmd cmd, const QStringList& params);
    // The listing thread's events, on this thread.
    void threadStarted();
    void threadFolderFound(const QString& wfolder);
    void threadFileFound(const TFileFacts& facts);
    void threadStored(int count);
    void threadEnded(int failures, int sqliteCode);
    // Runs a handler of the thread's events; a command it starts waits for the end.
    void runThreadEvent(const std::function<void()>& fn);
    // The list with the filter as the check action stands.
    TCatalogueList& list();
    // Tells OnWriteRefused when the code is a refusal; true when the command was done.
    bool tellRefused(const QString& command, int sqliteCode);
    void prepareSource();
    void raiseListCountChange();
    bool testExtension(const QString& wLowerExtension);
    void openLastFiles(bool v);
    // A copy of the record class, valid on any thread.
    TDriveFichierClass recordMaker() const;
    std::unique_ptr<TDriveFichier> newRecord() const;

    QPointer<TBlocsFrame> FBlocsFrame;
    // Read by the listing thread and its stream, set here.
    std::atomic<bool> FsrAbort{false};
    // From a command's start here to its end raised here.
    bool toActive = false;
    // Handlers of the thread's events being run.
    int FInThreadEvent = 0;
    // A command asked for from such a handler, started once the running one has ended.
    std::optional<std::pair<TOpenCmd, QStringList>> FPendingCommand;
    int FStoreFailures = 0;
    int FStoreError = SQLITE_OK;

    QString FTitre;
    QString FSlogan;
    QString FFilter;
    QString FInitialDir;
    bool FOpenLastFiles = true;
    sqlite3* FBase = nullptr;
    TDriveFichierClass FDriveFichierClass;
    QString FTableName;
    TTableSource FSource;
    TCatalogueList FList;
    QString FWhereFiltre;
    QList<TSqlValue> FFilterValues;
    QString FPreferredFolder;
    QString FPreferredPlayList;
    std::unique_ptr<TThreadOpen> thop;
};
