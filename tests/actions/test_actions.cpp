/*
 * Exercises the action framework: typed actions run a before, internal and after handler around
 * each change, check actions swap caption, hint and image with their state, and prepare handlers
 * decide whether an execution happens at all. The macro recorder turns applied changes into script
 * lines and writes only the outermost change of a chain. Action lists look actions up by name,
 * number duplicate names and delete what they hold. A shortcut dispatcher picks the first enabled
 * action for a key across windows. Components receive posted messages on the interface thread and
 * build their actions in three fixed steps.
 */
#include "TestSupport.h"
#include "uMacroRecorder.h"
#include "uScriptAction.h"
#include "uShortcutDispatch.h"
#include "uWndComponent.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QWidget>

namespace {

// Collects what the recorder writes while a test records.
struct Recording {
    // Every line the recorder emits while this object exists, in order.
    QStringList lines;
    Recording()
    {
        // Installed in the constructor and removed in the destructor, so a test records exactly
        // while its Recording is in scope and no later test sees this target.
        TMacroRecorder::setTarget([this](const QString& line) { lines << line; });
    }
    ~Recording() { TMacroRecorder::clearTarget(); }
};

} // namespace

TEST(TypedActions, ValueActionAppliesPublishedAroundInternal)
{
    TQXActionList list;
    TIntegerAction volume(QStringLiteral("iaVolume"), &list);
    QStringList order;
    volume.OnBeforeApply = [&](const qint32& v) { order << QStringLiteral("before %1").arg(v); };
    volume.internalApply = [&](const qint32& v) { order << QStringLiteral("internal %1").arg(v); };
    volume.OnAfterApply = [&](const qint32& v) { order << QStringLiteral("after %1").arg(v); };
    // One setValue runs the three handlers in a fixed order, each with the new value.
    volume.setValue(80);
    EXPECT_EQ(order, QStringList({QStringLiteral("before 80"), QStringLiteral("internal 80"), QStringLiteral("after 80")}));
    // The script name is the action name without its two-letter prefix, "iaVolume" to "Volume";
    // the caption defaults to it while InternalId keeps the full name.
    EXPECT_EQ(volume.ScriptName(), QStringLiteral("Volume"));
    EXPECT_EQ(volume.Caption(), QStringLiteral("Volume"));
    EXPECT_EQ(volume.InternalId, QStringLiteral("iaVolume"));
    EXPECT_EQ(volume.Category, QStringLiteral("internal"));
}

TEST(TypedActions, CheckActionAppliesPerStateThenShowsItsState)
{
    TQXActionList list;
    TCheckAction full(QStringLiteral("caFullscreen"), &list);
    full.setTrueCaption(QStringLiteral("Window"));
    full.setFalseCaption(QStringLiteral("Full screen"));
    full.setTrueHint(QStringLiteral("Back to the window"));
    full.setFalseHint(QStringLiteral("Show full screen"));
    full.setTrueImageIndex(4);
    full.setFalseImageIndex(5);
    // A new check action is unchecked, so it shows its false caption.
    EXPECT_EQ(full.Caption(), QStringLiteral("Full screen"));
    QStringList order;
    full.OnBeforeTrueApply = [&] { order << QStringLiteral("before true"); };
    full.internalTrueApply = [&] { order << QStringLiteral("internal true"); };
    full.OnAfterTrueApply = [&] { order << QStringLiteral("after true"); };
    full.OnBeforeFalseApply = [&] { order << QStringLiteral("before false"); };
    full.internalFalseApply = [&] { order << QStringLiteral("internal false"); };
    full.OnAfterFalseApply = [&] { order << QStringLiteral("after false"); };

    // doExecute flips the state and runs the true chain; the caption, hint and image index then
    // follow the new state.
    full.doExecute();
    EXPECT_TRUE(full.Checked());
    EXPECT_EQ(full.Caption(), QStringLiteral("Window"));
    EXPECT_EQ(full.Hint(), QStringLiteral("Back to the window"));
    EXPECT_EQ(full.ImageIndex, 4);
    // Toggling back runs the false chain in the same before, internal, after order.
    full.toggle();
    EXPECT_EQ(order, QStringList({QStringLiteral("before true"), QStringLiteral("internal true"),
                                  QStringLiteral("after true"), QStringLiteral("before false"),
                                  QStringLiteral("internal false"), QStringLiteral("after false")}));
    EXPECT_EQ(full.Caption(), QStringLiteral("Full screen"));
    EXPECT_EQ(full.ImageIndex, 5);

    // Qt's own trigger (a tool button) does not flip the state behind the action's back.
    full.OnPrepare = [] { return false; };
    full.trigger();
    EXPECT_FALSE(full.Checked());
    EXPECT_FALSE(full.isChecked());
}

