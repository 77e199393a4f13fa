/*
 * Implements the full-window pages, the close line pinned to a page's corner, and the application
 * manager that ties them to checkable actions, the help and script windows, and the saved window
 * rectangle. Each TPagePanel covers the main window, follows its size through an event filter, and
 * keeps its current page centred, sized to the page's layout unless the page was sized beforehand.
 * The manager builds three panels, two windows and a macro engine over its owner's window, then
 * binds lambdas to its actions so that showing one page unchecks the other two. The window
 * rectangle is stored together with the screen density it was measured at; loading that density
 * re-applies the rectangle scaled to the current screen and kept inside its free area.
 */
#include "uQXAppliMan.h"

#include "uAboutFrame.h"
#include "uHelpForm.h"
#include "uMacroEngine.h"
#include "uScriptAction.h"
#include "uScriptForm.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QUrlQuery>

namespace {

constexpr int kVersion[] = {1, 0, 3, 9};
constexpr int kLastUpdate[] = {18, 8, 2024}; // day, month, year

const QColor kSilver(192, 192, 192);
const QColor kMaroon(128, 0, 0);

const QString kCloseHint = QStringLiteral("Click to close that page\r\nand return to the application");

QString closeLineText(const QString& key, const QString& link)
{
    return QStringLiteral("Type %1 to close this page or <link %2>click here</link>.").arg(key, link);
}

// a × b ÷ c rounded to the nearest, halves away from zero, as the Windows MulDiv
// that the saved rectangles were scaled with; -1 for a zero divisor.
qint32 mulDiv(qint32 a, qint32 b, qint32 c)
{
    if (c == 0)
        return -1;
    qint64 product = qint64(a) * b;
    qint64 divisor = c;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    const qint64 half = divisor / 2;
    // Rounds half away from zero on the sign-corrected product: mulDiv(7, 3, 2) is (21 + 1) / 2 =
    // 11; mulDiv(-7, 3, 2) and mulDiv(7, 3, -2) both become (-21 - 1) / 2 = -11. The 64-bit
    // product cannot overflow; the result is truncated back to 32 bits.
    return static_cast<qint32>((product >= 0 ? product + half : product - half) / divisor);
}

QColor appWorkspaceColor(const QWidget* form)
{
    QColor color;
    // The named system colour is resolved against the form's palette, so the about page takes the
    // form's own workspace colour.
    markupColor(QStringLiteral("APPWORKSPACE"), form->palette(), color);
    return color;
}

} // namespace

// ---------------------------------------------------------------------------

TPagePanel::TPagePanel(QWidget* form, const QColor& color) : QWidget(form)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
    // Hidden until showPage; the panel starts at the form's size and is kept there from then on by
    // eventFilter.
    hide();
    setGeometry(form->rect());
    // The filter on the form is what lets the panel track every later resize of the window.
    form->installEventFilter(this);
}

void TPagePanel::setFrame(QWidget* frame)
{
    // Setting the same page again returns early, so its fit mode is not recomputed.
    if (FFrame == frame)
        return;
    if (FFrame)
        FFrame->hide();
    FFrame = frame;
    if (!frame)
        return;
    frame->setParent(this);
    frame->hide();
    // A page that nobody sized takes the size its layout asks for, and keeps
    // following it (a density change, a longer text); a page sized by its
    // owner keeps that size.
    FFitsLayout = !frame->testAttribute(Qt::WA_Resized);
    // The filter on the page re-centres it when it resizes and refits it when its layout changes.
    frame->installEventFilter(this);
    fit();
}

void TPagePanel::showPage()
{
    if (!FFrame)
        return;
    setEnabled(true);
    show();
    raise();
    FFrame->show();
    // Earlier pages remain hidden children of the panel, so the page is raised above them as well
    // as shown.
    FFrame->raise();
    fit();
}

void TPagePanel::hidePage()
{
    if (FFrame)
        FFrame->hide();
    hide();
}

bool TPagePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == FFrame) {
        if (event->type() == QEvent::Resize)
            centre();
        else if (event->type() == QEvent::LayoutRequest)
            fit();
    }
    // Returning false lets the form and the page handle their own events as usual.
    return false;
}

