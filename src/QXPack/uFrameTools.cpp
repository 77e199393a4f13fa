/*
 * Hooks the frame tools into the navigation manager and the overlay manager. The constructor takes
 * over the manager's position, duration and state callbacks, calling the state handler it found
 * first, and listens for segment-done messages; the destructor gives the callbacks back. Positions
 * are in 100 ns units and are multiplied by 100 only where a GStreamer seek takes nanoseconds. The
 * loop runs in three steps: armLoop makes a flushing segment seek from the position or the in mark
 * to just past the out mark, each segment-done calls wrapLoop to seek again without a flush, and
 * releaseLoop reopens the end when the loop stops while paused. Saved and copied frames are
 * decoded again from the file at the manager's position.
 */
#include "uFrameTools.h"

#include "uFrameGrab.h"
#include "uFrameNumber.h"
#include "uKeyFrames.h"
#include "uNavBar.h"
#include "uScriptAction.h"
#include "uTimerNavMan.h"
#include "uWindowLessMan.h"

#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

// Room between the frame number and the position box, at 96 dpi.
constexpr int kLabelGap = 6;

} // namespace

TFrameTools::TFrameTools(TTimerNavman* navman, TWindowLessMan* vidman, QObject* owner)
    : TQXActionComponent(owner), FNavman(navman), FVidman(vidman)
{
    initialize();
    // Every position the manager displays goes through showPosition, which keeps FShownPosition,
    // the reviewing flag, the overlay line and the frame label up to date.
    FNavman->OnDisplayPosition = [this](qint64 position) { showPosition(position); };
    // A new duration changes only the frame count, so the label is redrawn at the position already
    // shown.
    FNavman->OnDuration = [this](const QString&) { showPosition(FShownPosition); };
    // The handler already installed is kept and called first, so the tools add to it rather than
    // replace it; the destructor puts it back.
    FPreviousStateHandler = FNavman->OnStateChange;
    FNavman->OnStateChange = [this](TGrapheManState state) {
        if (FPreviousStateHandler)
            FPreviousStateHandler(state);
        // Playing ends a review: with FReviewing cleared, showKeyFrame empties the overlay line,
        // and armLoop starts the loop if it is on and both marks are set.
        if (state == gmPlaying) {
            FReviewing = false;
            showKeyFrame(FShownPosition);
            armLoop();
        }
    };
    // Segment-done is posted at the end of a segment seek; wrapLoop ignores it unless the loop is
    // armed.
    connect(FNavman, &TGrapheMan::graphMessage, this, [this](const TGraphMessage& message) {
        if (message.type == GST_MESSAGE_SEGMENT_DONE)
            wrapLoop();
    });
}

TFrameTools::~TFrameTools()
{
    // The managers are QPointers and may already be gone, and then there is nothing to unhook.
    if (FNavman) {
        FNavman->OnDisplayPosition = nullptr;
        FNavman->OnDuration = nullptr;
        FNavman->OnStateChange = FPreviousStateHandler;
    }
    if (FEdit)
        FEdit->removeEventFilter(this);
    // The label lives on the nav bar and the marks view on its slider, so they are deleted here;
    // deleting through a null pointer does nothing.
    delete FFrameLabel;
    delete FMarksView;
}

void TFrameTools::createActions()
{
    nrNextKeyFrame = new TNopeAction(QStringLiteral("naNextKeyFrame"), this);
    nrPreviousKeyFrame = new TNopeAction(QStringLiteral("naPreviousKeyFrame"), this);
    nrSaveFrame = new TNopeAction(QStringLiteral("naSaveFrame"), this);
    nrCopyFrame = new TNopeAction(QStringLiteral("naCopyFrame"), this);
    nrLoopIn = new TNopeAction(QStringLiteral("naLoopIn"), this);
    nrLoopOut = new TNopeAction(QStringLiteral("naLoopOut"), this);
    crLoop = new TCheckAction(QStringLiteral("caLoop"), this);
}

