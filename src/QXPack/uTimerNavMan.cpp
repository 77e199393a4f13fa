/*
 * Drives navigation through a media graph: actions for play, backward play, steps of frames,
 * seconds or minutes, the two ends, speed and a typed position each work out a clamped target and
 * pass it to seek. seek either hands a frame step to FSteps or seeks the graph itself. FSteps
 * shows the step at once, later through stepShown, or reports it unavailable, and then the graph
 * is sought instead. FShownPosition and FPendingStep hold the picture on screen and the one on its
 * way, and getposition prefers them to the graph's own position. A refresh timer, a settle timer,
 * a step timeout and a backward timer keep the displays current, seek exactly once steps stop, and
 * run backward play frame by frame. The nav bar, position edit and slider are wired through stored
 * connections so they can be detached again, and FSeeking and FNavigating block re-entry.
 */
#include "uTimerNavMan.h"

#include "uFrameNumber.h"
#include "uNavBar.h"
#include "uScriptAction.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>

namespace {

// Interval of the refresh timer that calls getposition while play is on, so the displays update 25
// times a second.
constexpr int kRefreshMs = 40;
// Steps stopped this long: the graph seeks to the picture shown.
constexpr int kSettleMs = 300;
// A step's picture not there by then is sought instead.
constexpr int kStepTimeoutMs = 2000;
// Frame length positionText uses when no positive time per frame is known, so that it never
// divides by zero.
constexpr qint64 kFrameUnitsWhenUnknown = 10000;
// Positions are divided by this for the slider's 32-bit range. It is also the full scale of
// OnKPosition and setKposition, where 1024 stands for the whole length.
constexpr qint64 kSliderScale = 1024;
// Light grey for the position edit's text while a seek runs. displaySeek sets it back to black
// afterwards.
const QColor kSeekingText(0xC0, 0xC0, 0xC0);

// Positions in the displays are 32-bit; a longer video pins them at the end.
int toInt(qint64 value)
{
    // Example: 5,000,000,000 becomes 2147483647, and -5,000,000,000 becomes the int minimum.
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Adds with saturation. On overflow the sign of b picks the bound, since an overflowing sum can
// only pass the limit b points to.
qint64 saturatedAdd(qint64 a, qint64 b)
{
    qint64 sum;
    // __builtin_add_overflow is a GCC/Clang builtin. It stores the wrapped sum and returns true on
    // overflow, so the early return happens only for an exact sum.
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// Multiplies with saturation, as when ten frames or milliseconds are turned into position units.
qint64 saturatedMul(qint64 a, qint64 b)
{
    qint64 product;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    // A product of two factors with the same sign can only overflow upward, and one with mixed
    // signs only downward.
    return (a < 0) == (b < 0) ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// The images of the navigation list, by index: 0 forward frame, 1 forward
// second, 2 forward minute, 3 end, 4 back frame, 5 back minute, 6 back second,
// 7 start, 8 pause, 9 play, 10 play backwards.
QIcon navigationImage(int index)
{
    // Index 10 has no standard style icon, so it comes from TNavBar, but only when a QApplication
    // exists.
    constexpr int kPlayBackwards = 10;
    // qobject_cast tells a real QApplication apart from a bare QCoreApplication or
    // QGuiApplication, which have no widget style to ask.
    if (index == kPlayBackwards && qobject_cast<QApplication*>(qApp))
        return TNavBar::playBackwardsIcon();
    static constexpr QStyle::StandardPixmap images[] = {
        QStyle::SP_ArrowRight,       QStyle::SP_ArrowForward,       QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward,
        QStyle::SP_ArrowLeft,        QStyle::SP_MediaSeekBackward, QStyle::SP_ArrowBack,        QStyle::SP_MediaSkipBackward,
        QStyle::SP_MediaPause,       QStyle::SP_MediaPlay};
    // Index -1, used by the actions with no image, and any index past the table give an empty
    // icon. So does a program without a QApplication.
    if (index < 0 || index >= static_cast<int>(std::size(images)) || !qobject_cast<QApplication*>(qApp))
        return {};
    return QApplication::style()->standardIcon(images[index]);
}

// The image a check action shows in its present state.
int shownImage(const TCheckAction* action)
{
    // The true image when checked, otherwise the false one. initActions and the play icon handler
    // both use it.
    return action->Checked() ? action->TrueImageIndex() : action->FalseImageIndex();
}

// Hints break their lines with CR LF; a tool tip wants one line feed.
QString tipText(const QString& hint)
{
    QString text = hint;
    // QString::replace changes the copy in place and returns it. Example: "a\r\nb" becomes "a\nb".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// What assistive tools say for a button: its caption, or the first line of its
// hint when it shows no caption.
QString spokenName(const QAction* action)
{
    // section with index 0 keeps the text before the first CR LF, so a two-line hint is spoken by
    // its first line only.
    return action->text().isEmpty() ? action->toolTip().section(QStringLiteral("\r\n"), 0, 0) : action->text();
}

// Reads the keyboard's present state rather than an event's modifiers, so it also works for clicks
// and actions triggered from code.
bool shiftHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

// tfNumber for a valid field, tfNotNumber for an empty or malformed one, and tfTooLarge for digits
// past kLargest.
enum class TField { tfNumber, tfNotNumber, tfTooLarge };

// A field of the position text: an optional sign and decimal digits, nothing else.
TField readField(QStringView text, qint64& value)
{
    constexpr qint64 kLargest = 1000000000000000; // far beyond any 32-bit count of seconds
    // value is 0 for every result but tfNumber and tfTooLarge, and parsePositionText then reads a
    // malformed or empty field as 0.
    value = 0;
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == QLatin1Char('-');
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')))
        ++i;
    // A lone sign, or empty text, is no number. Examples: "" and "-" give tfNotNumber, and "+12"
    // gives 12.
    if (i == text.size())
        return TField::tfNotNumber;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            // Example: "1a" reads 1, then meets 'a', and returns tfNotNumber with value 0.
            value = 0; // the digits before another character are no value
            return TField::tfNotNumber;
        }
        // Digits stop adding up once kLargest is passed, so value stays near 10^16 and the
        // multiplication cannot overflow however long the field is. The loop still runs on to
        // reject any non-digit.
        if (!tooLarge)
            value = value * 10 + (c - u'0');
        // The flag sticks once set: later digits cannot clear it.
        tooLarge = tooLarge || value > kLargest;
    }
    if (tooLarge)
        return TField::tfTooLarge;
    // The sign is applied only after the bound check, so "-" followed by many digits is too large,
    // just like its positive form.
    if (negative)
        value = -value;
    return TField::tfNumber;
}

// The characters of positions from .. from + count - 1 (1-based) that lie in the text.
QStringView clippedField(const QString& text, qsizetype from, qsizetype count)
{
    // from may be 0 or negative for short text, and first is then raised to position 1.
    const qsizetype first = std::max<qsizetype>(from, 1);
    // Example: with text "5", from 1 and count -8 give last -7, so the field is empty. From 0 with
    // count 2 gives "5".
    const qsizetype last = std::min(from + count - 1, text.size());
    // A field lying wholly before or after the text is empty. readField then reports it as no
    // number, which counts as 0.
    if (last < first)
        return {};
    return QStringView(text).mid(first - 1, last - first + 1);
}

// Clears a flag when the scope ends, also when a callback inside throws.
class TFlagScope {
public:
    // The flag is set on entry. Callers test it first and return early, so the scope blocks nested
    // calls.
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    // A reference to the guarded member. The scope must not outlive its owner.
    bool& FFlag;
};

} // namespace

// Formats h:mm:ss:ff. The remainder within the second is rounded to the nearest frame. When it
// lies within half a frame of the next whole second, the seconds go up and ff becomes 0.
QString positionText(qint64 position, qint64 timePerFrame)
{
    const quint64 tpf = static_cast<quint64>(timePerFrame > 0 ? timePerFrame : kFrameUnitsWhenUnknown);
    const bool negative = position < 0;
    // Negating through quint64 also works for the qint64 minimum, whose magnitude has no signed
    // form.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(position) : static_cast<quint64>(position);
    const quint64 second = static_cast<quint64>(kUnitsPerSecond);
    quint64 s = magnitude / second;
    quint64 r = magnitude % second;
    // The remainder is rounded up into the next second when less than half a frame is left before
    // it.
    if (second - r < tpf / 2) {
        ++s;
        r = 0;
    }
    quint64 ff = r / tpf;
    const quint64 rest = r % tpf;
    // Ties go to the even frame. Example: a remainder of 2.5 frames gives 2, 3.5 gives 4, and 2.6
    // gives 3.
    if (rest > tpf - rest || (rest == tpf - rest && (ff & 1) != 0))
        ++ff;
    return QString::asprintf("%s%llu:%02llu:%02llu:%02llu", negative ? "-" : "", static_cast<unsigned long long>(s / 3600),
                             static_cast<unsigned long long>((s / 60) % 60), static_cast<unsigned long long>(s % 60),
                             static_cast<unsigned long long>(ff));
}

// Reads fields at fixed places from the end of the text: the last two characters are frames, and
// seconds, minutes and hours come before them. The separators are not checked. Returns false,
// leaving position as it was, only on a field that is too large, seconds outside 32 bits, or
// overflow.
bool parsePositionText(const QString& text, qint64 timePerFrame, qint64& position)
{
    const qsizetype n = text.size();
    // Example: "1:02:03:04" (10 characters) splits into "1", "02", "03" and "04". The short text
    // "5" gives three empty fields and frames "5", so it means five frames.
    const QStringView fields[] = {clippedField(text, 1, n - 9), clippedField(text, n - 7, 2),
                                  clippedField(text, n - 4, 2), clippedField(text, n - 1, 2)};
    qint64 values[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Only tfTooLarge rejects the text. A malformed field is read as 0.
        if (readField(fields[i], values[i]) == TField::tfTooLarge)
            return false;
    }
    // Every field is bounded far below the 64-bit range here, so this sum cannot
    // overflow; the 32-bit limit on seconds is what is checked.
    const qint64 seconds = values[0] * 3600 + values[1] * 60 + values[2];
    if (seconds > std::numeric_limits<qint32>::max() || seconds < std::numeric_limits<qint32>::min())
        return false;
    qint64 frames;
    qint64 result;
    // Frames are multiplied by the time per frame as given, without the fallback positionText
    // uses.
    if (__builtin_mul_overflow(values[3], timePerFrame, &frames)
        || __builtin_add_overflow(seconds * kUnitsPerSecond, frames, &result))
        return false;
    position = result;
    return true;
}

// ---------------------------------------------------------------------------

TTimerNavman::TTimerNavman(QObject* owner)
    : TDVMan(owner), FSettleTimer(new QTimer(this)), FStepTimeout(new QTimer(this)), FBackwardsTimer(new QTimer(this)), FTimer(new QTimer(this))
{
    // Repeats until setTimerEnabled stops it. Each timeout refreshes the displays through tick.
    FTimer->setInterval(kRefreshMs);
    connect(FTimer, &QTimer::timeout, this, &TTimerNavman::tick);
    // Armed when a step goes pending. If the stepper has not shown it within kStepTimeoutMs, the
    // pending step is cancelled and handled as unavailable, which seeks the graph.
    FStepTimeout->setSingleShot(true);
    FStepTimeout->setInterval(kStepTimeoutMs);
    connect(FStepTimeout, &QTimer::timeout, this, [this] {
        // A step already shown or replaced by a seek leaves nothing to time out.
        if (!FPendingStep)
            return;
        FSteps.cancelPending();
        stepUnavailable(*FPendingStep);
    });
    // Restarted by every frame step, so settle runs only once steps have stopped for kSettleMs.
    FSettleTimer->setSingleShot(true);
    FSettleTimer->setInterval(kSettleMs);
    connect(FSettleTimer, &QTimer::timeout, this, &TTimerNavman::settle);
    // Single shot, restarted by backwardsShown or backwardsTick for each picture. The precise type
    // keeps frame timing close to the asked milliseconds.
    FBackwardsTimer->setSingleShot(true);
    FBackwardsTimer->setTimerType(Qt::PreciseTimer);
    connect(FBackwardsTimer, &QTimer::timeout, this, &TTimerNavman::backwardsTick);
    // Results of steps handed to FSteps come back through these two signals.
    connect(&FSteps, &TFrameStepper::shown, this, &TTimerNavman::stepShown);
    connect(&FSteps, &TFrameStepper::unavailable, this, &TTimerNavman::stepUnavailable);
    // Whether a key is held down, for the frame steps it repeats.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
    // An async-done message from the graph finishes a seek that graphSought found unsettled.
    connect(this, &TGrapheMan::graphMessage, this, [this](const TGraphMessage& message) {
        // Messages of earlier steps and seeks may come while the graph is still
        // on its way: graphSought looks at the graph itself.
        if (message.type == GST_MESSAGE_ASYNC_DONE && FSoughtUnsettled)
            graphSought();
    });
    initialize();
}

TTimerNavman::~TTimerNavman()
{
    // The refresh timer stops first, so no tick runs during teardown.
    FTimer->stop();
    unwireNavBar();
    // Passing null removes this object's event filter from the edit and cuts the edit and slider
    // connections.
    setPositionEdit(nullptr);
    setSlider(nullptr);
}

void TTimerNavman::createActions()
{
    // Every action is created with this object as parent, so Qt deletes them with it. Apart from
    // nrReculeScene and nrAvanceScene, initActions and connectActions look each of them up in
    // their tables.
    crPlay = new TCheckAction(QStringLiteral("caPlay"), this);
    nrReculeDebut = new TNopeAction(QStringLiteral("naReculeDebut"), this);
    nrReculeScene = new TNopeAction(QStringLiteral("naReculeScene"), this);
    nrReculeTrack = new TNopeAction(QStringLiteral("naReculeTrack"), this);
    nrRecule10Minutes = new TNopeAction(QStringLiteral("naRecule10Minutes"), this);
    nrReculeMinute = new TNopeAction(QStringLiteral("naReculeMinute"), this);
    nrReculeHigh = new TNopeAction(QStringLiteral("naReculeHigh"), this);
    nrRecule10Secondes = new TNopeAction(QStringLiteral("naRecule10Secondes"), this);
    nrReculeSeconde = new TNopeAction(QStringLiteral("naReculeSeconde"), this);
    nrReculeMedium = new TNopeAction(QStringLiteral("naReculeMedium"), this);
    nrRecule10Frames = new TNopeAction(QStringLiteral("naRecule10Frames"), this);
    nrReculeFrame = new TNopeAction(QStringLiteral("naReculeFrame"), this);
    nrReculeLow = new TNopeAction(QStringLiteral("naReculeLow"), this);
    nrAvanceFin = new TNopeAction(QStringLiteral("naAvanceFin"), this);
    nrAvanceScene = new TNopeAction(QStringLiteral("naAvanceScene"), this);
    nrAvanceTrack = new TNopeAction(QStringLiteral("naAvanceTrack"), this);
    nrAvance10Minutes = new TNopeAction(QStringLiteral("naAvance10Minutes"), this);
    nrAvanceMinute = new TNopeAction(QStringLiteral("naAvanceMinute"), this);
    nrAvanceHigh = new TNopeAction(QStringLiteral("naAvanceHigh"), this);
    nrAvance10Secondes = new TNopeAction(QStringLiteral("naAvance10Secondes"), this);
    nrAvanceSeconde = new TNopeAction(QStringLiteral("naAvanceSeconde"), this);
    nrAvanceMedium = new TNopeAction(QStringLiteral("naAvanceMedium"), this);
    nrAvance10Frames = new TNopeAction(QStringLiteral("naAvance10Frames"), this);
    nrAvanceFrame = new TNopeAction(QStringLiteral("naAvanceFrame"), this);
    nrAvanceLow = new TNopeAction(QStringLiteral("naAvanceLow"), this);
    crVitesseCompatible = new TCheckAction(QStringLiteral("caVitesseCompatible"), this);
    crSeekPrecision = new TCheckAction(QStringLiteral("caSeekPrecision"), this);
    crPlayBackwards = new TCheckAction(QStringLiteral("caPlayBackwards"), this);
    irSeekPrepos = new TIntegerAction(QStringLiteral("iaSeekPrepos"), this);
    wrStrPosition = new TStringAction(QStringLiteral("waStrPosition"), this);
}

void TTimerNavman::initActions()
{
    // Helpers that build Ctrl and Ctrl+Shift shortcuts for the tables below.
    const auto ctrl = [](Qt::Key key) { return QKeySequence(QKeyCombination(Qt::ControlModifier, key)); };
    const auto ctrlShift = [](Qt::Key key) {
        return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key));
    };
    const struct {
        TNopeAction* action;
        QKeySequence key;
        const char* caption;
        const char* hint;
        int image;
    } commands[] = {
        {nrReculeDebut, ctrlShift(Qt::Key_Home), "Début", "Reculer au début", 7},
        {nrReculeScene, ctrl(Qt::Key_Home), "", "Reculer à la scène précédente", 7},
        {nrReculeTrack, ctrl(Qt::Key_Home), "", "Reculer à la scène précédente\r\nou tenez Shift pour Reculer au Début", 7},
        {nrRecule10Minutes, ctrlShift(Qt::Key_PageDown), "", "Reculer de dix minutes", -1},
        {nrReculeMinute, ctrl(Qt::Key_PageDown), "", "Reculer d'une minute", 5},
        {nrReculeHigh, {}, "", "Reculer d'une minute\r\nou tenez Shift pour Reculer de 10 minutes", 5},
        {nrRecule10Secondes, ctrlShift(Qt::Key_Down), "", "Reculer de dix secondes", -1},
        {nrReculeSeconde, ctrl(Qt::Key_Down), "", "Reculer d'une seconde", 6},
        {nrReculeMedium, {}, "", "Reculer d'une seconde\r\nou tenez Shift pour Reculer de 10 secondes", 6},
        {nrRecule10Frames, ctrlShift(Qt::Key_Left), "", "Reculer de dix frames", -1},
        {nrReculeFrame, ctrl(Qt::Key_Left), "", "Reculer d'une frame", 4},
        {nrReculeLow, {}, "", "Reculer d'une frame\r\nou tenez Shift pour Reculer de 10 frames", 4},
        {nrAvanceFin, ctrlShift(Qt::Key_End), "Fin", "Cliquez pour aller à la fin", 3},
        {nrAvanceScene, ctrl(Qt::Key_End), "Scène suivante", "Cliquez pour avancer à la Scène suivante", 3},
        {nrAvanceTrack, ctrl(Qt::Key_End), "Scène suivante",
         "Cliquez pour avancer à la Scène suivante.\r\nSi vous pressez Shift vous avancerez à la Fin", 3},
        {nrAvance10Minutes, ctrlShift(Qt::Key_PageUp), "Avancer de 10 minutes", "Cliquez pour avancer de 10 minutes",
         -1},
        {nrAvanceMinute, ctrl(Qt::Key_PageUp), "Avancer d'une minute", "Cliquez pour avancer d'une minute", 2},
        {nrAvanceHigh, {}, "Avancer d'une ou 10 minutes",
         "Cliquez pour avancer d'une minute.\r\nSi vous pressez Shift vous avancerez de 10 minutes", 2},
        {nrAvance10Secondes, ctrlShift(Qt::Key_Up), "Avancer de 10 secondes", "Cliquez pour avancer de 10 secondes",
         -1},
        {nrAvanceSeconde, ctrl(Qt::Key_Up), "Avancer d'une seconde", "Cliquez pour avancer d'une seconde", 1},
        {nrAvanceMedium, {}, "Avancer d'une ou 10 secondes",
         "Cliquez pour avancer d'une seconde.\r\nSi vous pressez Shift vous avancerez de 10 secondes", 1},
        {nrAvance10Frames, ctrlShift(Qt::Key_Right), "Avancer de 10 frames", "Cliquez pour avancer de 10 frames", -1},
        {nrAvanceFrame, ctrl(Qt::Key_Right), "Avancer d'une frame", "Cliquez pour avancer d'une frame", 0},
        {nrAvanceLow, {}, "Avancer d'une ou 10 frames",
         "Cliquez pour avancer d'une frame.\r\nSi vous pressez Shift vous avancerez de 10 frames", 0},
    };
    // Each command gets its shortcut, caption, hint and image. An image index of -1 gives an empty
    // icon.
    for (const auto& command : commands) {
        command.action->setShortCut(command.key);
        command.action->setCaption(QString::fromUtf8(command.caption));
        command.action->setHint(QString::fromUtf8(command.hint));
        command.action->ImageIndex = command.image;
        command.action->setIcon(navigationImage(command.image));
    }

