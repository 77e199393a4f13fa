#pragma once

#include "uScriptAction.h"
#include "uValueTypes.h"
#include "uVideoRenderer.h"
#include "uWndComponent.h"

#include <QFont>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <gst/gst.h>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class TGrapheMan;

// A monitor as the video window places its full-screen window on it.
struct TMonitorInfo {
    int number = 0;
    QRect bounds;
};

enum TInsertionMode { imNone, imText };
enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// One line of the overlay text.
struct Tligne {
    QString text;
    float rx = 0;
    float ry = 0;
    bool fActive = false;
    bool VerticalRelative = true;
    TAlignment HorizontalAlignment = taLeftJustify;
};

// The video output of the player: the renderer of the media graph, painted into
// a rectangle of a window chosen here (the embedded host, the preview window or
// a borderless full-screen window on the host's monitor), inside a coloured
// frame, mirrored on request, letter-boxed on request, with a text overlay
// drawn once at the video's native size and laid over every picture.
//
// Threads: FilterGraph may be set from the build thread and touches no widget;
// everything else runs on the user-interface thread.
class TWindowLessMan : public TQXActionComponent {
    Q_OBJECT
public:
    explicit TWindowLessMan(QObject* owner = nullptr);
    ~TWindowLessMan() override;

    QWidget* window() const { return Fwindow; }
    virtual void setWindow(QWidget* aWindow);
    // The control the picture is painted into when not in full screen.
    QWidget* currentHost() const { return FHost; }

    qint32 WinBorderWidth() const { return FWinBorderWidth; }
    void setWinBorderWidth(qint32 value);
    qint32 FullBorderWidth() const { return FFullBorderWidth; }
    void setFullBorderWidth(qint32 value);
    TColor BorderColor() const { return FBorderColor; }
    void setBorderColor(TColor value);
    TColor BackColor() const { return FBackColor; }
    void setBackColor(TColor value);
    bool KeepAspectratio() const { return FKeepAspectratio; }
    void setKeepAspectratio(bool value);

    bool Fullscreen() const { return FFullscreen; }
    void setFullscreen(bool value);
    bool FlipVertical() const { return FFlipVertical; }
    void setFlipVertical(bool value);
    bool FlipHorizontal() const { return FFlipHorizontal; }
    void setFlipHorizontal(bool value);
    bool PreviewForm() const { return FPreviewForm; }
    void setPreviewForm(bool value);
    // Clockwise degrees (0, 90, 180 or 270) the decoded picture is turned by
    // to stand upright; the flips, the letter-box and the overlay act on the
    // turned picture.
    int Rotation() const { return FPicture->turn() * 90; }
    void setRotation(int degrees);

    // The picture rectangles, edges as (left, top, right, bottom).
    TRect winrect{};
    TRect fullrect{};
    TNormalizedRect outputRect() const { return FOutputRect; }

    // The graph the renderer belongs to; safe from the build thread.
    TGrapheMan* FilterGraph() const;
    void setFilterGraph(TGrapheMan* graph);
    TQXVideoRenderer& renderer() { return *FRenderer; }
    GstElement* baseFilter() const { return FRenderer->element(); }
    // The size of the video reaching the renderer, or 0 x 0.
    QSize nativeVideoSize() const { return FRenderer->nativeSize(); }
    // The orientation the stream's tags give, known once its first picture
    // reached the renderer; none when they give none.
    std::optional<TOrientation> streamOrientation() const { return FRenderer->streamOrientation(); }
    // The proportions the picture is shown in: upright, its pixels' aspect applied; empty before caps.
    QSize pictureSize() const { return FPicture->shownSize(); }

    void dimensionner();
    virtual void repeindre();
    void repaint(QWidget* aWinControl);
    // Frames painted since the renderer joined its graph.
    qint64 getFrames() const { return FPicture->frames(); }
    // The picture last taken from the renderer, as it is painted: upright,
    // before the flips and the overlay; null before the first.
    QImage picture() const { return FPicture->image(); }

    // Where the full-screen window goes: the monitor nearest to a control;
    // replaceable to stand for another screen layout.
    std::function<TMonitorInfo(const QWidget*)> NearestMonitor;

    QWidget* fullScreenWindow() const { return Fplaque.get(); }
    QWidget* fullScreenShape() const { return FShape; }
    QLabel* noticePanel() const { return FPanelQuit; }
    QTimer* noticeTimer() const { return FTimer; }
    QWidget* previewWindow() const { return FPreview.get(); }
    // Last bounds of the preview window.
    QRect previewRect() const { return FPreviewRect; }

    // The overlay.
    std::array<Tligne, 8> lignes;
    TInsertionMode insertionMode() const { return FInsertionMode; }
    // The layer as drawn, at the native video size; transparent where keyed out.
    const QImage& textBitmap() const { return FTextBitmap; }
    bool insertText();
    bool insertNone();
    void alignLinesLeft();
    void alignLinesRight();
    void alignLinesCenter();