void TFrameTools::initActions()
{
    // One table sets up the six plain commands; crLoop needs true and false captions and is set up
    // apart below.
    const struct {
        TNopeAction* action;
        QKeySequence key;
        const char* caption;
        const char* hint;
    } commands[] = {
        {nrNextKeyFrame, QKeySequence(Qt::ALT | Qt::Key_Right), "Next Key Frame",
         "Go to the next key frame of the video"},
        {nrPreviousKeyFrame, QKeySequence(Qt::ALT | Qt::Key_Left), "Previous Key Frame",
         "Go to the previous key frame of the video"},
        {nrSaveFrame, QKeySequence(Qt::CTRL | Qt::Key_E), "Save Frame",
         "Save the frame shown, at the video's own size, as a PNG picture in the export folder"},
        {nrCopyFrame, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "Copy Frame",
         "Copy the frame shown, at the video's own size, to the clipboard"},
        {nrLoopIn, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), "Loop In", "Mark the frame shown as the start of the loop"},
        {nrLoopOut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), "Loop Out",
         "Mark the frame shown as the end of the loop"},
    };
    for (const auto& command : commands) {
        command.action->setShortCut(command.key);
        command.action->setCaption(QString::fromUtf8(command.caption));
        command.action->setHint(QString::fromUtf8(command.hint));
        // Commands, not settings: nothing to keep between runs.
        command.action->IncludePrefs = false;
    }
    crLoop->setShortCut(QKeySequence(Qt::CTRL | Qt::Key_L));
    crLoop->setTrueCaption(QStringLiteral("Loop"));
    crLoop->setFalseCaption(QStringLiteral("Loop"));
    crLoop->setTrueHint(QStringLiteral("Click to stop playing the loop again and again"));
    crLoop->setFalseHint(QStringLiteral("Click to play from the Loop In frame to the Loop Out frame again and again"));
    crLoop->setDefaultValue(false);
    crLoop->IncludePrefs = false;

    // The tools own the menu through a unique_ptr, not a widget, so offerMenuOn can offer it on
    // several surfaces.
    FMenu = std::make_unique<QMenu>(QStringLiteral("Review"));
    FMenu->setAccessibleName(QStringLiteral("Review"));
    FMenu->menuAction()->setToolTip(QStringLiteral("Save or copy the frame, loop a moment, go from keyframe to keyframe"));
    FMenu->addActions({nrSaveFrame, nrCopyFrame});
    FMenu->addSeparator();
    FMenu->addActions({nrLoopIn, nrLoopOut, crLoop});
    FMenu->addSeparator();
    FMenu->addActions({nrPreviousKeyFrame, nrNextKeyFrame});
}

void TFrameTools::offerMenuOn(QWidget* surface)
{
    if (!surface)
        return;
    surface->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context object, so the connection ends when the menu goes; the
    // click point is mapped from the surface to the screen.
    connect(surface, &QWidget::customContextMenuRequested, FMenu.get(),
            [menu = FMenu.get(), surface](const QPoint& at) { menu->popup(surface->mapToGlobal(at)); });
}

void TFrameTools::connectActions()
{
    nrNextKeyFrame->internalApply = [this] { goToKeyFrame(true); };
    nrPreviousKeyFrame->internalApply = [this] { goToKeyFrame(false); };
    nrSaveFrame->internalApply = [this] { saveFrame(); };
    nrCopyFrame->internalApply = [this] { copyFrame(); };
    // Loop In and Loop Out both end in armLoop through mark; toggling crLoop arms or releases the
    // loop directly.
    nrLoopIn->internalApply = [this] { mark(true); };
    nrLoopOut->internalApply = [this] { mark(false); };
    crLoop->internalTrueApply = [this] { armLoop(); };
    crLoop->internalFalseApply = [this] { releaseLoop(); };
}