    const struct {
        TCheckAction* action;
        QKeySequence key;
        const char* trueCaption;
        const char* falseCaption;
        const char* trueHint;
        const char* falseHint;
        int trueImage;
        int falseImage;
        bool applyWhenLoad;
    } checks[] = {
        {crPlay, ctrl(Qt::Key_Space), "Pause", "Play", "Mettre en pause", "Jouer le flux vidéo et/ou audio", 8, 9,
         false},
        {crVitesseCompatible, ctrl(Qt::Key_B), "Vitesse Compatible", "Vitesse Normale",
         "Jouer la vidéo à la plus grande vitesse compatible avec les ressources du CPU",
         "Jouer la vidéo à la vitesse normale", -1, -1, true},
        {crSeekPrecision, {}, "Normal navigation", "Precise Navigation", "Click to remove precise navigation",
         "Click to activate precise navigation", -1, -1, true},
        {crPlayBackwards, ctrlShift(Qt::Key_Space), "Play Backwards", "Play Backwards", "Mettre en pause",
         "Play Backwards", 8, 10, false},
    };
    for (const auto& check : checks) {
        check.action->setShortCut(check.key);
        check.action->setTrueCaption(QString::fromUtf8(check.trueCaption));
        check.action->setFalseCaption(QString::fromUtf8(check.falseCaption));
        check.action->setTrueHint(QString::fromUtf8(check.trueHint));
        check.action->setFalseHint(QString::fromUtf8(check.falseHint));
        check.action->setTrueImageIndex(check.trueImage);
        check.action->setFalseImageIndex(check.falseImage);
        // Each check action starts unchecked, so the icon set next is the false image.
        check.action->setDefaultValue(false);
        check.action->setIcon(navigationImage(shownImage(check.action)));
        check.action->ApplyWhenLoad = check.applyWhenLoad;
    }
    // The play images follow the state: pause while playing, play otherwise.
    for (TCheckAction* play : {crPlay, crPlayBackwards})
        connect(play, &QAction::changed, this, [play, iconImage = shownImage(play)]() mutable {
            const int image = shownImage(play);
            if (image == iconImage)
                return;
            iconImage = image;
            play->setIcon(navigationImage(image));
        });

