/*
 * Carries the files a directory walk hands over through lookup, metadata reading and storage, on
 * one writer thread and a pool of reader threads that all share FLock and its queues. put()
 * appends to FInput; the writer drains it in chunks, sort() looks each chunk up and appends one
 * slot per file to FOrder, and files that need reading also become jobs in FJobs. Readers turn
 * jobs into filled slots, while the writer pops finished slots from the head of FOrder, so storage
 * keeps walk order, and writes them in batches. finish() closes input, joins the writer, and only
 * then stops and joins the readers.
 */
#include "uScanStream.h"

#include "uExif.h"
#include "uExifSession.h"
#include "uProcess.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>

TScanStream::TScanStream(sqlite3* base, TRecordMaker maker, const std::atomic<bool>& abortFlag, int readers)
    : FBase(base), FMaker(std::move(maker)), FAbort(abortFlag)
{
    // The writer starts first; at least one reader is always started, because a job's slot stays
    // ssWaiting until a reader fills it, and with no reader the writer's head would never advance.
    FWriter = std::thread([this] { writerLoop(); });
    for (int i = 0; i < std::max(1, readers); ++i)
        FReaders.emplace_back([this] { readerLoop(); });
}

TScanStream::~TScanStream()
{
    // A finish() already called is harmless here: its threads are no longer joinable, so this call
    // only sets flags and notifies.
    finish();
}

int TScanStream::defaultReaders()
{
    // At least two even where Qt reports a single core or cannot tell and answers 1.
    return std::max(2, QThread::idealThreadCount());
}

bool TScanStream::put(TFileFacts facts)
{
    std::unique_lock lock(FLock);
    // FHeld counts a file from put() until the writer pops its slot, so it covers FInput and
    // FOrder alike; the 513th file waits until the writer pops a head. Abort or a gone writer also
    // ends the wait.
    FRoom.wait(lock, [this] { return FHeld < kMaxHeld || aborted() || FWriterGone; });
    if (aborted() || FWriterGone)
        return false;
    FInput.push_back(std::move(facts));
    ++FHeld;
    FWriterWake.notify_one();
    return true;
}

void TScanStream::finish()
{
    {
        std::lock_guard lock(FLock);
        FInputClosed = true;
    }
    FWriterWake.notify_one();
    // The writer is joined before readers are told to stop: its loop ends only once FOrder is
    // empty, which needs every job read first.
    if (FWriter.joinable())
        FWriter.join();
    {
        std::lock_guard lock(FLock);
        // Readers return only when FJobs is also empty, so jobs left over still go through before
        // the join.
        FReadersStop = true;
    }
    FReaderWake.notify_all();
    for (std::thread& reader : FReaders) {
        if (reader.joinable())
            reader.join();
    }
}

void TScanStream::wake()
{
    // Taken and let go, so that a waiter between its test and its wait still hears it.
    { std::lock_guard lock(FLock); }
    FWriterWake.notify_all();
    FReaderWake.notify_all();
    FRoom.notify_all();
}

TScanStream::TSlot* TScanStream::slot(quint64 seq)
{
    // The first test keeps seq - FFirstSeq from wrapping. With FFirstSeq 10 and three slots, seqs
    // 10 to 12 are found, and 9 or 13 give nullptr.
    if (seq < FFirstSeq || seq - FFirstSeq >= FOrder.size())
        return nullptr;
    return &FOrder[static_cast<size_t>(seq - FFirstSeq)];
}