TEST(TypedActions, TriggerNeedsAPrepareHandlerThatAgrees)
{
    TQXActionList list;
    TStringAction folder(QStringLiteral("waFolder"), &list);
    int applied = 0;
    folder.internalApply = [&](const QString&) { ++applied; };
    // With no OnPrepare set, execution applies nothing.
    folder.doExecute();
    EXPECT_EQ(applied, 0);

    folder.OnPrepare = [](QString& v) {
        v = QStringLiteral("/videos");
        return true;
    };
    // Both handlers must agree: OnPrepare fills in the value, then InternalPrepare accepts it only
    // if it is not empty.
    folder.InternalPrepare = [](QString& v) { return !v.isEmpty(); };
    folder.doExecute();
    EXPECT_EQ(folder.Value, QStringLiteral("/videos"));
    EXPECT_EQ(applied, 1);

    // A refusing OnPrepare stops execution, so the count stays at 1.
    folder.OnPrepare = [](QString&) { return false; };
    folder.doExecute();
    EXPECT_EQ(applied, 1);
}

TEST(MacroRecording, UnchangedBooleanDoesNothingWhileIntegerRecordsAgain)
{
    TQXActionList list;
    TBooleanAction mute(QStringLiteral("baMute"), &list);
    TIntegerAction volume(QStringLiteral("iaVolume"), &list);
    int applies = 0;
    mute.internalApply = [&](const bool&) { ++applies; };
    volume.internalApply = [&](const qint32&) { ++applies; };
    Recording rec;
    // The Boolean is already false, so this is no change: no apply and no line.
    mute.setValue(false);
    EXPECT_EQ(applies, 0);
    mute.setValue(true);
    // Setting an integer to a value it already holds still applies and records each time; the
    // total of 3 is the mute change plus both volume calls.
    volume.setValue(0);
    volume.setValue(0);
    EXPECT_EQ(applies, 3);
    EXPECT_EQ(rec.lines, QStringList({QStringLiteral("Mute(True);"), QStringLiteral("Volume(0);"),
                                      QStringLiteral("Volume(0);")}));
}

TEST(MacroRecording, OnlyTheOuterChangeOfAChainIsWritten)
{
    TQXActionList list;
    TIntegerAction outer(QStringLiteral("iaOuter"), &list);
    TIntegerAction inner(QStringLiteral("iaInner"), &list);
    TNopeAction command(QStringLiteral("naCommand"), &list);
    // Changing outer sets inner to twice the value from inside outer's own change.
    outer.OnAfterApply = [&](const qint32& v) { inner.setValue(v * 2); };
    command.internalApply = [&] { outer.setValue(7); };
    Recording rec;
    // Only the outer setValue reaches the recorder; inner's change to 6 happens within it and
    // writes nothing.
    outer.setValue(3);
    EXPECT_EQ(inner.Value, 6);
    // The command's nested change of outer to 7, and of inner to 14, is also swallowed, leaving
    // just "Command;".
    command.doExecute();
    EXPECT_EQ(inner.Value, 14);
    EXPECT_EQ(rec.lines, QStringList({QStringLiteral("Outer(3);"), QStringLiteral("Command;")}));
    // After the chain ends the recorder is no longer busy, so the next top-level change records
    // again.
    EXPECT_FALSE(TMacroRecorder::busy());
}

TEST(MacroRecording, TheScriptPageSwitchWritesNothing)
{
    TQXActionList list;
    TCheckAction script(QStringLiteral("caScript"), &list);
    TIntegerAction volume(QStringLiteral("iaVolume"), &list);
    script.internalTrueApply = [&] { volume.setValue(5); };
    Recording rec;
    // Switching caScript writes nothing, and neither does the volume change its true handler
    // makes.
    script.toggle();
    EXPECT_TRUE(script.Checked());
    EXPECT_EQ(volume.Value, 5);
    EXPECT_TRUE(rec.lines.isEmpty());
    // Setting it back directly with _setcheck writes nothing either.
    script._setcheck(false);
    EXPECT_TRUE(rec.lines.isEmpty());
}