void TPagePanel::fit()
{
    if (!FFrame)
        return;
    if (FFitsLayout) {
        // A widget without a layout reports an invalid hint, which the check below leaves alone so
        // the page keeps its size.
        const QSize wanted = FFrame->sizeHint().expandedTo(FFrame->minimumSizeHint());
        if (wanted.isValid() && wanted != FFrame->size())
            FFrame->resize(wanted);
    }
    // Centring runs even when no resize happened, because a resize alone re-centres only through
    // the filter.
    centre();
}

void TPagePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    centre();
}

// With a 300-pixel panel and a 401-pixel page, (300 - 401) / 2 gives -50, so the page overhangs
// both sides nearly evenly.
void TPagePanel::centre()
{
    // Integer halving truncates toward zero, also when the page is the larger.
    if (FFrame)
        FFrame->move((width() - FFrame->width()) / 2, (height() - FFrame->height()) / 2);
}

// ---------------------------------------------------------------------------

TCloseLine::TCloseLine(const QString& key, const QString& link, QWidget* parent) : TLinkEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont f = font();
    f.setPointSize(8);
    f.setBold(true);
    f.setItalic(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Text, kMaroon);
    // A transparent base with no viewport fill lets the page's background show behind the text.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    viewport()->setAutoFillBackground(false);
    const double scale = logicalDpiY() / 96.0;
    // Sized for 96 dpi and scaled: at 144 dpi it becomes 270 × 60.
    resize(qRound(180 * scale), qRound(40 * scale));
    setRichText(closeLineText(key, link));
    watchParent();
}

bool TCloseLine::event(QEvent* event)
{
    // The manager moves the line between the panel and the options page, so a new parent must be
    // watched for its resizes.
    if (event->type() == QEvent::ParentChange)
        watchParent();
    return TLinkEdit::event(event);
}

bool TCloseLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWatched && event->type() == QEvent::Resize)
        place();
    return TLinkEdit::eventFilter(watched, event);
}

void TCloseLine::watchParent()
{
    // Only one parent is watched at a time; the old one loses the filter before the new one gets
    // it.
    if (FWatched)
        FWatched->removeEventFilter(this);
    FWatched = parentWidget();
    if (FWatched)
        FWatched->installEventFilter(this);
    place();
}

void TCloseLine::place()
{
    if (!FWatched)
        return;
    // At 144 dpi the margin is 24, so the line's right edge sits 24 pixels from the parent's right
    // edge.
    const int margin = qRound(16 * logicalDpiY() / 96.0);
    move(FWatched->width() - width() - margin, FWatched->height() - height() - margin);
    // Raised so that controls the page adds later do not cover it.
    raise();
}

// ---------------------------------------------------------------------------

TQXAppliMan::TQXAppliMan(QWidget* owner)
    : TQXActionComponent(owner),
      OpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      CurrentScreen([this] {
          QScreen* screen = FParentForm ? FParentForm->screen() : QGuiApplication::primaryScreen();
          TScreenInfo info;
          // With no screen at all the info keeps 96 dpi and an invalid free area, which makes
          // applyFormRect skip its clamping.
          if (screen) {
              info.PixelsPerInch = qRound(screen->logicalDotsPerInch());
              info.Available = screen->availableGeometry();
          }
          return info;
      })
{
    initialize();
    // Without an owner every panel, window and engine pointer stays null, and each method below
    // checks for that before using them.
    if (!owner)
        return;
    // Pages and windows attach to the owner's top-level window, not to the owner widget itself.
    FParentForm = owner->window();
    FOptionsPanel = new TPagePanel(FParentForm, kSilver);
    FCustomPanel = new TPagePanel(FParentForm, kSilver);
    FAboutPanel = new TPagePanel(FParentForm, appWorkspaceColor(FParentForm));
    FOptionsPanel->setAccessibleName(QStringLiteral("Options"));
    FCustomPanel->setAccessibleName(QStringLiteral("Custom"));
    FAboutPanel->setAccessibleName(QStringLiteral("About"));

    FMacroEngine = new TMacroEngine(this);
    FHelpForm = new THelpForm(FParentForm);
    FScriptForm = new TScriptForm(FMacroEngine, FParentForm);
    // The user closed the window: the switch follows, so that the key opens it again.
    FHelpForm->OnClose = [this] { crHelp->_setcheck(false); };
    FScriptForm->OnClose = [this] { crScript->_setcheck(false); };
    setPascalScript(FMacroEngine);

    FOptionsClose = new TCloseLine(QStringLiteral("F10"), QStringLiteral("closeOptions"), FOptionsPanel);
    FOptionsClose->OnCustomLinkClick = [this](const QString& link) { closePage(link); };
    FOptionsClose->OnCustomLinkHint = [](const QString&, QString& hint) { hint = kCloseHint; };
    // Kept hidden until setOptionsFrame gives it a page to sit on.
    FOptionsClose->hide();
}