    // SeekPrepos starts at 1000. Nothing else in this manager reads it.
    irSeekPrepos->setCaption(QStringLiteral("SeekPrepos"));
    irSeekPrepos->DefaultValue = 1000;
    irSeekPrepos->Value = 1000;
    irSeekPrepos->ApplyWhenLoad = true;

    wrStrPosition->setScriptName(QStringLiteral("Position"));
    wrStrPosition->setCaption(QStringLiteral("StrPosition"));
    wrStrPosition->setHint(QStringLiteral("Select the position in hh:mm:ss:ff and type Enter"));
    // The default matches positionText's format for position 0.
    wrStrPosition->DefaultValue = QStringLiteral("0:00:00:00");
    wrStrPosition->Value = wrStrPosition->DefaultValue;
}

void TTimerNavman::connectActions()
{
    // The refresh timer starts before play, so the first pictures already update the displays.
    crPlay->internalTrueApply = [this] {
        setTimerEnabled(true);
        if (FNavigationEnabled)
            play();
    };
    // Pausing comes before the timer stops, so no tick reads a position while the graph is still
    // playing.
    crPlay->internalFalseApply = [this] {
        if (FNavigationEnabled)
            pause();
        setTimerEnabled(false);
        // The last tick may be a frame behind where the pause stopped; steps
        // go on from there.
        if (FNavigationEnabled) {
            pausedHere();
            getposition();
        }
    };
    // Backward play is started and stopped only through these two applies and the code that sets
    // the check itself.
    crPlayBackwards->internalTrueApply = [this] { playBackwards(); };
    crPlayBackwards->internalFalseApply = [this] { stopBackwards(); };

    const struct {
        TNopeAction* action;
        void (TTimerNavman::*move)();
    } moves[] = {
        {nrReculeDebut, &TTimerNavman::reculeDebut},
        {nrReculeScene, &TTimerNavman::reculeScene},
        {nrRecule10Minutes, &TTimerNavman::recule10Minutes},
        {nrReculeMinute, &TTimerNavman::reculeMinute},
        {nrRecule10Secondes, &TTimerNavman::recule10Secondes},
        {nrReculeSeconde, &TTimerNavman::reculeSeconde},
        {nrRecule10Frames, &TTimerNavman::recule10Frames},
        {nrReculeFrame, &TTimerNavman::reculeFrame},
        {nrAvanceFin, &TTimerNavman::avanceFin},
        {nrAvanceScene, &TTimerNavman::avanceScene},
        {nrAvance10Minutes, &TTimerNavman::avance10Minutes},
        {nrAvanceMinute, &TTimerNavman::avanceMinute},
        {nrAvance10Secondes, &TTimerNavman::avance10Secondes},
        {nrAvanceSeconde, &TTimerNavman::avanceSeconde},
        {nrAvance10Frames, &TTimerNavman::avance10Frames},
        {nrAvanceFrame, &TTimerNavman::avanceFrame},
    };
    // Each move is captured as a member pointer and called on this object when the action applies.
    for (const auto& m : moves)
        m.action->internalApply = [this, move = m.move] { (this->*move)(); };

    // The combined commands look at Shift when they run.
    const struct {
        TNopeAction* action;
        void (TTimerNavman::*plain)();
        void (TTimerNavman::*shifted)();
    } combined[] = {
        {nrReculeTrack, &TTimerNavman::reculeScene, &TTimerNavman::reculeDebut},
        {nrReculeHigh, &TTimerNavman::reculeMinute, &TTimerNavman::recule10Minutes},
        {nrReculeMedium, &TTimerNavman::reculeSeconde, &TTimerNavman::recule10Secondes},
        {nrReculeLow, &TTimerNavman::reculeFrame, &TTimerNavman::recule10Frames},
        {nrAvanceTrack, &TTimerNavman::avanceScene, &TTimerNavman::avanceFin},
        {nrAvanceHigh, &TTimerNavman::avanceMinute, &TTimerNavman::avance10Minutes},
        {nrAvanceMedium, &TTimerNavman::avanceSeconde, &TTimerNavman::avance10Secondes},
        {nrAvanceLow, &TTimerNavman::avanceFrame, &TTimerNavman::avance10Frames},
    };
    // The choice between the two moves is made at each apply, so Shift can be pressed or released
    // between presses.
    for (const auto& c : combined)
        c.action->internalApply = [this, plain = c.plain, shifted = c.shifted] {
            (this->*(shiftHeld() ? shifted : plain))();
        };

    crVitesseCompatible->internalTrueApply = [this] { vitesseMaxi(); };
    crVitesseCompatible->internalFalseApply = [this] { vitesseNormale(); };
    // A typed or scripted position is parsed by setStrposition. Text it cannot read leaves the
    // position unchanged.
    wrStrPosition->internalApply = [this](const QString& text) { setStrposition(text); };
}