TEST(MacroRecording, LinesOfEveryKind)
{
    TQXActionList list;
    TStringAction s(QStringLiteral("waTitle"), &list);
    TStringsAction l(QStringLiteral("saFiles"), &list);
    TFontAction f(QStringLiteral("faInsertFont"), &list);
    TColorAction c(QStringLiteral("iaColor"), &list);
    TDoubleAction d(QStringLiteral("daRatio"), &list);
    TPointAction p(QStringLiteral("paWhere"), &list);
    TRectAction r(QStringLiteral("raFormSave"), &list);
    TCheckAction k(QStringLiteral("caLoop"), &list);
    Recording rec;
    // Strings are single-quoted, with an inner quote doubled.
    s.setValue(QStringLiteral("it's"));
    l.setValue({QStringLiteral("a.mp4"), QStringLiteral("b c.mov")});
    l.setValue({});
    TFontValue font;
    font.Name = QStringLiteral("Arial");
    font.Size = 12;
    // A colour is written as $ and six hex digits: 0xFF gives $0000FF, 0x123 gives $000123.
    font.Color = 0xFF;
    font.Bold = true;
    // A font writes name, size, colour, then four booleans; only Bold is set here, so the other
    // three come out False.
    f.setValue(font);
    c.setValue(0x123);
    d.setValue(1.5);
    p.setValue(TPoint(3, -4));
    // A rectangle is written left, right, top, bottom: {10, 20, 110, 220} gives
    // FormSave(10,110,20,220).
    r.setValue(TRect{10, 20, 110, 220});
    // A check action records through its set procedure, setLoop, rather than its own name.
    k.setChecked(true);
    EXPECT_EQ(rec.lines, QStringList({
                             QStringLiteral("Title('it''s');"),
                             QStringLiteral("Files(['a.mp4', 'b c.mov']);"),
                             QStringLiteral("Files([]);"),
                             QStringLiteral("InsertFont('Arial', 12, $0000FF, True, False, False, False);"),
                             QStringLiteral("Color($000123);"),
                             QStringLiteral("Ratio(1.5);"),
                             QStringLiteral("Where(3,-4);"),
                             QStringLiteral("FormSave(10,110,20,220);"),
                             QStringLiteral("setLoop(True);"),
                         }));
}

TEST(ScriptHeaders, EachClassDeclaresItself)
{
    TQXActionList list;
    TCheckAction check(QStringLiteral("caLoop"), &list);
    // The heap-allocated actions are parented to list, which deletes its actions when it goes, as
    // ActionsLeaveWithTheirList shows.
    const struct {
        TCustomAbstractAction* action;
        const char* header;
    } cases[] = {
        {new TNopeAction(QStringLiteral("naQuit"), &list), "procedure Quit;"},
        {new TStringAction(QStringLiteral("waFichierBase"), &list), "procedure FichierBase(const aString:string);"},
        {new TIntegerAction(QStringLiteral("iaVolume"), &list), "procedure Volume(const aInteger:integer);"},
        {new TColorAction(QStringLiteral("iaColor"), &list), "procedure Color(const aColor:TColor);"},
        {new TDoubleAction(QStringLiteral("daRatio"), &list), "procedure Ratio(const aDouble:Double);"},
        {new TBooleanAction(QStringLiteral("baMute"), &list), "procedure Mute(const aBoolean:Boolean);"},
        {new TPointAction(QStringLiteral("paWhere"), &list), "procedure Where(const x,y:integer);"},
        {new TRectAction(QStringLiteral("raFormSave"), &list),
         "procedure FormSave(const left,right,top,bottom:integer);"},
        {new TStringsAction(QStringLiteral("saFiles"), &list), "procedure Files(ws:array of string);"},
        {new TFontAction(QStringLiteral("faFont"), &list),
         "procedure Font(aName:string;aSize:integer;aColor:TColor;isBold:Boolean;isItalic:Boolean;"
         "isUnderline:Boolean;isStrikeOut:Boolean);"},
        {&check, "procedure setLoop(const fisTrue:Boolean);\r\nprocedure Loop;"},
    };
    // The check action's header holds two procedures joined by CRLF: setLoop taking a Boolean, and
    // a parameterless Loop.
    for (const auto& c : cases)
        EXPECT_EQ(c.action->ScriptHeader(), QString::fromLatin1(c.header)) << c.header;

    TIntegerAction named(QStringLiteral("iaLevel"), &list);
    // Variables replaces the default parameter name aInteger.
    named.Variables = QStringLiteral("aLevel");
    EXPECT_EQ(named.ScriptHeader(), QStringLiteral("procedure Level(const aLevel:integer);"));
}

