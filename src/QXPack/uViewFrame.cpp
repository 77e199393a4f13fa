/*
 * Builds the view pane and places its children: a video panel fitted to the video's proportions
 * inside a margin box above the navigation bar, a message area over that box with a waiting
 * animation above it, and the bar and volume gauge at the bottom. It also keeps the one
 * process-wide record of the selected video and composes the markup of the message screens from
 * it. Placement always goes through FrameResize, which runs on resize, on a density change and on
 * a new video size. A message screen hides the panel and raises the message area, keeping the bar
 * and gauge above it.
 */
#include "uViewFrame.h"

#include "uBuildThread.h"
#include "uDensity.h"
#include "uDriveFichiers.h"
#include "uDrives.h"
#include "uGaugeVolume.h"
#include "uLinkEdit.h"
#include "uNavBar.h"
#include "uVideoFichiers.h"
#include "uVolumes.h"
#include "uWaitAnimation.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace {

const QString kProductName = QStringLiteral("Movarium");

// The single record of the selected video. The first TViewFrame creates it, and freeCurrentVideo
// or program exit destroys it.
std::unique_ptr<TVideoFichier> theCurrentVideo;

// The disk to look for. While it is away its mount point means nothing to a
// person, so it is named as the catalogue knows it: volume name and serial.
// Connected (the file alone is missing), it is where it is mounted.
QString driveOf(const TVideoFichier& video)
{
    TDrive drive;
    drive.numero = video.FDriveNumero;
    const TVolumeInfo volume = TVolumeService::instance().volumeOf(video.FFilename);
    // If the drive number is zero or less, or the catalogue does not find it, the lookup falls
    // straight through to the volume the file path lies on.
    if (video.FDriveNumero > 0 && drive.getByNum()) {
        const quint32 serial = static_cast<quint32>(drive.FSerialNo);
        // Different serials mean the disk now at the file's volume, if there is one, is not the
        // catalogued disk, so its mount point would name the wrong disk. The catalogue's volume
        // name and serial are given instead, or the serial alone when the name is empty.
        if (volume.serial != serial) {
            const QString id = serialText(serial);
            return drive.FVolumeName.isEmpty() ? id : drive.FVolumeName + QStringLiteral(" (") + id + QLatin1Char(')');
        }
        if (!drive.FRootPath.isEmpty())
            return drive.FRootPath;
    }
    // With no usable catalogue entry, the text names the root of the volume holding the file, or
    // the system root when no volume was found.
    return volume.root.isEmpty() ? QDir::rootPath() : volume.root;
}

} // namespace

QString errorText(TerrorCode errorcode, const TVideoFichier& video)
{
    // Every screen shows the list name in lower case; only the file-not-found screen also works
    // out the disk.
    const QString name = video.FListName.toLower();
    switch (errorcode) {
    case ecBienvenue:
        return QStringLiteral("<br><br><br><b><i><SIZE 140>Welcome to ") + kProductName
            + QStringLiteral("</size></i></b><br><br>Start by listing mp4 videos <br> then select one to view");
    case ecNoFileSelected:
        return QStringLiteral("<br><br><br><b><i><SIZE 140>No Video has been selected</size></i></b><br><br>"
                              "Select a video by clicking in the list opposite.");
    case ecBuildError:
        return QStringLiteral("<br><br><b><i><SIZE 140>No Vidéo</size></i></b><br><br><b><color blue>") + name
            + QStringLiteral("</color></b><br><br>cannot be read by ") + kProductName
            + QStringLiteral("<br>Check if all useful codecs are installed or if the video is corrupted");
    case ecAudioOnly:
        return QStringLiteral("<br><br><b><i><SIZE 140>No Vidéo</size></i></b><br><br><b><color navy>") + name
            + QStringLiteral("</color></b><br><br>has only audio streams");
    case ecPatience:
        return QStringLiteral("<br><br><b><i><SIZE 140><color Gray>Patience</color></size></i></b><br><br>"
                              "<color navy>")
            + name + QStringLiteral("</size></color></b><br><br><color Gray>is being loaded</color>");
    case ecFileNotFound:
        return QStringLiteral("<br><br><b><i><SIZE 140>No Vidéo</size></i></b><br><br><b><color blue>") + name
            + QStringLiteral("</color></b><br><br>is not found on your system<br>Check if the disk ") + driveOf(video)
            + QStringLiteral(" is connected<br>and has not changed Drive letter.");
    }
    return {};
}

TVideoFichier& currentVideo()
{
    Q_ASSERT_X(theCurrentVideo, "currentVideo", "read before any view frame was created");
    return *theCurrentVideo;
}

void freeCurrentVideo()
{
    theCurrentVideo.reset();
}