void TFrameTools::setNavBar(TNavBar* bar)
{
    // The old bar loses its event filter, label and marks view before the new bar is taken, so a
    // switch leaves nothing behind on the old one.
    if (FEdit)
        FEdit->removeEventFilter(this);
    delete FFrameLabel;
    FFrameLabel = nullptr;
    // FMarksView is a QPointer, so deleting the view sets it to null by itself.
    delete FMarksView;
    FNavBar = bar;
    FEdit = bar ? bar->CurrentEdit : nullptr;
    if (!bar)
        return;
    // The label sits on the bar left of the position box and borrows the duration label's font and
    // palette, so both read alike.
    FFrameLabel = new QLabel(bar);
    FFrameLabel->setObjectName(QStringLiteral("FrameLab"));
    FFrameLabel->setAccessibleName(QStringLiteral("Frame number"));
    FFrameLabel->setToolTip(QStringLiteral("The frame shown, counted from 0, and the number of frames"));
    FFrameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FFrameLabel->setFont(bar->DureeLab->font());
    FFrameLabel->setPalette(bar->DureeLab->palette());
    FFrameLabel->show();
    // Watching the edit lets placeLabel follow it whenever the bar's layout moves or resizes the
    // box.
    FEdit->installEventFilter(this);
    // The slider's values are positions divided by 1024.
    FMarksView = new TLoopMarksView(bar->tb, 1024);
    FMarksView->setMarks(loopMarks());
    placeLabel();
    // Draws the current frame number at once instead of waiting for the next position.
    showPosition(FShownPosition);
}

void TFrameTools::placeLabel()
{
    if (!FFrameLabel || !FEdit)
        return;
    const QRect edit = FEdit->geometry();
    // The gap scales with the edit's dpi: at 144 dpi it is 6 * 144 / 96 = 9 pixels, so with the
    // edit at x 200 the label spans x 0 to 191.
    const int gap = kLabelGap * FEdit->logicalDpiX() / 96;
    // The width is clamped at 0, so an edit at the bar's left edge gives an empty label rather
    // than a negative width.
    FFrameLabel->setGeometry(0, edit.top(), std::max(0, edit.left() - gap), edit.height());
}

bool TFrameTools::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEdit && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeLabel();
    // The event is passed on in every case, so the edit still gets its moves and resizes.
    return TQXActionComponent::eventFilter(watched, event);
}

void TFrameTools::setVideo(const QString& path)
{
    FVideo = path;
    // A new file forgets the previous keyframes and the armed loop; the marks stay in FLoops under
    // each file's path, so a video opened again finds its marks.
    FKeys.clear();
    FKeysRead = false;
    FLoopArmed = false;
    FReviewing = false;
    if (FMarksView)
        FMarksView->setMarks(loopMarks());
    FShownPosition = 0;
    // FShownPosition is reset before showPosition(0), so the new video does not count as reviewed.
    showPosition(0);
}

const std::vector<qint64>& TFrameTools::keyFrames()
{
    // The file is read once: an empty result also sets FKeysRead, so a file without keyframes is
    // not read again on each step.
    if (!FKeysRead && !FVideo.isEmpty()) {
        FKeys = keyFrameTimes(FVideo);
        FKeysRead = true;
    }
    return FKeys;
}

void TFrameTools::status(const QString& text)
{
    if (setStatusText)
        setStatusText(text);
}

void TFrameTools::goToKeyFrame(bool next)
{
    const std::vector<qint64>& keys = keyFrames();
    // With no keyframes known the command does nothing.
    if (keys.empty())
        return;
    const qint64 tpf = FNavman->timeperframe();
    const qint64 position = FNavman->getposition();
    // When the helper finds no key in that direction, the position stays as it is.
    const std::optional<qint64> key = next ? nextKeyFrame(keys, position, tpf) : previousKeyFrame(keys, position, tpf);
    if (key)
        FNavman->setposition(*key, true);
}

void TFrameTools::showKeyFrame(qint64 position)
{
    // The text is empty, and the line off, unless the user is reviewing and both the keyframes and
    // the time per frame are known.
    Tligne& line = FVidman->lignes[kKeyFrameLine];
    const qint64 tpf = FNavman->timeperframe();
    QString text;
    if (FReviewing && tpf > 1 && !keyFrames().empty())
        text = isKeyFrame(keyFrames(), position, tpf) ? QStringLiteral("Key frame") : QStringLiteral("Not a key frame");
    // Nothing is pushed to the overlay when neither text nor state changed, since this runs for
    // every position shown.
    if (line.text == text && line.fActive == !text.isEmpty())
        return;
    line.text = text;
    line.fActive = !text.isEmpty();
    line.VerticalRelative = true;
    line.HorizontalAlignment = FVidman->lignes[0].HorizontalAlignment;
    // The overlay is redrawn only in text insertion mode; otherwise the line is only stored.
    if (FVidman->insertionMode() == imText)
        FVidman->insertText();
}