void TScanStream::writerLoop()
{
    runInBackground();
    try {
        // One record is made only for its table, which the catalogue writer is bound to.
        std::unique_ptr<TDriveFichier> sample = FMaker();
        TCatalogueWriter writer(FBase, *sample->FTable);
        std::vector<TStoreItem> batch;
        QElapsedTimer batchAge;
        for (;;) {
            std::vector<TFileFacts> fresh;
            {
                std::unique_lock lock(FLock);
                const auto headReady = [this] { return !FOrder.empty() && FOrder.front().state != ssWaiting; };
                // An open batch waits only for what is left of its kBatchMs, so it is flushed on
                // time: a batch 150 ms old waits 50 ms, and one past 200 ms waits 0.
                const int waitMs = batch.empty() ? kBatchMs : std::max<int>(0, kBatchMs - batchAge.elapsed());
                FWriterWake.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
                    return !FInput.empty() || headReady() || (FInputClosed && FOrder.empty());
                });
                // At most kBatchRows files are taken per pass; any rest keeps the wait predicate
                // true, so the next pass takes it at once.
                while (!FInput.empty() && static_cast<int>(fresh.size()) < kBatchRows) {
                    fresh.push_back(std::move(FInput.front()));
                    FInput.pop_front();
                }
            }
            // The lookup runs without FLock held, so put() and the readers carry on meanwhile.
            if (!fresh.empty())
                sort(writer, fresh);

            bool ended = false;
            {
                std::lock_guard lock(FLock);
                // The walk's order: a file is stored once every file before it is. After
                // an abort, the first file left (its read cut short) leaves all after it.
                while (!FOrder.empty() && FOrder.front().state != ssWaiting) {
                    TSlot& head = FOrder.front();
                    if (aborted() && head.state == ssLeft)
                        FCutShort = true;
                    // Once FCutShort is set it stays set: later slots, ready ones too, are popped
                    // and uncounted from FHeld but never stored.
                    if (head.state == ssReady && !FCutShort)
                        batch.push_back(std::move(head.item));
                    FOrder.pop_front();
                    ++FFirstSeq;
                    --FHeld;
                }
                ended = FInputClosed && FInput.empty() && FOrder.empty();
            }
            FRoom.notify_all();
            // The age counts from the first item entering an empty batch and is reset after each
            // write.
            if (!batch.empty() && !batchAge.isValid())
                batchAge.start();
            if (!batch.empty()
                && (ended || aborted() || static_cast<int>(batch.size()) >= kBatchRows
                    || batchAge.elapsed() >= kBatchMs)) {
                write(writer, batch);
                batchAge.invalidate();
            }
            if (ended)
                break;
        }
    } catch (...) {
        // The stream ends here; what was stored stays.
    }
    {
        std::lock_guard lock(FLock);
        // FWriterGone makes put() answer false from now on; FReadersStop lets readers leave once
        // the jobs are drained.
        FWriterGone = true;
        FReadersStop = true;
    }
    FReaderWake.notify_all();
    FRoom.notify_all();
}

void TScanStream::sort(TCatalogueWriter& writer, std::vector<TFileFacts>& fresh)
{
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(fresh.size()));
    for (const TFileFacts& facts : fresh)
        captions.append(facts.caption);
    int rc = SQLITE_OK;
    // One query for the whole chunk; rows[i] is read as the answer for fresh[i].
    const std::vector<TStoredRow> rows = writer.lookUp(captions, rc);

    std::lock_guard lock(FLock);
    for (size_t i = 0; i < fresh.size(); ++i) {
        TFileFacts& facts = fresh[i];
        // The new slot's number is its position in the whole stream. With FFirstSeq 100 and five
        // slots held, it gets 105, which slot() later maps back to index 5.
        const quint64 seq = FFirstSeq + FOrder.size();
        TSlot& slot = FOrder.emplace_back();
        if (rc != SQLITE_OK) {
            // A catalogue that could not answer may hold the file: a new row would be its double.
            slot.state = ssLeft;
            ++FFailures;
            FLastError = rc;
            continue;
        }
        const TStoredRow& row = rows[i];
        // Known, and not written since its row was: listed again as stored.
        if (row.numero != 0 && fileTimeToDateTime(facts.sr.lastWriteTime) <= row.written) {
            slot.state = ssReady;
            slot.item.row = row;
            slot.item.path = facts.path();
            continue;
        }
        // Every other file goes to the readers, and its slot stays ssWaiting until one fills it.
        FJobs.push_back(TJob{seq, std::move(facts), row});
    }
    FReaderWake.notify_all();
}

void TScanStream::readerLoop()
{
    runInBackground();
    // This thread's reads go through one tool kept open for the stream.
    TExifListing listing(&FAbort);
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FLock);
            // After an abort the jobs still go through: their reads end at once.
            FReaderWake.wait(lock, [this] { return !FJobs.empty() || FReadersStop; });
            if (FJobs.empty())
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        std::unique_ptr<TDriveFichier> record;
        try {
            // Each job gets a fresh record; any exception while filling or reading it leaves the
            // file as ssLeft.
            record = FMaker();
            record->fillFromFile(job.facts.folder, job.facts.sr, job.facts.caption);
            record->readMetadata();
        } catch (...) {
            record.reset();
        }
        // A file whose read an abort cut short is left for the next scan.
        const bool cut = exifReadAborted();
        {
            std::lock_guard lock(FLock);
            if (TSlot* s = slot(job.seq)) {
                if (!record || cut) {
                    s->state = ssLeft;
                } else {
                    s->state = ssReady;
                    s->item.record = std::move(record);
                    s->item.row = job.row;
                    s->item.root = job.facts.root;
                    s->item.serial = job.facts.serial;
                }
            }
        }
        // Each filled slot may be the head the writer waits for.
        FWriterWake.notify_one();
    }
}

void TScanStream::write(TCatalogueWriter& writer, std::vector<TStoreItem>& batch)
{
    const int rc = writer.store(batch);
    const int count = static_cast<int>(batch.size());
    // The batch is emptied whether or not the store succeeded; on failure every file in it counts
    // as a failure.
    batch.clear();
    if (rc == SQLITE_OK) {
        emit stored(count);
        return;
    }
    std::lock_guard lock(FLock);
    FFailures += count;
    FLastError = rc;
}
