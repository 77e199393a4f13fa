#pragma once

#include "uCatalogueWriter.h"
#include "uFiles.h"

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A file as a walk met it: the one look at it, its caption and its volume.
struct TFileFacts {
    QString folder; // with its trailing "/"
    TSearchRec sr;
    QString caption;
    QString root;
    quint32 serial = 0;

    QString path() const { return folder + sr.name; }
};
Q_DECLARE_METATYPE(TFileFacts)

// The files of one listing command on their way from the walk into the
// catalogue. The walk hands them over in its order; one writer thread looks
// each batch up in the catalogue; the files it does not know, or that changed
// since they were stored, are read by a few metadata readers side by side,
// each with its own kept-open tool; the writer stores the files in the walk's
// order, a batch per transaction (at most kBatchRows files or kBatchMs of
// work). Nothing in it waits for the user-interface thread.
//
// An abort (the flag turning true, then wake()) stops the walk and cuts the
// readers' tools short at once; the files handed over up to the first one whose
// read was cut are stored, the rest are left for the next scan.
class TScanStream : public QObject {
    Q_OBJECT
public:
    using TRecordMaker = std::function<std::unique_ptr<TDriveFichier>()>;

    static constexpr int kBatchRows = 256;
    static constexpr int kBatchMs = 200;
    // Files handed over and not yet stored: the walk waits beyond this.
    static constexpr int kMaxHeld = 512;

    // Stores into the catalogue of base the records maker makes (their table
    // is the one written). readers: how many files are read at once.
    TScanStream(sqlite3* base, TRecordMaker maker, const std::atomic<bool>& abortFlag, int readers);
    // Finishes the stream.
    ~TScanStream() override;

    // Hands one file over, in walk order. Waits while the stream holds
    // kMaxHeld files; false once the stream is aborted.
    bool put(TFileFacts facts);
    // No more files: waits until every file handed over is stored or left.
    void finish();
    // Makes the stream look at its abort flag now.
    void wake();

    // Files the catalogue refused, or could not be asked about, and the SQLite
    // code of the last refusal. Read after finish().
    int failures() const { return FFailures; }
    int lastError() const { return FLastError; }

    // As many readers as the machine has cores, and at least two: the tool
    // spends part of each file waiting for the disk.
    static int defaultReaders();

signals:
    // A batch of count files was stored (from the writer thread).
    void stored(int count);

private:
    enum TSlotState { ssWaiting, ssReady, ssLeft };
    struct TSlot {
        TSlotState state = ssWaiting;
        TStoreItem item;
    };
    struct TJob {
        quint64 seq;
        TFileFacts facts;
        TStoredRow row;
    };

    void writerLoop();
    void readerLoop();
    // Looks the files up and sends those to read to the readers.
    void sort(TCatalogueWriter& writer, std::vector<TFileFacts>& fresh);
    void write(TCatalogueWriter& writer, std::vector<TStoreItem>& batch);
    bool aborted() const { return FAbort.load(); }
    // The slot of a file still in the stream, or none (under FLock).
    TSlot* slot(quint64 seq);

    sqlite3* FBase;
    TRecordMaker FMaker;
    const std::atomic<bool>& FAbort;

    std::mutex FLock;
    std::condition_variable FWriterWake;
    std::condition_variable FReaderWake;
    std::condition_variable FRoom;
    std::deque<TFileFacts> FInput;
    bool FInputClosed = false;
    // The files looked up and not yet stored, in walk order, from FFirstSeq on.
    std::deque<TSlot> FOrder;
    quint64 FFirstSeq = 0;
    std::deque<TJob> FJobs;
    bool FReadersStop = false;
    // The writer has ended: nothing more is taken.
    bool FWriterGone = false;
    int FHeld = 0;
    // A read was cut short by an abort: no file after it is stored.
    bool FCutShort = false;

    int FFailures = 0;
    int FLastError = SQLITE_OK;

    std::vector<std::thread> FReaders;
    std::thread FWriter;
};