TEST(ActionLists, RecupererAndUniqueNames)
{
    QObject owner;
    TQXActionList list(&owner);
    TNopeAction first(QStringLiteral("naQuit"), &list);
    TNopeAction second(QStringLiteral("naQuit"), &list);
    TNopeAction third(QStringLiteral("naQuit"), &list);
    // Lookup is by exact, case-sensitive name and returns the first holder of the name, although
    // three were created with it.
    EXPECT_EQ(list.recuperer(QStringLiteral("naQuit")), &first);
    EXPECT_EQ(list.recuperer<TNopeAction>(QStringLiteral("naQuit")), &first);
    EXPECT_EQ(list.recuperer(QStringLiteral("naquit")), nullptr);
    EXPECT_EQ(list.recuperer(QStringLiteral("naNone")), nullptr);
    // The typed lookup returns null when the named action is of another class.
    EXPECT_EQ(list.recuperer<TCheckAction>(QStringLiteral("naQuit")), nullptr);
    EXPECT_EQ(first.Name(), QStringLiteral("naQuit"));
    // Duplicate names get a number appended, starting at 2.
    EXPECT_EQ(second.Name(), QStringLiteral("naQuit2"));
    EXPECT_EQ(third.Name(), QStringLiteral("naQuit3"));

    QObject taken(&owner);
    // With an unrelated object named "naHelp_" under the same owner, the new action is named
    // "naHelp2".
    taken.setObjectName(QStringLiteral("naHelp_"));
    TNopeAction help(QStringLiteral("naHelp"), &list);
    EXPECT_EQ(help.Name(), QStringLiteral("naHelp2"));
}

TEST(ActionLists, ActionsLeaveWithTheirList)
{
    auto* list = new TQXActionList;
    // QPointer turns null when its object is deleted, which shows whether the list took the action
    // with it.
    QPointer<TNopeAction> action = new TNopeAction(QStringLiteral("naQuit"), list);
    auto* alone = new TNopeAction(QStringLiteral("naHelp"), list);
    // Deleting an action by hand removes it from its list, leaving only the first.
    delete alone;
    EXPECT_EQ(list->actions().size(), 1);
    delete list;
    EXPECT_TRUE(action.isNull());
}

TEST(Shortcuts, FirstEnabledActionOfTheWindowThenTheMainWindow)
{
    QWidget main;
    QWidget other;
    auto* edit = new QLineEdit(&main);
    auto* otherEdit = new QLineEdit(&other);
    TShortcutDispatcher::install(&main);
    auto* mainList = new TQXActionList(&main);
    auto* otherList = new TQXActionList(&other);

    QStringList ran;
    auto* first = new TNopeAction(QStringLiteral("naFirst"), mainList);
    auto* second = new TNopeAction(QStringLiteral("naSecond"), mainList);
    auto* selectAll = new TNopeAction(QStringLiteral("naSelectAll"), mainList);
    first->setShortCut(QKeySequence(Qt::Key_F5));
    second->setShortCut(QKeySequence(Qt::Key_F6));
    // F5 is first's own key and second's secondary one, so second takes F5 only while first is
    // disabled.
    second->SecondaryShortcuts = {QKeySequence(Qt::Key_F5)};
    selectAll->setShortCut(QKeySequence(Qt::CTRL | Qt::Key_A));
    first->internalApply = [&] { ran << QStringLiteral("first"); };
    second->internalApply = [&] { ran << QStringLiteral("second"); };
    selectAll->internalApply = [&] { ran << QStringLiteral("select all"); };
    auto* local = new TNopeAction(QStringLiteral("naLocal"), otherList);
    local->setShortCut(QKeySequence(Qt::Key_F6));
    local->internalApply = [&] { ran << QStringLiteral("local"); };

    main.show();
    other.show();
    edit->setText(QStringLiteral("text"));
    // Three F5 presses: the first runs first, the second (first disabled) runs second through its
    // secondary key, and the third (both disabled) runs nothing.
    QTest::keyClick(edit, Qt::Key_F5);
    first->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_F5);
    second->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_F5);
    // The program's shortcut wins over the line edit's own Ctrl+A.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(edit->hasSelectedText());
    // Another window's lists come first, then the main window's.
    second->setEnabled(true);
    // In the other window its own list is searched first, so F6 runs local; with local disabled it
    // falls back to the main window's second; once the main window is disabled nothing runs.
    QTest::keyClick(otherEdit, Qt::Key_F6);
    local->setEnabled(false);
    QTest::keyClick(otherEdit, Qt::Key_F6);
    main.setEnabled(false);
    QTest::keyClick(otherEdit, Qt::Key_F6);
    EXPECT_EQ(ran, QStringList({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("select all"),
                                QStringLiteral("local"), QStringLiteral("second")}));
}