// ---------------------------------------------------------------------------

void TTimerNavman::init()
{
    qint64 length = 0;
    // Without a readable length the duration is 0, and the end FFin then becomes negative.
    FDuration = getDuration(length) ? length : 0;
    FDebut = 0;
    FNavigationEnabled = true;
    // A frame length of 1 only gives FFin and the duration text a value until the graph reports
    // the real one. playBackwards refuses to run while it is 1 or less.
    setTimeperframe(1);
    FLastTimestampStr.clear();
    clearAbort();
    FSeeking = false;
    FNavigating = false;
    // Backward play is stopped before the step state below is cleared, so no timer of the last
    // file runs on.
    stopBackwards();
    FShownPosition.reset();
    FPendingStep.reset();
    FSoughtUnsettled = false;
    // The stepper starts again from position 0.
    FSteps.seeking(0);
}

void TTimerNavman::setNavigationEnabled(bool enabled)
{
    FNavigationEnabled = enabled;
}

void TTimerNavman::setTimeperframe(qint64 value)
{
    // Non-positive reports are ignored, so FTimePerFrame stays positive once set.
    if (value <= 0)
        return;
    FTimePerFrame = value;
    // FFin is the start of the last frame: duration minus one frame.
    FFin = FDuration - value;
    const QString text = positionText(FDuration, value);
    if (FNavBar)
        FNavBar->DureeLab->setText(text);
    if (OnDuration)
        OnDuration(text);
    if (FSlider)
        FSlider->setMaximum(toInt(FFin / kSliderScale));
}