TQXAppliMan::~TQXAppliMan()
{
    // The windows and pages call back into the manager: they go first.
    delete FHelpForm;
    delete FScriptForm;
    // Each panel is the Qt parent of the pages moved into it, so those pages are destroyed along
    // with it.
    delete FOptionsPanel;
    delete FCustomPanel;
    delete FAboutPanel;
}

QString TQXAppliMan::version()
{
    // Built once on first call and shared afterwards.
    static const QString text =
        QString::asprintf("%d.%d.%d.%d", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
    return text;
}

QString TQXAppliMan::language()
{
    return QStringLiteral("fr");
}

QString TQXAppliMan::fullCaption()
{
    return QStringLiteral("Movarium ") + version() + QLatin1Char(' ') + language();
}

QString TQXAppliMan::lastUpdate()
{
    // The %.2d and %.4d forms zero-pad, so day 5 prints as 05.
    static const QString text = QString::asprintf("%.2d/%.2d/%.4d", kLastUpdate[0], kLastUpdate[1], kLastUpdate[2]);
    return text;
}

QString TQXAppliMan::contactAddress()
{
    return QStringLiteral("movarium@tessaly.example");
}

QString TQXAppliMan::homePage()
{
    return QStringLiteral("https://www.tessaly.example/movarium/");
}

QString TQXAppliMan::documentationPage()
{
    return QStringLiteral("https://www.tessaly.example/movarium/documentation/");
}

QString TQXAppliMan::forumPage()
{
    return QStringLiteral("https://www.tessaly.example/movarium/forum/");
}

// ---------------------------------------------------------------------------

QWidget* TQXAppliMan::OptionsFrame() const
{
    return FOptionsPanel ? FOptionsPanel->frame() : nullptr;
}

void TQXAppliMan::setOptionsFrame(QWidget* frame)
{
    if (!FOptionsPanel)
        return;
    FOptionsPanel->setFrame(frame);
    if (FOptionsClose) {
        // The line goes onto the page, so place() pins it to the page's corner; with no page it
        // returns to the panel.
        FOptionsClose->setParent(frame ? frame : static_cast<QWidget*>(FOptionsPanel));
        // It shows only when there is a page and the flag allows it; setOptionsCloseVisible
        // applies the same rule from the other side.
        FOptionsClose->setVisible(frame && FOptionsCloseVisible);
    }
}

QWidget* TQXAppliMan::CustomFrame() const
{
    return FCustomPanel ? FCustomPanel->frame() : nullptr;
}

void TQXAppliMan::setCustomFrame(QWidget* frame)
{
    if (FCustomPanel)
        FCustomPanel->setFrame(frame);
}

void TQXAppliMan::setAboutFrame(TAboutFrame* frame)
{
    if (!FAboutPanel)
        return;
    FAboutFrame = frame;
    FAboutPanel->setFrame(frame);
    if (!frame)
        return;
    // Ordinary links on the about text open in the browser, while custom links such as closeAbout
    // are routed to closePage.
    frame->Info->OnUrlClick = [this](const QString& link) { openWebPage(link); };
    frame->Info->OnUrlHint = [](const QString& link, QString& hint) {
        hint = QStringLiteral("Click to open the web page ") + link;
    };
    frame->Info->OnCustomLinkClick = [this](const QString& link) { closePage(link); };
    frame->Info->OnCustomLinkHint = [](const QString&, QString& hint) { hint = kCloseHint; };
    // Filled at once so the page has its text before it is first shown; crAbout refills it on
    // every show.
    remplir();
}

void TQXAppliMan::setOptionsCloseVisible(bool visible)
{
    FOptionsCloseVisible = visible;
    if (FOptionsClose)
        FOptionsClose->setVisible(visible && OptionsFrame());
}

void TQXAppliMan::remplir()
{
    if (!FAboutFrame)
        return;
    FAboutFrame->Titre->setText(fullCaption());

    const auto link = [](const QString& url, const QString& title) {
        // Produces the link markup that the about text's rich text reads, with the address inside
        // the tag and the title between the tags.
        return QStringLiteral("<url ") + url + QLatin1Char('>') + title + QStringLiteral("</url>");
    };
    QString uses;
    QStringList credits;
    for (qsizetype i = 0; i < FTitreUses.size(); ++i)
        credits << link(FUrlUses.value(i), FTitreUses[i]);
    // With no titles the whole credits sentence is left out.
    if (!credits.isEmpty())
        uses = QStringLiteral("It uses ") + credits.join(QStringLiteral(", ")) + QStringLiteral(".<br><br>");

    FAboutFrame->Info->setRichText(
        QStringLiteral("<b>Movarium</b> catalogues and plays the videos of your disks.<br>"
                       "It is written by <b>Tessaly</b>.<br><br>")
        + uses + QStringLiteral("Last update: ") + lastUpdate() + QStringLiteral("<br><br>")
        + link(homePage(), QStringLiteral("Home page")) + QStringLiteral("<br>")
        + link(documentationPage(), QStringLiteral("Documentation")) + QStringLiteral("<br>")
        + link(forumPage(), QStringLiteral("Forum")) + QStringLiteral("<br><br>")
        + QStringLiteral("<color maroon><b><i>") + closeLineText(QStringLiteral("F11"), QStringLiteral("closeAbout"))
        + QStringLiteral("</i></b></color>"));
}

// ---------------------------------------------------------------------------

void TQXAppliMan::createActions()
{
    crScript = new TCheckAction(QStringLiteral("caScript"), this);
    crHelp = new TCheckAction(QStringLiteral("caHelp"), this);
    crAbout = new TCheckAction(QStringLiteral("caAbout"), this);
    crOptions = new TCheckAction(QStringLiteral("caOptions"), this);
    crCustom = new TCheckAction(QStringLiteral("caCustom"), this);
    nrQuit = new TNopeAction(QStringLiteral("naQuit"), this);
    nrEMail = new TNopeAction(QStringLiteral("naEMail"), this);
    nrHomePage = new TNopeAction(QStringLiteral("naHomePage"), this);
    // The rectangle comes first, so that at load it is applied again once its density is known.
    rrFormSave = new TRectAction(QStringLiteral("raFormSave"), this);
    irFormPixelsPerInch = new TIntegerAction(QStringLiteral("iaFormPixelsPerInch"), this);
}

void TQXAppliMan::initActions()
{
    const struct {
        TCheckAction* action;
        const char* caption;
        QKeyCombination key;
        const char* trueHint;
        const char* falseHint;
    } pages[] = {
        {crScript, "Script", QKeyCombination(Qt::Key_F12), "Click to close the page of Scripts",
         "Click to open the page of Scripts"},
        {crHelp, "Help", QKeyCombination(Qt::Key_F1), "Click to close the page of Help",
         "Click to open the page of Help"},
        {crAbout, "About", QKeyCombination(Qt::Key_F11), "Click to close the page About...",
         "Click to open the page About..."},
        {crOptions, "Settings", QKeyCombination(Qt::Key_F10), "Click to close the page of Options",
         "Click to open the page of Options"},
        {crCustom, "Custom Frame", QKeyCombination(Qt::AltModifier, Qt::Key_F10), "Click to close the page Custom",
         "Click to open the page Custom"},
    };
    // Both captions are the same, so only the hint changes with the checked state.
    for (const auto& page : pages) {
        page.action->IncludePrefs = false;
        page.action->setShortCut(QKeySequence(page.key));
        page.action->setTrueCaption(QString::fromUtf8(page.caption));
        page.action->setFalseCaption(QString::fromUtf8(page.caption));
        page.action->setTrueHint(QString::fromUtf8(page.trueHint));
        page.action->setFalseHint(QString::fromUtf8(page.falseHint));
    }

    const struct {
        TNopeAction* action;
        const char* caption;
        Qt::Key key;
        const char* hint;
    } commands[] = {
        {nrQuit, "Quit", Qt::Key_F4, "Quit Movarium"},
        {nrEMail, "E-mail", Qt::Key_F5, "Send an e-mail to Tessaly"},
        {nrHomePage, "Homepage", Qt::Key_F6, "Open the homepage of Movarium"},
    };
    for (const auto& command : commands) {
        command.action->setCaption(QString::fromUtf8(command.caption));
        // Every command is bound to Alt plus its key: Alt+F4, Alt+F5 and Alt+F6.
        command.action->setShortCut(QKeySequence(QKeyCombination(Qt::AltModifier, command.key)));
        command.action->setHint(QString::fromUtf8(command.hint));
    }
    nrQuit->IncludePrefs = false;

    // Applied again on load, which lets the rectangle be re-applied once its density arrives.
    rrFormSave->ApplyWhenLoad = true;
    irFormPixelsPerInch->setCaption(QStringLiteral("FormPixelsPerInch"));
    irFormPixelsPerInch->DefaultValue = 120;
    irFormPixelsPerInch->Value = 120;
    irFormPixelsPerInch->ApplyWhenLoad = true;
}

void TQXAppliMan::connectActions()
{
    crScript->internalTrueApply = [this] { showWindow(FScriptForm); };
    crScript->internalFalseApply = [this] {
        if (FScriptForm)
            FScriptForm->hide();
    };
    crHelp->internalTrueApply = [this] { showWindow(FHelpForm); };
    crHelp->internalFalseApply = [this] {
        if (FHelpForm)
            FHelpForm->hide();
    };

    // At most one page at a time: each page shown puts the other two away.
    crAbout->internalTrueApply = [this] {
        // Unchecking the other two actions runs before the about text is rebuilt and its panel
        // shown.
        crOptions->_setcheck(false);
        crCustom->_setcheck(false);
        remplir();
        if (FAboutPanel)
            FAboutPanel->showPage();
    };
    crAbout->internalFalseApply = [this] {
        if (FAboutPanel)
            FAboutPanel->hidePage();
    };
    crOptions->internalTrueApply = [this] {
        crAbout->_setcheck(false);
        crCustom->_setcheck(false);
        if (FOptionsPanel)
            FOptionsPanel->showPage();
    };
    crOptions->internalFalseApply = [this] {
        if (FOptionsPanel)
            FOptionsPanel->hidePage();
    };
    crCustom->internalTrueApply = [this] {
        if (FCustomPanel)
            FCustomPanel->showPage();
        crAbout->_setcheck(false);
        crOptions->_setcheck(false);
    };
    crCustom->internalFalseApply = [this] {
        if (FCustomPanel)
            FCustomPanel->hidePage();
    };

    nrQuit->internalApply = [this] {
        if (FParentForm)
            FParentForm->close();
    };
    nrEMail->internalApply = [this] {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("subject"), QStringLiteral("About ") + fullCaption());
        query.addQueryItem(QStringLiteral("body"), QStringLiteral(""));
        QUrl url(QStringLiteral("mailto:") + contactAddress());
        url.setQuery(query);
        OpenUrl(url);
    };
    nrHomePage->internalApply = [this] { OpenUrl(QUrl(homePage())); };

    // Every rectangle reaching the window, whether loaded or default, passes through the density
    // scaling and clamping of applyFormRect.
    rrFormSave->internalApply = [this](const TRect& r) { applyFormRect(r); };
    rrFormSave->internalDefault = [this](TRect& r) {
        defaultFormRect(r);
        return true;
    };
    // Stores left, top, right and bottom edges: a window at (100, 50) sized 1200 × 800 saves {100,
    // 50, 1300, 850}.
    rrFormSave->internalBeforeSave = [this](TRect& r) {
        if (FParentForm)
            r = TRect{FParentForm->x(), FParentForm->y(), FParentForm->x() + FParentForm->width(),
                      FParentForm->y() + FParentForm->height()};
        return true;
    };
    irFormPixelsPerInch->internalApply = [this](const qint32& v) {
        FLastppi = v;
        // Re-applying after the density is stored makes the rectangle load at its own density
        // rather than at the current screen's.
        rrFormSave->apply();
    };
    // Without a stored density the rectangle is at the density its default was made for;
    // a fixed 120 would scale the centred default window a second time.
    irFormPixelsPerInch->internalDefault = [this](qint32& v) {
        if (FLastppi >= 1)
            v = FLastppi;
        return true;
    };
    irFormPixelsPerInch->internalBeforeSave = [this](qint32& v) {
        // The density saved is that of the window's current screen, so loading on a screen of
        // another density rescales the rectangle.
        v = CurrentScreen().PixelsPerInch;
        return true;
    };
}