// A field marked to keep its editing keys pastes text with Ctrl+V and gives
// the keys it does not use (F5) to the program.
TEST(Shortcuts, AFieldThatKeepsItsEditingKeysIsAskedFirst)
{
    QWidget main;
    auto* field = new QLineEdit(&main);
    // The dynamic property marks this field as keeping its editing keys.
    field->setProperty(TShortcutDispatcher::kKeepsEditingKeys, true);
    TShortcutDispatcher::install(&main);
    auto* list = new TQXActionList(&main);
    QStringList ran;
    for (const auto& [name, key] : {std::pair{"naPaste", QKeyCombination(Qt::ControlModifier, Qt::Key_V)},
                                    std::pair{"naRemove", QKeyCombination(Qt::ControlModifier, Qt::Key_X)},
                                    std::pair{"naRefresh", QKeyCombination(Qt::Key_F5)}}) {
        auto* action = new TNopeAction(QString::fromLatin1(name), list);
        action->setShortCut(QKeySequence(key));
        // name is captured by value, so each handler records its own action's name after the
        // loop's bindings are gone.
        action->internalApply = [&ran, name] { ran << QString::fromLatin1(name); };
    }
    main.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("codec:hevc"));
    // The field handles Ctrl+V and Ctrl+X itself, so naPaste and naRemove never run; F5, which a
    // line edit does not use, reaches naRefresh.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("codec:hevc"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(ran, QStringList({QStringLiteral("naRefresh")}));
    // Unmarked, the program's shortcuts win as before.
    field->setProperty(TShortcutDispatcher::kKeepsEditingKeys, false);
    // With the mark cleared, Ctrl+V runs naPaste and the field stays empty.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(ran, QStringList({QStringLiteral("naRefresh"), QStringLiteral("naPaste")}));
}

TEST(Components, MessagesFromAnotherThreadArriveInOrderOnTheInterfaceThread)
{
    class TCounter : public TQXActionComponent {
    public:
        QList<uint> seen;
        bool onInterfaceThread = true;
        qintptr windowProc(uint msg, qintptr wParam, qintptr lParam) override
        {
            // Stays false once any call arrives off the interface thread.
            onInterfaceThread = onInterfaceThread && QThread::currentThread() == qApp->thread();
            seen << msg;
            EXPECT_EQ(wParam, qintptr(msg) * 2);
            EXPECT_EQ(lParam, -1);
            // Passes the message on to the base handling after recording it.
            return TQXActionComponent::windowProc(msg, wParam, lParam);
        }
    } component;
    // The worker posts three messages in an unsorted order, so the check also shows that posting
    // order is kept.
    std::unique_ptr<QThread> thread(QThread::create([&component] {
        for (uint msg : {3029u, 3027u, 9249u})
            postMessage(component.Handle(), msg, msg * 2, -1);
    }));
    thread->start();
    thread->wait();
    // wait returns after every post; processEvents then delivers the queued messages on this
    // thread.
    QCoreApplication::processEvents();
    EXPECT_EQ(component.seen, QList<uint>({3029u, 3027u, 9249u}));
    EXPECT_TRUE(component.onInterfaceThread);
}

TEST(Components, InitializeCreatesInitialisesThenConnects)
{
    class TManager : public TQXActionComponent {
    public:
        QStringList steps;
        TManager()
        {
            // Called from TManager's own constructor, where the virtual calls reach TManager's
            // overrides; the steps run create, then init, then connect.
            initialize();
        }
        void createActions() override
        {
            steps << QStringLiteral("create");
            // Created with the component as parent, so the connect step can look it up by name.
            new TNopeAction(QStringLiteral("naQuit"), this);
        }
        void initActions() override { steps << QStringLiteral("init"); }
        void connectActions() override
        {
            steps << QStringLiteral("connect");
            // connectActions can rely on every action from createActions already existing.
            EXPECT_NE(recuperer(QStringLiteral("naQuit")), nullptr);
        }
    } manager;
    EXPECT_EQ(manager.steps, QStringList({QStringLiteral("create"), QStringLiteral("init"), QStringLiteral("connect")}));
}