void TTimerNavman::timePerFrameReported(qint64 value)
{
    if (FNavigationEnabled)
        setTimeperframe(value);
}

void TTimerNavman::displaySeek(bool seeking)
{
    // Text in italics and light grey while a seek runs, normal again afterwards.
    if (FPositionEdit) {
        QFont font = FPositionEdit->font();
        font.setItalic(seeking);
        FPositionEdit->setFont(font);
        QPalette colours = FPositionEdit->palette();
        colours.setColor(QPalette::Text, seeking ? kSeekingText : QColor(Qt::black));
        FPositionEdit->setPalette(colours);
    }
    // OnDisplaySeek or OnDisplayNormal is called, whichever matches, when it is set.
    const auto& signal = seeking ? OnDisplaySeek : OnDisplayNormal;
    if (signal)
        signal();
}

void TTimerNavman::setposition(qint64 aposition, bool fWait)
{
    // An explicit position ends backward play first. Otherwise the next backward tick would step
    // back from the new place.
    stopBackwards();
    seek(aposition, fWait, false);
}

void TTimerNavman::seek(qint64 aposition, bool fWait, bool frameStep)
{
    // Refused while navigation is disabled or another seek is running, for example from a callback
    // or a stepUnavailable.
    if (!FNavigationEnabled || FSeeking)
        return;
    {
        const TFlagScope seeking(FSeeking);
        displaySeek(true);
        // The target is clamped to one frame before FFin, then to FDebut. When the file is shorter
        // than two frames, the lower clamp wins and the target is FDebut.
        const qint64 last = saturatedAdd(FFin, -FTimePerFrame);
        qint64 target = aposition;
        if (target >= last)
            target = last;
        if (target < FDebut)
            target = FDebut;
        try {
            // A step from a paused picture never waits for the graph: it may
            // be seeking in the background.
            const bool fastStep = frameStep && FFastSteps && state() == gmPaused;
            if (!fastStep)
                pauseGraph();
            if (onAbsolutePosition)
                onAbsolutePosition(target);
            // The graph may have settled without its message yet.
            if (fastStep && FSoughtUnsettled)
                graphSought();
            // A fast step asks FSteps. Any other seek goes straight to the graph.
            switch (fastStep ? FSteps.show(target, FTimePerFrame, settled()) : TFrameStepper::shSeek) {
            case TFrameStepper::shShown:
                FPendingStep.reset();
                FShownPosition = target;
                break;
            case TFrameStepper::shPending:
                // The timeout restarts only for a new target, so asking again for the same pending
                // step does not extend the wait.
                if (FPendingStep != target)
                    FStepTimeout->start();
                FPendingStep = target;
                break;
            case TFrameStepper::shSeek:
                seekGraph(target, fWait);
                break;
            }
        } catch (const std::exception&) {
            // A failed seek leaves the position where it was.
        }
        displaySeek(false);
    }
    // Runs after the guard scope ends, so the displays show the result with FSeeking already
    // clear.
    getposition();
    // Each frame step restarts the settle wait, including steps that failed.
    if (frameStep)
        FSettleTimer->start();
}

void TTimerNavman::seekGraph(qint64 target, bool fWait)
{
    // The graph is sought to the picture it shows: a settle due from an
    // earlier step would only seek it again.
    FSettleTimer->stop();
    FPendingStep.reset();
    // The stepper is told the target before the graph moves, so it discards its own pictures from
    // before the seek.
    FSteps.seeking(target);
    // CompleteSeek is waited for only when the caller asks for it and setPositionAbsolute
    // succeeded.
    if (setPositionAbsolute(target) && fWait)
        CompleteSeek();
    // The target is recorded as shown even without waiting. getposition then reports it rather
    // than a graph still on its way.
    FShownPosition = target;
    graphSought();
}

void TTimerNavman::pauseGraph()
{
    TDVMan::pause();
    // The stepper learns the graph is paused, the state in which seek allows fast steps.
    FSteps.setPlaying(false);
}

void TTimerNavman::pausedHere()
{
    // Paused already, the graph may stand a picture ahead of the one shown,
    // decoded ahead for the next step.
    qint64 position = 0;
    // Nothing is done when a shown position is already known, as after a step, since the graph's
    // position could then be a frame ahead of it.
    if (!FNavigationEnabled || FShownPosition || !getCurrentPosition(position))
        return;
    FShownPosition = position;
    graphSought();
}

// Called after every graph seek, and again from the async-done message when the graph had not
// settled at first.
void TTimerNavman::graphSought()
{
    // A seek not settled yet (a long group of pictures on a busy machine
    // outlasts the wait) is handed to the steps when the graph says it is done.
    FSoughtUnsettled = !settled();
    FSteps.sought(!FSoughtUnsettled);
}

void TTimerNavman::stepShown(qint64 target)
{
    // A stale or cancelled target is ignored. Only the step still pending updates the state.
    if (FPendingStep != target)
        return;
    FPendingStep.reset();
    FShownPosition = target;
    getposition();
    // In backward play the next picture is scheduled. Otherwise the settle wait restarts.
    if (FBackwards)
        backwardsShown();
    else
        FSettleTimer->start();
}

void TTimerNavman::stepUnavailable(qint64 target)
{
    // Ignored for a stale target, or while a seek is already running.
    if (FPendingStep != target || FSeeking)
        return;
    const TFlagScope seeking(FSeeking);
    // seekGraph waits for the graph, so the picture asked for is there before backward play goes
    // on.
    seekGraph(target, true);
    getposition();
    if (FBackwards)
        backwardsShown();
}

void TTimerNavman::settle()
{
    // The full-size picture of the position shown, for whatever looks at the
    // graph's own picture next.
    if (FNavigationEnabled && !FBackwards && !FPendingStep && FShownPosition && state() == gmPaused &&
        FSteps.settle())
        setPositionAbsolute(*FShownPosition);
}

bool TTimerNavman::play()
{
    stopBackwards();
    // When the stepper needs it, the graph is first sought to the picture on screen and waited
    // for, so play starts where the steps left the picture.
    if (FNavigationEnabled && FShownPosition && FSteps.needsSeekBeforePlay()) {
        const qint64 position = *FShownPosition;
        FSteps.seeking(position);
        if (setPositionAbsolute(position))
            CompleteSeek();
    }
    // Step state is cleared before play, since getposition must now read the moving graph.
    FShownPosition.reset();
    FPendingStep.reset();
    FSoughtUnsettled = false;
    FSteps.setPlaying(true);
    return TDVMan::play();
}