QImage TFrameTools::shownPicture()
{
    if (FVideo.isEmpty())
        return {};
    // The frame is decoded afresh from the file at the manager's position, at the video's size,
    // not read back from the screen.
    const QImage decoded = decodeFrameAt(FVideo, FNavman->getposition());
    if (decoded.isNull())
        return {};
    // Rotation is in degrees and passed as quarter turns: 270 gives 3.
    return shownFrame(decoded, FVidman->Rotation() / 90, FVidman->FlipHorizontal(), FVidman->FlipVertical());
}

QString TFrameTools::saveFrame()
{
    if (FVideo.isEmpty())
        return {};
    const QString folder = exportFolder ? exportFolder() : QString();
    const QFileInfo place(folder);
    // The folder must exist and be writable before anything is decoded; an empty folder, as when
    // exportFolder is not set, fails the same way.
    if (folder.isEmpty() || !place.isDir() || !place.isWritable()) {
        status(QStringLiteral("Cannot save the frame: the folder \"") + QDir::toNativeSeparators(folder)
               + QStringLiteral("\" cannot be written"));
        return {};
    }
    const QString name = frameFileName(FVideo, positionText(FNavman->getposition(), FNavman->timeperframe()));
    const QImage picture = shownPicture();
    if (picture.isNull()) {
        status(QStringLiteral("Cannot save the frame: the picture of ") + QFileInfo(FVideo).fileName()
               + QStringLiteral(" could not be decoded"));
        return {};
    }
    QString error;
    // writeNewPng gives the path written, or an empty string with the reason in error.
    const QString written = writeNewPng(picture, folder, name, error);
    if (written.isEmpty())
        status(QStringLiteral("Cannot save the frame in \"") + QDir::toNativeSeparators(folder) + QStringLiteral("\": ")
               + error);
    else
        status(QStringLiteral("Frame saved as ") + QDir::toNativeSeparators(written));
    return written;
}

bool TFrameTools::copyFrame()
{
    // Copying needs no folder; a frame that cannot be decoded returns false without a status text.
    const QImage picture = shownPicture();
    if (picture.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(picture);
    status(QStringLiteral("Frame copied to the clipboard"));
    return true;
}

void TFrameTools::showPosition(qint64 position)
{
    // Moving through a paused video is reviewing it; the overlay then says whether the frame
    // is a keyframe, which would only be noise on every video opened or played.
    if (position != FShownPosition && FNavman->state() != gmPlaying)
        FReviewing = true;
    // FShownPosition is updated after the comparison, so only a change of position while not
    // playing marks a review; the same position shown twice does not.
    FShownPosition = position;
    showKeyFrame(position);
    if (!FFrameLabel)
        return;
    const qint64 tpf = FNavman->timeperframe();
    // Before the time per frame is known (1 until the first picture) there are no frames to count.
    const QString text = FVideo.isEmpty() || tpf <= 1
                             ? QString()
                             : frameNumberText(frameOfPosition(position, tpf), frameCount(FNavman->duration(), tpf));
    // The label is touched only when its text changes, as this runs for every position shown.
    if (FFrameLabel->text() != text)
        FFrameLabel->setText(text);
}

TLoopMarks TFrameTools::loopMarks() const
{
    // marksOf suits this const method; mark and seekLoop use FLoops.of, which gives the marks by
    // reference.
    return FLoops.marksOf(FVideo);
}

void TFrameTools::mark(bool in)
{
    if (FVideo.isEmpty())
        return;
    TLoopMarks& marks = FLoops.of(FVideo);
    const qint64 position = FNavman->getposition();
    // Marks are taken at the manager's position, in 100 ns units.
    if (in)
        marks.markIn(position);
    else
        marks.markOut(position);
    if (FMarksView)
        FMarksView->setMarks(marks);
    // armLoop restarts the loop from the new marks at once when playing with the loop on;
    // otherwise it returns without a seek.
    armLoop();
}

bool TFrameTools::seekLoop(qint64 start, bool flush)
{
    // Both callers check that the marks are complete, since marks.out is dereferenced; an out mark
    // of 20,000,000 (2 s) stops the segment at 2,000,000,001 ns.
    const TLoopMarks& marks = FLoops.of(FVideo);
    // A segment seek makes the graph post segment-done at the stop instead of ending the stream,
    // and the accurate flag starts at the exact position.
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE);
    // The flush drops what is queued and jumps now; without it the seek follows on from the
    // current segment's end, which is how wrapLoop wraps.
    if (flush)
        flags = static_cast<GstSeekFlags>(flags | GST_SEEK_FLAG_FLUSH);
    // The end mark's frame starts at or before the mark and the next one after it.
    return gst_element_seek(FNavman->Graph(), FNavman->hasVitesseRapide() ? 4.0 : 1.0, GST_FORMAT_TIME, flags,
                            GST_SEEK_TYPE_SET, start * 100, GST_SEEK_TYPE_SET, *marks.out * 100 + 1);
}

