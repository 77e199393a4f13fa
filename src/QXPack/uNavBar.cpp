/*
 * Builds the navigation bar's widgets and places them by hand at fixed design coordinates scaled
 * for screen density. The constructor creates the slider, a frame holding ten icon buttons, the
 * position edit and the duration label. It sets their names, hints, colours and keyboard order,
 * then calls setDpi for geometry, icon size and fonts. setDpi can run again later for another
 * density.
 */
#include "uNavBar.h"

#include "uDensity.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QTransform>

#include <iterator>

namespace {

// A button of the row: its name is what assistive tools say, its hint what the
// pointer shows; both are replaced by its action once the bar is wired.
QToolButton* imageButton(QWidget* panel, QStyle::StandardPixmap image, const QString& name, const QString& hint)
{
    // The button is a child of the panel, so setDpi places it in the panel's coordinates and finds
    // it when it sets icon sizes.
    auto* button = new QToolButton(panel);
    button->setIcon(panel->style()->standardIcon(image));
    // Icon-only style does not draw this text, but assistive tools still read it as the button's
    // name.
    button->setText(name);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TNavBar::TNavBar(QWidget* parent)
    : QWidget(parent),
      tb(new QSlider(Qt::Horizontal, this)),
      DureeLab(new QLabel(QStringLiteral("duration"), this)),
      CurrentEdit(new QLineEdit(QStringLiteral("0:00:00:00"), this)),
      Panel(new QFrame(this))
{
    setAccessibleName(QStringLiteral("Navigation bar"));

    // With a range of 0 to 1000000 and a page step and tick interval of 50000, the slider has 20
    // steps, so each tick marks a twentieth of the range.
    tb->setMaximum(1000000);
    tb->setPageStep(50000);
    tb->setTickInterval(50000);
    tb->setTickPosition(QSlider::TicksBelow);
    tb->setAccessibleName(QStringLiteral("Position in the video"));

    Panel->setFrameShape(QFrame::NoFrame);
    Panel->setAccessibleName(QStringLiteral("Navigation buttons"));
    ReculeTrackBtn = imageButton(Panel, QStyle::SP_MediaSkipBackward, QStringLiteral("Début"),
                                 QStringLiteral("Reculer au début"));
    ReculeHighBtn = imageButton(Panel, QStyle::SP_MediaSeekBackward, QStringLiteral("Reculer d'une minute"),
                                QStringLiteral("Reculer d'une minute\nou tenez Shift pour Reculer de 10 minutes"));
    ReculeMediumBtn = imageButton(Panel, QStyle::SP_ArrowBack, QStringLiteral("Reculer d'une seconde"),
                                  QStringLiteral("Reculer d'une seconde\nou tenez Shift pour Reculer de 10 secondes"));
    ReculeLowBtn = imageButton(Panel, QStyle::SP_ArrowLeft, QStringLiteral("Reculer d'une frame"),
                               QStringLiteral("Reculer d'une frame\nou tenez Shift pour Reculer de 10 frames"));
    PlayBtn = imageButton(Panel, QStyle::SP_MediaPlay, QStringLiteral("Play"),
                          QStringLiteral("Jouer le flux vidéo et/ou audio"));
    // Only Play shows its text beside the icon, which is why setDpi gives it a width of 73 where
    // the other buttons get 32.
    PlayBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PlayBackwardsBtn = imageButton(Panel, QStyle::SP_MediaPlay, QStringLiteral("Play Backwards"),
                                   QStringLiteral("Play Backwards"));
    // The style has no image for playing backwards, so the play image is replaced by its mirror.
    PlayBackwardsBtn->setIcon(playBackwardsIcon());
    AvanceLowBtn = imageButton(
        Panel, QStyle::SP_ArrowRight, QStringLiteral("Avancer d'une ou 10 frames"),
        QStringLiteral("Cliquez pour avancer d'une frame.\nSi vous pressez Shift vous avancerez de 10 frames"));
    AvanceMediumBtn = imageButton(
        Panel, QStyle::SP_ArrowForward, QStringLiteral("Avancer d'une ou 10 secondes"),
        QStringLiteral("Cliquez pour avancer d'une seconde.\nSi vous pressez Shift vous avancerez de 10 secondes"));
    AvanceHighBtn = imageButton(
        Panel, QStyle::SP_MediaSeekForward, QStringLiteral("Avancer d'une ou 10 minutes"),
        QStringLiteral("Cliquez pour avancer d'une minute.\nSi vous pressez Shift vous avancerez de 10 minutes"));
    AvanceTrackBtn = imageButton(Panel, QStyle::SP_MediaSkipForward, QStringLiteral("Fin"),
                                 QStringLiteral("Cliquez pour aller à la fin"));

    CurrentEdit->setFrame(false);
    CurrentEdit->setAccessibleName(QStringLiteral("Position"));
    CurrentEdit->setToolTip(QStringLiteral("Select the position in hh:mm:ss:ff and type Enter"));
    QPalette editColours = CurrentEdit->palette();
    // The edit has no frame and takes the window's background, so it blends into the bar while
    // staying editable.
    editColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    editColours.setColor(QPalette::Text, Qt::black);
    CurrentEdit->setPalette(editColours);

    QPalette maroon = DureeLab->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    DureeLab->setPalette(maroon);
    DureeLab->setToolTip(QStringLiteral("Duration of the current video"));

    // Keyboard order follows the row from left to right.
    QWidget* const order[] = {tb,           ReculeTrackBtn,   ReculeHighBtn, ReculeMediumBtn, ReculeLowBtn,
                              PlayBackwardsBtn, PlayBtn,    AvanceLowBtn,  AvanceMediumBtn, AvanceHighBtn,
                              AvanceTrackBtn,   CurrentEdit};
    // Each pass links one widget to the next: twelve widgets give eleven setTabOrder calls,
    // running from the slider to the position edit.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    setDpi(logicalDpiY());
}

QIcon TNavBar::playBackwardsIcon()
{
    // A 64-pixel pixmap is used so the mirrored icon stays sharp when drawn at the scaled icon
    // size.
    const QPixmap play = QApplication::style()->standardIcon(QStyle::SP_MediaPlay).pixmap(64);
    // Scaling x by -1 mirrors the image left to right. transformed compensates for the translation
    // this causes, so the image stays in view.
    return QIcon(play.transformed(QTransform().scale(-1, 1)));
}

void TNavBar::setDpi(int dpi)
{
    const auto place = [dpi](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(scaleToDpi(left, dpi), scaleToDpi(top, dpi), scaleToDpi(width, dpi), scaleToDpi(height, dpi));
    };
    // Every value passes through scaleToDpi, so the bar and its children grow together from these
    // design sizes.
    resize(scaleToDpi(434, dpi), scaleToDpi(115, dpi));
    place(tb, 0, 0, 434, 30);
    place(Panel, 0, 32, 434, 40);
    // The buttons' top of 4 is measured inside the panel. The panel begins at 32, just under the
    // 30-high slider.
    place(ReculeTrackBtn, 0, 4, 32, 32);
    place(ReculeHighBtn, 38, 4, 32, 32);
    place(ReculeMediumBtn, 80, 4, 32, 32);
    place(ReculeLowBtn, 120, 4, 32, 32);
    place(PlayBackwardsBtn, 160, 4, 32, 32);
    place(PlayBtn, 200, 4, 73, 32);
    place(AvanceLowBtn, 281, 4, 32, 32);
    place(AvanceMediumBtn, 321, 4, 32, 32);
    place(AvanceHighBtn, 361, 4, 32, 32);
    place(AvanceTrackBtn, 401, 4, 32, 32);
    place(CurrentEdit, 164, 80, 108, 29);
    // 67 pixels cut the last digit of "0:00:20:00" at 15 pixels: the label takes the room up to the bar's edge.
    place(DureeLab, 298, 82, 136, 16);

    // findChildren searches the panel recursively, so all ten buttons get the same square icon
    // size.
    const QSize icon(scaleToDpi(24, dpi), scaleToDpi(24, dpi));
    for (auto* button : Panel->findChildren<QToolButton*>())
        button->setIconSize(icon);

    QFont position(QStringLiteral("Arial"));
    // Pixel sizes are used so that text scales by the same factor as the geometry.
    position.setPixelSize(scaleToDpi(18, dpi));
    position.setBold(true);
    CurrentEdit->setFont(position);
    QFont duration(QStringLiteral("Arial"));
    duration.setPixelSize(scaleToDpi(15, dpi));
    DureeLab->setFont(duration);
}