bool TTimerNavman::pause()
{
    stopBackwards();
    // TDVMan's result is returned after the stepper is told the graph is no longer playing.
    const bool paused = TDVMan::pause();
    FSteps.setPlaying(false);
    return paused;
}

bool TTimerNavman::stop()
{
    stopBackwards();
    FShownPosition.reset();
    FPendingStep.reset();
    FSoughtUnsettled = false;
    // The stepper is reset to position 0 before the graph stops.
    FSteps.seeking(0);
    return TDVMan::stop();
}

// ---------------------------------------------------------------------------

void TTimerNavman::playBackwards()
{
    if (FBackwards)
        return;
    // Without navigation, an attached stepper or a real frame length, backward play cannot run, so
    // the check is set back to unchecked.
    if (!FNavigationEnabled || !FSteps.attached() || FTimePerFrame <= 1) {
        if (crPlayBackwards->Checked())
            crPlayBackwards->_setcheck(false);
        return;
    }
    // Forward play is ended through its check. When already paused with no step shown, the graph's
    // position becomes the starting picture.
    if (crPlay->Checked())
        crPlay->_setcheck(false);
    else if (!FShownPosition)
        pausedHere();
    // The flag is set before the check. Should checking run the true apply, playBackwards then
    // returns at its first line.
    FBackwards = true;
    if (!crPlayBackwards->Checked())
        crPlayBackwards->_setcheck(true);
    FBackwardsClock.start();
    // Picture times are counted from 0 on a new clock, and the first backwardsShown schedules the
    // first step.
    FBackwardsDue = 0;
    backwardsShown();
}

void TTimerNavman::stopBackwards()
{
    if (!FBackwards)
        return;
    // The flag is cleared before the check for the same reason as in playBackwards. The settle
    // timer then seeks the graph to the last picture shown.
    FBackwards = false;
    FBackwardsTimer->stop();
    if (crPlayBackwards->Checked())
        crPlayBackwards->_setcheck(false);
    FSettleTimer->start();
}

void TTimerNavman::backwardsTick()
{
    // Nothing happens while a step is still on its way: stepShown or stepUnavailable carries the
    // play on.
    if (!FBackwards || FPendingStep)
        return;
    // Every picture is painted before the next replaces it: on a slow machine
    // the next waits, a little at a time, for at most a second (a window that
    // paints nothing, hidden, does not stop the play).
    constexpr int kPaintPollMs = 2;
    // nsecsElapsed counts nanoseconds, so dividing by 100 gives 100-ns units. Due times and frame
    // lengths are compared in these units.
    const qint64 now = FBackwardsClock.nsecsElapsed() / 100;
    if (FSteps.pictureWaiting() && now - FBackwardsDue < kUnitsPerSecond) {
        FBackwardsTimer->start(kPaintPollMs);
        return;
    }
    // One frame back from the picture shown is sought as a frame step.
    seek(saturatedAdd(getposition(), -FTimePerFrame), true, true);
    // A step shown at once or sought synchronously schedules the next picture here. A pending one
    // does so later from stepShown.
    if (FBackwards && !FPendingStep)
        backwardsShown();
}

void TTimerNavman::backwardsShown()
{
    // Backward play ends once the picture shown is at or before FDebut.
    if (FShownPosition && *FShownPosition <= FDebut) {
        stopBackwards();
        return;
    }
    // The next picture one frame after this one was due, or after this one
    // was shown when it came late: a late picture delays those after it, and
    // none is left out.
    const qint64 now = FBackwardsClock.nsecsElapsed() / 100;
    FBackwardsDue = std::max(FBackwardsDue + FTimePerFrame, now);
    // Dividing 100-ns units by 10000 gives milliseconds. Example: with due 0, frame 400000 and now
    // 100000, the next due time is 400000, 30 ms away. If now were already 900000, due becomes
    // 900000 and the timer fires at once.
    FBackwardsTimer->start(static_cast<int>((FBackwardsDue - now) / 10000));
}

qint64 TTimerNavman::getposition()
{
    // Returns 0 while navigation is disabled or the graph has no readable position.
    if (!FNavigationEnabled)
        return 0;
    qint64 position = 0;
    if (FShownPosition)
        position = *FShownPosition;
    else if (!getCurrentPosition(position))
        return 0;
    const QString text = positionText(position, FTimePerFrame);
    // The displays are updated only when the formatted text changes, so ticks within the same
    // frame cost nothing. Clearing FLastTimestampStr forces the next update.
    if (text == FLastTimestampStr)
        return position;
    FLastTimestampStr = text;
    // The edit is not written while it has focus, and the slider not while its thumb is held.
    if (FPositionEdit && FPositionEditOutputActif)
        FPositionEdit->setText(text);
    if (FSlider && FSliderActif)
        FSlider->setValue(toInt(position / kSliderScale));
    if (OnKPosition && FFin > FDebut)
        OnKPosition(toInt(static_cast<qint64>(static_cast<__int128>(position - FDebut) * kSliderScale / (FFin - FDebut))));
    if (OnDisplayTime)
        OnDisplayTime(text);
    if (OnDisplayPosition)
        OnDisplayPosition(position);
    return position;
}

void TTimerNavman::avance(qint64 d, bool frames)
{
    // FNavigating blocks a nested move started from within the seek below.
    if (!FNavigationEnabled || FNavigating)
        return;
    stopBackwards();
    const TFlagScope navigating(FNavigating);
    qint64 target = saturatedAdd(stepBase(frames), d);
    // The target is clamped to FFin and FDebut here. seek then pulls it one more frame below FFin.
    if (target > FFin)
        target = FFin;
    if (target < FDebut)
        target = FDebut;
    seek(target, true, frames);
}

void TTimerNavman::recule(qint64 d, bool frames)
{
    if (!FNavigationEnabled || FNavigating)
        return;
    stopBackwards();
    const TFlagScope navigating(FNavigating);
    // Only the lower end is clamped here, and seek clamps the upper one.
    qint64 target = saturatedAdd(stepBase(frames), -d);
    if (target < FDebut)
        target = FDebut;
    seek(target, true, frames);
}

qint64 TTimerNavman::stepBase(bool frames)
{
    // Steps asked one after the other (presses, a macro) go on from the one on
    // its way; a held key's repeats go on from the picture shown, so that
    // they never queue and the picture stops where the key is let go.
    if (frames && FPendingStep && !FKeyRepeating)
        return *FPendingStep;
    return getposition();
}

// Frame moves pass true, so they take the fast step path and the pending-step base. Second and
// minute moves use the default and go to the graph.
void TTimerNavman::avanceFrame() { avance(FTimePerFrame, true); }
void TTimerNavman::avance10Frames() { avance(saturatedMul(10, FTimePerFrame), true); }
void TTimerNavman::avanceSeconde() { avance(kUnitsPerSecond); }
void TTimerNavman::avance10Secondes() { avance(10 * kUnitsPerSecond); }
void TTimerNavman::avanceMinute() { avance(60 * kUnitsPerSecond); }
void TTimerNavman::avance10Minutes() { avance(600 * kUnitsPerSecond); }
void TTimerNavman::reculeFrame() { recule(FTimePerFrame, true); }
void TTimerNavman::recule10Frames() { recule(saturatedMul(10, FTimePerFrame), true); }
void TTimerNavman::reculeSeconde() { recule(kUnitsPerSecond); }
void TTimerNavman::recule10Secondes() { recule(10 * kUnitsPerSecond); }
void TTimerNavman::reculeMinute() { recule(60 * kUnitsPerSecond); }
void TTimerNavman::recule10Minutes() { recule(600 * kUnitsPerSecond); }

