#pragma once

#include <QIcon>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

// The play and step controls under the video: the position slider, the row of
// buttons, the position box and the duration. It only holds and places them; the
// navigation manager gives them their actions and handlers.
class TNavBar : public QWidget {
    Q_OBJECT

public:
    explicit TNavBar(QWidget* parent = nullptr);

    // Play Backwards' image: the style's play image, mirrored.
    static QIcon playBackwardsIcon();

    // Places and sizes the controls for a screen density: 434 x 115 at 96 dpi.
    void setDpi(int dpi);

    QSlider* tb;
    QLabel* DureeLab;
    QLineEdit* CurrentEdit;
    QFrame* Panel;
    QToolButton* ReculeTrackBtn;
    QToolButton* ReculeMediumBtn;
    QToolButton* PlayBtn;
    QToolButton* PlayBackwardsBtn;
    QToolButton* ReculeLowBtn;
    QToolButton* AvanceLowBtn;
    QToolButton* AvanceTrackBtn;
    QToolButton* AvanceHighBtn;
    QToolButton* AvanceMediumBtn;
    QToolButton* ReculeHighBtn;
};