// ---------------------------------------------------------------------------

void TQXAppliMan::showWindow(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void TQXAppliMan::closePage(const QString& link)
{
    // Only the two link names produced in this file are recognised; any other link is ignored.
    if (link == QLatin1String("closeAbout"))
        crAbout->setChecked(false);
    else if (link == QLatin1String("closeOptions"))
        crOptions->setChecked(false);
}

void TQXAppliMan::openWebPage(const QString& link)
{
    QString address = link;
    // A trailing character 0x00A9 is dropped from the link text before it is opened as an address.
    if (address.endsWith(QChar(0x00A9)))
        address.chop(1);
    OpenUrl(QUrl(address));
}

void TQXAppliMan::applyFormRect(const TRect& r)
{
    if (!FParentForm)
        return;
    const TScreenInfo screen = CurrentScreen();
    const qint32 d = screen.PixelsPerInch;
    // With no known density the rectangle is taken as already matching this screen and is not
    // scaled.
    const qint32 from = FLastppi >= 1 ? FLastppi : d;
    // Saved at 120 and shown at 96, {100, 50, 1300, 850} becomes x 80, y 40, width 960, height
    // 640.
    QRect bounds(mulDiv(r.Left, d, from), mulDiv(r.Top, d, from), mulDiv(r.Right - r.Left, d, from),
                 mulDiv(r.Bottom - r.Top, d, from));
    // A rectangle saved on a larger or another screen is brought back onto this one.
    const QRect area = screen.Available;
    if (area.isValid()) {
        // The size is clipped first, so that the bounds for the position below can never be
        // inverted.
        bounds.setWidth(qMin(bounds.width(), area.width()));
        bounds.setHeight(qMin(bounds.height(), area.height()));
        bounds.moveLeft(qBound(area.left(), bounds.left(), area.left() + area.width() - bounds.width()));
        bounds.moveTop(qBound(area.top(), bounds.top(), area.top() + area.height() - bounds.height()));
    }
    FParentForm->move(bounds.topLeft());
    FParentForm->resize(bounds.size());
}

void TQXAppliMan::defaultFormRect(TRect& r)
{
    if (!FParentForm)
        return;
    const TScreenInfo screen = CurrentScreen();
    // The window's sizes are already those of its screen's density: scaling
    // them again would open it smaller than its layout was made for.
    const QSize size = FirstSize ? FirstSize(screen) : FParentForm->size();
    const QRect area = screen.Available;
    // On a free area of 1920 × 1040 with a 1000 × 700 window, left is 460 and top is 170, giving
    // {460, 170, 1460, 870}.
    const qint32 left = area.left() + (area.width() - size.width()) / 2;
    const qint32 top = area.top() + (area.height() - size.height()) / 2;
    r = TRect{left, top, left + size.width(), top + size.height()};
    // Recording the screen's density makes applyFormRect scale by d / d, so the default rectangle
    // is placed unchanged.
    FLastppi = screen.PixelsPerInch;
}