// Goes to FDebut through setposition, which also ends backward play.
void TTimerNavman::reculeDebut()
{
    setposition(FDebut, true);
}

void TTimerNavman::avanceFin()
{
    // The last frame that seek allows: one frame before FFin.
    setposition(saturatedAdd(FFin, -FTimePerFrame), true);
}

// The scene moves go to the ends, just like the start and end commands.
void TTimerNavman::reculeScene()
{
    reculeDebut();
}

void TTimerNavman::avanceScene()
{
    avanceFin();
}

void TTimerNavman::step()
{
    // Only while not playing. A frame forward and then back, where the back step starts from the
    // pending forward target, so the picture ends where it began.
    if (!FNavigationEnabled || state() == gmPlaying)
        return;
    avanceFrame();
    reculeFrame();
}

void TTimerNavman::stepmove()
{
    step();
}

void TTimerNavman::destopper()
{
    // Every seek of this manager already leaves the stop position open
    // (setPositionAbsolute), so there is nothing to reopen.
}

QString TTimerNavman::Strposition()
{
    return positionText(getposition(), FTimePerFrame);
}

// A text plainFrameNumber accepts is taken as a frame number. Any other text must parse as
// h:mm:ss:ff, or false is returned and nothing moves.
bool TTimerNavman::setStrposition(const QString& text)
{
    qint64 position = 0;
    if (qint64 frame = 0; plainFrameNumber(text, frame))
        position = positionOfFrame(frame, FTimePerFrame);
    else if (!parsePositionText(text, FTimePerFrame, position))
        return false;
    setposition(position, true);
    return true;
}

qint64 TTimerNavman::MilliPosition()
{
    // The position is divided by 10000, the same factor backwardsShown uses to turn 100-ns units
    // into milliseconds.
    return getposition() / 10000;
}

void TTimerNavman::setMilliPosition(qint64 value)
{
    // Multiplied by 10000 with saturation, so a huge value pins at the qint64 limit and seek
    // clamps it into the file.
    setposition(saturatedMul(value, 10000), true);
}

void TTimerNavman::setKposition(qint32 pos)
{
    // pos is read as a share of kSliderScale over the whole duration. Example: 512 with a duration
    // of 2000 is 1000 past FDebut. 128-bit arithmetic keeps the product from overflowing.
    const auto share = static_cast<__int128>(pos) * FDuration / kSliderScale;
    setposition(saturatedAdd(FDebut, static_cast<qint64>(std::clamp<__int128>(share, std::numeric_limits<qint64>::min(),
                                                                              std::numeric_limits<qint64>::max()))),
                true);
}

void TTimerNavman::vitesseMaxi()
{
    changeSpeed(true);
}

void TTimerNavman::vitesseNormale()
{
    changeSpeed(false);
}

void TTimerNavman::changeSpeed(bool maxi)
{
    // A new clock is taken when the graph goes from paused to playing: a
    // playing graph pauses and runs again, one that is not playing takes it at
    // its next play. A stop would throw the position away, and running a
    // paused graph would move it.
    const bool playing = FNavigationEnabled && state() == gmPlaying;
    // Only a graph that is actually playing is paused and played again around the clock change.
    if (playing)
        pause();
    if (OnVitesse)
        OnVitesse(maxi);
    if (maxi)
        removeClock();
    else
        restoreClock();
    // The clock is reselected whichever way the speed changed.
    reselectClock();
    if (playing)
        play();
}

void TTimerNavman::reselectClock()
{
    // A graph paused without a clock keeps having none when it runs again:
    // reporting its clock lost from within makes the next run choose afresh.
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(Graph()));
    GValue item = G_VALUE_INIT;
    // Only the first element is used. An empty bin posts nothing.
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* child = GST_ELEMENT(g_value_get_object(&item));
        GstClock* current = gst_element_get_clock(Graph());
        // The message carries the graph's present clock, or null when it has none. The clock
        // reference is released after posting.
        gst_element_post_message(child, gst_message_new_clock_lost(GST_OBJECT(child), current));
        if (current)
            gst_object_unref(current);
    }
    // The GValue and the iterator are freed whether or not an element was found.
    g_value_unset(&item);
    gst_iterator_free(it);
}

// ---------------------------------------------------------------------------

bool TTimerNavman::timerEnabled() const
{
    return FTimer->isActive();
}

void TTimerNavman::setTimerEnabled(bool on)
{
    // Started by play and by leaving the position edit, stopped by pause and by focusing the edit.
    if (on)
        FTimer->start();
    else
        FTimer->stop();
}

void TTimerNavman::tick()
{
    // A refresh that throws is dropped, so the timer keeps running.
    try {
        getposition();
    } catch (const std::exception&) {
        // A failed refresh waits for the next tick.
    }
}

// ---------------------------------------------------------------------------

void TTimerNavman::setNavBar(TNavBar* bar)
{
    // Setting the same bar again keeps its connections as they are.
    if (FNavBar == bar)
        return;
    // The old bar's connections and default actions are removed before the new bar is taken.
    unwireNavBar();
    FNavBar = bar;
    if (bar)
        wireNavBar();
}

void TTimerNavman::wireNavBar()
{
    TNavBar* bar = FNavBar;
    const struct {
        QToolButton* button;
        TCustomAbstractAction* action;
    } plainButtons[] = {{bar->PlayBtn, crPlay},
                        {bar->PlayBackwardsBtn, crPlayBackwards},
                        {bar->ReculeTrackBtn, nrReculeDebut},
                        {bar->AvanceTrackBtn, nrAvanceFin}};
    for (const auto& b : plainButtons) {
        b.button->setDefaultAction(b.action);
        b.button->setAccessibleName(spokenName(b.action));
        // Connections go into FBarLinks, so unwireNavBar can cut them. The button is the context,
        // so its deletion also ends them.
        FBarLinks << connect(b.action, &QAction::changed, b.button,
                             [button = b.button, action = b.action] { button->setAccessibleName(spokenName(action)); });
    }
    // The six step buttons show the combined action but apply the plain or the Shift move
    // themselves.
    showOnButton(bar->ReculeHighBtn, nrReculeHigh, nrReculeMinute, nrRecule10Minutes);
    showOnButton(bar->ReculeMediumBtn, nrReculeMedium, nrReculeSeconde, nrRecule10Secondes);
    showOnButton(bar->ReculeLowBtn, nrReculeLow, nrReculeFrame, nrRecule10Frames);
    showOnButton(bar->AvanceLowBtn, nrAvanceLow, nrAvanceFrame, nrAvance10Frames);
    showOnButton(bar->AvanceMediumBtn, nrAvanceMedium, nrAvanceSeconde, nrAvance10Secondes);
    showOnButton(bar->AvanceHighBtn, nrAvanceHigh, nrAvanceMinute, nrAvance10Minutes);
    setPositionEdit(bar->CurrentEdit);
    setSlider(bar->tb);
    // A bar attached after the file was opened shows its duration at once.
    if (FTimePerFrame > 0)
        bar->DureeLab->setText(positionText(FDuration, FTimePerFrame));
}