void TFrameTools::armLoop()
{
    // The loop runs only while playing with navigation enabled; the state handler calls this again
    // when playing starts.
    if (!crLoop->Checked() || FVideo.isEmpty() || !FNavman->navigationEnabled() || FNavman->state() != gmPlaying)
        return;
    const TLoopMarks marks = loopMarks();
    if (!marks.complete())
        return;
    qint64 position = 0;
    FNavman->getCurrentPosition(position);
    // With the in mark at 10 s and the out mark at 20 s, playing at 15 s starts the loop there,
    // while playing at 25 s jumps back to 10 s.
    const qint64 start = position >= *marks.in && position <= *marks.out ? position : *marks.in;
    // FLoopArmed records whether the seek was accepted; wrapLoop and releaseLoop act only while it
    // is set.
    FLoopArmed = seekLoop(start, true);
}

void TFrameTools::wrapLoop()
{
    // Segment-done from a seek the loop did not arm is ignored.
    if (!FLoopArmed)
        return;
    // A seek without a flush waits for the streaming thread, which a paused
    // graph holds: a paused loop wraps with the flushing seek of the next play.
    // A loop shorter than the pictures decoded ahead ends while the graph is
    // still on its way to playing: it wraps too, with a flush, since a seek
    // without one would wait for the sink's preroll, which waits for playing.
    const bool starting = !FNavman->settled() && GST_STATE_TARGET(FNavman->Graph()) == GST_STATE_PLAYING;
    const bool playing = FNavman->state() == gmPlaying || starting;
    const TLoopMarks marks = loopMarks();
    // Still on: playing wraps to the in mark; paused, nothing is sought and the loop stays armed
    // for the next play.
    if (crLoop->Checked() && marks.complete()) {
        if (playing)
            seekLoop(*marks.in, starting);
        return;
    }
    // Loop off or marks incomplete while paused: the segment end is dropped at once.
    if (!playing) {
        releaseLoop();
        return;
    }
    // Switched off while playing: the video goes on from the frame after the
    // end mark, as seamlessly as it would have wrapped.
    FLoopArmed = false;
    // The seek goes to the frame after the one holding the out mark: with 400,000 per frame and
    // out at 10,200,000, 10,200,000 / 400,000 = 25, so next is 26 * 400,000 = 10,400,000. The max
    // keeps the division off zero.
    const qint64 tpf = std::max<qint64>(FNavman->timeperframe(), 1);
    const qint64 next = marks.out ? (*marks.out / tpf + 1) * tpf : 0;
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_ACCURATE | (starting ? GST_SEEK_FLAG_FLUSH : 0));
    // The stop is open, so the video plays on to its end.
    gst_element_seek(FNavman->Graph(), FNavman->hasVitesseRapide() ? 4.0 : 1.0, GST_FORMAT_TIME, flags,
                     GST_SEEK_TYPE_SET, next * 100, GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE);
}

void TFrameTools::releaseLoop()
{
    // Playing, the loop lets go at its end mark (wrapLoop). Paused, the
    // player's own seek gives the graph an open end.
    if (!FLoopArmed || FNavman->state() == gmPlaying)
        return;
    // Seeking to where the graph stands replaces the segment that ended at the out mark.
    FLoopArmed = false;
    FNavman->setposition(FNavman->getposition(), true);
}
