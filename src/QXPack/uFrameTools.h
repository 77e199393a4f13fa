#pragma once

#include "uGrapheMan.h"
#include "uLoopMarks.h"
#include "uWndComponent.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class TCheckAction;
class TNopeAction;
class TNavBar;
class TTimerNavman;
class TWindowLessMan;

// Tools for looking closely at the video shown: the frame number beside the
// position box, steps from keyframe to keyframe (the overlay says whether the
// frame shown is one), the frame shown saved as a picture or copied, and a
// loop that plays from one marked frame to another again and again. Its commands are typed actions of its own list, so the keys
// reach them from the panel, the full-screen window and the separate window,
// and help and macros know them.
//
// Everything runs on the user-interface thread.
class TFrameTools : public TQXActionComponent {
    Q_OBJECT
public:
    TFrameTools(TTimerNavman* navman, TWindowLessMan* vidman, QObject* owner = nullptr);
    ~TFrameTools() override;

    // The bar whose position box gets the frame number beside it; null for none.
    void setNavBar(TNavBar* bar);
    // The label "Frame number": "1234 / 5000", the frame shown (from 0) and the count.
    QLabel* frameLabel() const { return FFrameLabel.data(); }

    // Every command of the tools, titled "Review", for a button or a context menu.
    QMenu* menu() const { return FMenu.get(); }
    // A right click on the surface (a window the video is shown in) offers the menu.
    void offerMenuOn(QWidget* surface);

    // The file of the video now shown; empty when none is.
    void setVideo(const QString& path);
    QString video() const { return FVideo; }

    // Texts for the status bar.
    std::function<void(const QString&)> setStatusText;
    // The folder saved frames go to.
    std::function<QString()> exportFolder;

    // The keyframe times of the video shown (100 ns), read from its file the
    // first time they are needed rather than at every selection.
    const std::vector<qint64>& keyFrames();
    // The line the overlay shows under its text while the user moves through the paused
    // video: whether the frame shown is a keyframe.
    static constexpr int kKeyFrameLine = 1;

    // The frame shown as the player shows it (upright, flipped), at the
    // video's own size; null without a video.
    QImage shownPicture();
    // The full path written, or empty.
    QString saveFrame();
    bool copyFrame();

    void createActions() override;
    void initActions() override;
    void connectActions() override;

    TNopeAction* nrNextKeyFrame = nullptr;
    TNopeAction* nrPreviousKeyFrame = nullptr;
    TNopeAction* nrSaveFrame = nullptr;
    TNopeAction* nrCopyFrame = nullptr;
    TNopeAction* nrLoopIn = nullptr;
    TNopeAction* nrLoopOut = nullptr;
    TCheckAction* crLoop = nullptr;

    // The loop marks of the video shown, and the ticks that show them on the slider.
    TLoopMarks loopMarks() const;
    TLoopMarksView* loopMarksView() const { return FMarksView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPosition(qint64 position);
    void placeLabel();
    void showKeyFrame(qint64 position);
    void goToKeyFrame(bool next);
    void status(const QString& text);
    void mark(bool in);
    // While playing with the loop on, the graph plays a segment from the
    // position (or the start mark) to the end mark; at its end it goes on
    // from the start mark without a flush, so no frame comes between.
    void armLoop();
    void wrapLoop();
    void releaseLoop();
    bool seekLoop(qint64 start, bool flush);

    // The window owning the managers may free them first.
    QPointer<TTimerNavman> FNavman;
    QPointer<TWindowLessMan> FVidman;
    QPointer<TNavBar> FNavBar;
    QPointer<QLineEdit> FEdit;
    QPointer<QLabel> FFrameLabel;
    QString FVideo;
    qint64 FShownPosition = 0;
    std::vector<qint64> FKeys;
    bool FKeysRead = false;
    TLoopMarksBook FLoops;
    QPointer<TLoopMarksView> FMarksView;
    bool FLoopArmed = false;
    // The user moved through the paused video since it was opened or last played.
    bool FReviewing = false;
    std::function<void(TGrapheManState)> FPreviousStateHandler;
    std::unique_ptr<QMenu> FMenu;
};