// Mirrors the shown action's text, tips, icon, enabled state and spoken name on the button, both
// now and at every later change.
void TTimerNavman::showOnButton(QToolButton* button, TCustomAbstractAction* shown, TNopeAction* plain,
                                TNopeAction* shifted)
{
    // The button shows one action, but a click applies one of two others, so it
    // must not trigger the action it shows.
    const auto show = [button, shown] {
        button->setText(shown->text());
        button->setToolTip(tipText(shown->toolTip()));
        button->setStatusTip(tipText(shown->statusTip()));
        button->setIcon(shown->icon());
        button->setEnabled(shown->isEnabled());
        button->setAccessibleName(spokenName(shown));
    };
    show();
    FBarLinks << connect(shown, &QAction::changed, button, show);
    // The click handler runs with this object as context, so it ends when the manager is deleted.
    FBarLinks << connect(button, &QToolButton::clicked, this,
                         [this, plain, shifted] { applyShiftVariant(plain, shifted); });
}

void TTimerNavman::applyShiftVariant(TNopeAction* plain, TNopeAction* shifted)
{
    (shiftHeld() ? shifted : plain)->trigger();
}

void TTimerNavman::unwireNavBar()
{
    // Every link made by wireNavBar and showOnButton is cut, even when there is no bar any more.
    for (const QMetaObject::Connection& link : std::as_const(FBarLinks))
        disconnect(link);
    FBarLinks.clear();
    TNavBar* bar = FNavBar;
    if (!bar)
        return;
    bar->PlayBtn->removeAction(crPlay);
    bar->PlayBackwardsBtn->removeAction(crPlayBackwards);
    bar->ReculeTrackBtn->removeAction(nrReculeDebut);
    bar->AvanceTrackBtn->removeAction(nrAvanceFin);
    // The edit and slider are released only if they still are the bar's, so ones set separately
    // stay attached.
    if (FPositionEdit == bar->CurrentEdit)
        setPositionEdit(nullptr);
    if (FSlider == bar->tb)
        setSlider(nullptr);
    FNavBar = nullptr;
}

void TTimerNavman::setPositionEdit(QLineEdit* edit)
{
    // The filter on the previous edit is removed before the field is replaced.
    if (FPositionEdit)
        FPositionEdit->removeEventFilter(this);
    for (const QMetaObject::Connection& link : std::as_const(FEditLinks))
        disconnect(link);
    FEditLinks.clear();
    FPositionEdit = edit;
    // Input is accepted from any new edit. Output is written only while an edit exists and has no
    // focus.
    FPositionEditInputActif = true;
    FPositionEditOutputActif = edit != nullptr;
    if (!edit)
        return;
    edit->installEventFilter(this);
    // If the edit is deleted elsewhere, the pointer is cleared, so no later update writes to it.
    FEditLinks << connect(edit, &QObject::destroyed, this, [this] {
        FPositionEdit = nullptr;
        FPositionEditOutputActif = false;
    });
}

void TTimerNavman::setSlider(QSlider* slider)
{
    for (const QMetaObject::Connection& link : std::as_const(FSliderLinks))
        disconnect(link);
    FSliderLinks.clear();
    FSlider = slider;
    FSliderActif = slider != nullptr;
    if (!slider)
        return;
    // The slider's range follows FDebut and FFin in kSliderScale units. setTimeperframe keeps the
    // top current afterwards.
    slider->setMinimum(toInt(FDebut / kSliderScale));
    slider->setMaximum(toInt(FFin / kSliderScale));
    // While the thumb is held, getposition leaves the slider alone. Releasing it seeks to where it
    // was let go.
    FSliderLinks << connect(slider, &QAbstractSlider::sliderPressed, this, [this] { FSliderActif = false; });
    FSliderLinks << connect(slider, &QAbstractSlider::sliderReleased, this, [this] {
        FSliderActif = true;
        sliderMoved();
    });
    // A step or a page from the keyboard, the wheel or a click beside the thumb
    // ends there; the value is taken once the slider has moved to it.
    FSliderLinks << connect(slider, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // actionTriggered comes before the slider's value changes, so the seek is queued until the
        // value is set. Drags are left to sliderReleased.
        if (action != QAbstractSlider::SliderNoAction && FSlider && !FSlider->isSliderDown())
            QMetaObject::invokeMethod(this, &TTimerNavman::sliderMoved, Qt::QueuedConnection);
    });
    FSliderLinks << connect(slider, &QObject::destroyed, this, [this] {
        FSlider = nullptr;
        FSliderActif = false;
    });
}

void TTimerNavman::sliderMoved()
{
    // Slider values are taken back to positions by multiplying by kSliderScale.
    if (FSlider)
        setposition(static_cast<qint64>(FSlider->value()) * kSliderScale, true);
}

bool TTimerNavman::eventFilter(QObject* watched, QEvent* event)
{
    // A key held down repeats: the shortcut comes first as an override, then
    // as a press, both telling the repeat; its last release does not.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        FKeyRepeating = static_cast<QKeyEvent*>(event)->isAutoRepeat();
    else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        FKeyRepeating = false;
    // Events for anything but the position edit are passed on untouched.
    if (!FPositionEdit || watched != FPositionEdit)
        return TDVMan::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Return and Enter apply the typed text, and only while input is allowed. Every other
        // key passes through.
        if (!FPositionEditInputActif || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            break;
        // QPointer guards the queued focus move against the edit being deleted in the meantime.
        const QPointer<QLineEdit> edit = FPositionEdit;
        wrStrPosition->setValue(edit->text());
        // The focus moves on once the key is done with, as a dialog's next control would.
        QMetaObject::invokeMethod(
            this,
            [this, edit] {
                if (edit)
                    focusNext(edit);
            },
            Qt::QueuedConnection);
        // The Enter key is consumed, so the edit does not also handle it.
        return true;
    }
    case QEvent::FocusIn:
        // While the edit has focus, neither ticks nor getposition overwrite what is being typed.
        FPositionEditOutputActif = false;
        setTimerEnabled(false);
        break;
    case QEvent::FocusOut:
        FPositionEditOutputActif = true;
        setTimerEnabled(true);
        // The box may still hold what was typed: show the position again at once.
        FLastTimestampStr.clear();
        getposition();
        break;
    default:
        break;
    }
    return TDVMan::eventFilter(watched, event);
}

void TTimerNavman::focusNext(QLineEdit* edit)
{
    // The focus chain is walked until it comes back to the edit. Only an enabled, visible,
    // tab-focusable widget in the same window is taken.
    for (QWidget* next = edit->nextInFocusChain(); next && next != edit; next = next->nextInFocusChain()) {
        if (next->window() == edit->window() && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled()
            && next->isVisible()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // With no such widget, the edit just loses focus, and its FocusOut restores the position
    // display.
    edit->clearFocus();
}