    qint32 InsertBorderWidth() const { return FInsertBorderWidth; }
    void setInsertBorderWidth(qint32 value);
    TColor InsertBorderColor() const { return FInsertBorderColor; }
    void setInsertBorderColor(TColor value);
    double InsertTransparency() const { return FInsertTransparency; }
    void setInsertTransparency(double value);
    TColor InsertTransparentColor() const { return FInsertTransparentColor; }
    void setInsertTransparentColor(TColor value);
    bool InsertAntiAliasing() const { return FInsertAntiAliasing; }
    void setInsertAntiAliasing(bool value);
    qint32 InsertAlignLines() const { return FInsertAlignLines; }
    void setInsertAlignLines(qint32 value);
    TPoint InsertPosition() const { return FInsertPosition; }
    void setInsertPosition(const TPoint& value);
    TFontValue InsertFont() const { return FInsertFont; }
    void setInsertFont(const TFontValue& value);

    void createActions() override;
    void initActions() override;
    void connectActions() override;

    TCheckAction* caFullscreen = nullptr;
    TCheckAction* caFlipVertical = nullptr;
    TCheckAction* caFlipHorizontal = nullptr;
    TCheckAction* caPreviewForm = nullptr;
    TCheckAction* caKeepAspectRatio = nullptr;
    TIntegerAction* iaFullBorderWidth = nullptr;
    TIntegerAction* iaWinBorderWidth = nullptr;
    TColorAction* iaBorderColor = nullptr;
    TColorAction* iaBackColor = nullptr;
    TRectAction* raPreviewSave = nullptr;
    TIntegerAction* iaTimerInterval = nullptr;
    TCheckAction* caInsertTextOn = nullptr;
    TIntegerAction* iaInsertBorderWidth = nullptr;
    TColorAction* iaInsertBorderColor = nullptr;
    TFontAction* faInsertFont = nullptr;
    TColorAction* iaInsertTransparentColor = nullptr;
    TCheckAction* caInsertAntiAliasing = nullptr;
    TDoubleAction* daInsertTransparency = nullptr;
    TPointAction* paInsertPosition = nullptr;
    TIntegerAction* iaInsertAlignLines = nullptr;

protected:
    // For a derived class that runs initialize() itself at the end of its constructor.
    struct TDeferInitialize {};
    TWindowLessMan(QObject* owner, TDeferInitialize);

    virtual void createControls() {}
    virtual void hostResized();
    // Makes a control the one the picture is painted into (the embedded host or the preview window).
    void makeCurrentHost(QWidget* host);
    // The frame bands of the current host, painted at its next paint.
    void paintFrame();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The renderer joined or left a graph; any thread.
    void filterGraphChanged();
    // The display changed under the picture, which is placed again.
    void displayChanged();

private:
    void construct();
    void windowedPlacement();
    void fullScreenPlacement();
    void applyFlips();
    void noticeElapsed();
    void takeFrame();
    void forgetPicture();
    void updateScaleTarget();
    void redrawLayer();
    void paintHost(QWidget* host);
    void paintFullScreen();

    QPointer<QWidget> Fwindow;
    QPointer<QWidget> FHost;
    bool FHostWasOpaque = false;
    qint32 FWinBorderWidth = 8;
    qint32 FFullBorderWidth = 8;
    TColor FBorderColor = 0xC0C0C0;
    TColor FBackColor = 0x000000;
    bool FKeepAspectratio = false;
    bool FFullscreen = false;
    bool FFlipVertical = false;
    bool FFlipHorizontal = false;
    bool FPreviewForm = false;
    TNormalizedRect FOutputRect;
    TMonitorInfo FMonitor;

    std::unique_ptr<TQXVideoRenderer> FRenderer;
    std::unique_ptr<TVideoPicture> FPicture;
    mutable QMutex FGraphLock;
    TGrapheMan* FGraph = nullptr;
    QMetaObject::Connection FGraphWatch;

    std::unique_ptr<QWidget> Fplaque;
    QWidget* FShape = nullptr;
    QLabel* FPanelQuit = nullptr;
    std::unique_ptr<QWidget> FPreview;
    QRect FPreviewRect{0, 0, 640, 480};
    QTimer* FTimer = nullptr;

    TInsertionMode FInsertionMode = imNone;
    QImage FTextBitmap;
    qint32 FInsertBorderWidth = 2;
    TColor FInsertBorderColor = 0x000000;
    double FInsertTransparency = 1.0;
    TColor FInsertTransparentColor = 0xFF00FF;
    bool FInsertAntiAliasing = true;
    qint32 FInsertAlignLines = taLeftJustify;
    TPoint FInsertPosition{0, 0};
    TFontValue FInsertFont;
};

// The pixel font of a stored font description.
QFont fontOf(const TFontValue& value);
