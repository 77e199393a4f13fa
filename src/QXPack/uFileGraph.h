#pragma once

#include "uBuildThread.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <gst/gst.h>

class TAudioMan;
class TAudioNotifier;
class TFilterRec;
class TTimerNavman;
class TVideoMan;
class TVideoNotifier;

// The graph of one file in the navigation manager's graph: the splitter, a
// notifier and a decoder per stream, and the renderers of the video and the
// audio manager. build runs on the build thread; what it has to do to widgets
// goes through runOnUi.
class TFileGraph : public QObject {
    Q_OBJECT
public:
    TFileGraph(TTimerNavman* navman, TVideoMan* vidman, TAudioMan* audman, QObject* owner = nullptr);
    ~TFileGraph() override;

    // The three filters the next build puts in the graph.
    TFilterRec* SplitterSource = nullptr;
    TFilterRec* Videodecoder = nullptr;
    TFilterRec* AudioDecoder = nullptr;

    TVideoNotifier* VideoNotifier() const { return FVideoNotifier.get(); }
    TAudioNotifier* AudioNotifier() const { return FAudioNotifier.get(); }

    // Runs a piece of work on the user-interface thread and waits for it; the
    // default runs it at once (a build on the user-interface thread).
    std::function<bool(const std::function<void()>&)> runOnUi;
    // Video is ready: the view frame lays itself out again (user-interface thread).
    std::function<void()> OnVideoReady;

    // The longest a build waits on a file: for its streams, then for its first
    // picture and sound. A file that shows neither by then cannot be read.
    static constexpr int kBuildBoundMs = 1800;

    // Tears the previous file's graph down and makes fresh notifiers.
    bool kill();
    // Builds the graph of the file, beginning with kill. A stream that cannot
    // be connected is left out; brError when neither a picture nor a sound
    // stream connects, or the graph does not preroll within the bound.
    TBuildResult build(const QString& wFichier);

    // The private records, or the registered ones, for the next build.
    void usePrivateFilters();
    void donotusePrivateFilters();

private:
    enum TLink { lkNone, lkDecoded, lkDirect };
    // Splitter stream -> notifier -> decoder -> renderer, or, when direct is
    // allowed and the renderer takes the stream, notifier -> renderer; on
    // failure nothing of the stream stays linked.
    TLink connectStream(GstPad* stream, GstElement* notifier, GstElement* decoder, GstElement* renderer, bool direct);
    // Brings the graph to paused; false on an error or past the deadline.
    bool preroll(const QDeadlineTimer& deadline);
    void newNotifiers();
    bool onUi(const std::function<void()>& fn);

    TTimerNavman* FNavman;
    TVideoMan* FVidman;
    TAudioMan* FAudman;
    std::unique_ptr<TVideoNotifier> FVideoNotifier;
    std::unique_ptr<TAudioNotifier> FAudioNotifier;
};