TViewFrame::TViewFrame(QWidget* parent)
    : QWidget(parent),
      PanelVideo(new QWidget(this)),
      NavBar(new TNavBar(this)),
      GaugeVolume(new TGaugeVolume(this)),
      rxVue(new TLinkEdit(this)),
      an(new TWaitAnimation(this)),
      BuildThread(new TBuildThread(this))
{
    if (!theCurrentVideo)
        theCurrentVideo = std::make_unique<TVideoFichier>();

    setAccessibleName(QStringLiteral("View"));
    PanelVideo->setAccessibleName(QStringLiteral("Video"));
    // Its name is the text it shows; screen readers tell what it is from its description.
    rxVue->setAccessibleDescription(QStringLiteral("Message"));
    // A black window background shows wherever the picture does not cover the panel.
    PanelVideo->setAutoFillBackground(true);
    QPalette black = PanelVideo->palette();
    black.setColor(QPalette::Window, Qt::black);
    PanelVideo->setPalette(black);

    rxVue->setAlignmentDefault(Qt::AlignHCenter);
    rxVue->setFrameShape(QFrame::NoFrame);
    affichagevide();

    // setDpi ends in FrameResize, so the children are placed once before the first resize event
    // arrives.
    setDpi(logicalDpiY());
}

void TViewFrame::setDpi(int dpi)
{
    FDpi = dpi;
    NavBar->setDpi(dpi);
    GaugeVolume->setDpi(dpi);
    QFont gaugeFont(QStringLiteral("Arial"));
    gaugeFont.setPixelSize(scaleToDpi(13, dpi));
    GaugeVolume->setFont(gaugeFont);
    an->setDpi(dpi);
    FrameResize();
}

QRect TViewFrame::videoBox(const QSize& frame) const
{
    // The same scaled margin is applied on all four sides, and the box stops above the navigation
    // bar. In a frame too small for the margins, the width and height clamp at zero.
    const int margin = scaleToDpi(16, FDpi);
    return QRect(margin, margin, std::max(0, frame.width() - 2 * margin),
                 std::max(0, frame.height() - NavBar->height() - 2 * margin));
}

QRect TViewFrame::videoPanel(const QSize& frame, const QSize& video) const
{
    const QRect box = videoBox(frame);
    const int bw = box.width();
    const int bh = box.height();
    const qint64 vw = std::max(video.width(), 0);
    const qint64 vh = std::max(video.height(), 0);
    int pw = bw;
    int ph = bh;
    // Aspect ratios are compared by cross-multiplying in 64 bits, which avoids both dividing by a
    // zero size and overflowing. Example: a box of 800×400 and a 1920×1080 video give 1080·800 =
    // 864000, which is more than 400·1920 = 768000, so the panel is 711×400 and sits 44 px in from
    // the left. A zero-width video gives a zero-width panel; a zero-by-zero video gives the whole
    // box.
    if (vh * bw < bh * vw)
        ph = int(vh * bw / vw);
    else if (vh * bw > bh * vw)
        pw = int(bh * vw / vh);
    return QRect(box.x() + (bw - pw) / 2, box.y() + (bh - ph) / 2, pw, ph);
}

void TViewFrame::FrameResize()
{
    // A size passed to setVideoSize wins; while it is empty, the record's stored width and height
    // are used.
    const QSize video = FVideoSize.isEmpty() ? QSize(currentVideo().FWidth, currentVideo().FHeight) : FVideoSize;
    PanelVideo->setGeometry(videoPanel(size(), video));
    const QRect box = videoBox(size());
    // The message area is the box moved down by a scaled 40 px, so it overlaps the row of the
    // bottom bar.
    rxVue->setGeometry(box.translated(0, scaleToDpi(40, FDpi)));
    an->move(rxVue->x() + (rxVue->width() - an->width()) / 2, rxVue->y() - an->height());
    NavBar->move((width() - NavBar->width()) / 2, height() - NavBar->height());
    GaugeVolume->move(scaleToDpi(8, FDpi), height() - GaugeVolume->height() - scaleToDpi(4, FDpi));
}

void TViewFrame::setVideoSize(const QSize& size)
{
    FVideoSize = size;
    FrameResize();
}

void TViewFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FrameResize();
}

bool TViewFrame::AfficherError(TerrorCode errorcode)
{
    rxVue->setRichText(errorText(errorcode, currentVideo()));
    showMessageArea(colorFromBGR(0xF0FBFF));
    update();
    return false;
}

void TViewFrame::AfficherPatience()
{
    QColor workspace;
    markupColor(QStringLiteral("APPWORKSPACE"), palette(), workspace);
    rxVue->setRichText(errorText(ecPatience, currentVideo()));
    showMessageArea(workspace);
    // affichagevide, reached through showMessageArea, hid the animation; here it is shown again
    // and raised above the message area.
    an->show();
    an->raise();
}

void TViewFrame::affichagevide()
{
    PanelVideo->hide();
    rxVue->show();
    rxVue->raise();
    an->hide();
    // The message area reaches below the box; the bar and the gauge stay usable over it.
    NavBar->raise();
    GaugeVolume->raise();
}

void TViewFrame::ShowNavigation(bool isVisible)
{
    NavBar->setVisible(isVisible);
    GaugeVolume->setVisible(isVisible);
}

// Base is the role the message area uses as the background behind its text.
void TViewFrame::showMessageArea(const QColor& background)
{
    QPalette colours = rxVue->palette();
    colours.setColor(QPalette::Base, background);
    rxVue->setPalette(colours);
    affichagevide();
}
