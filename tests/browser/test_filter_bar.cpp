/*
 * Checks TFilterBar, a query field with a filter toggle, wired to a string action that applies the
 * query and a check action for the toggle. Typing applies once after a pause, and Enter applies at
 * once. Escape first empties the field, then falls through to the window's Escape shortcut. A
 * fault marks the field and its accessible description, and the drop-down offers recent queries.
 */
#include "TestSupport.h"
#include "uFilterBar.h"
#include "uScriptAction.h"
#include "uShortcutDispatch.h"
#include "uWndComponent.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

class FilterBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher on the window lets the naAbort Escape shortcut be reached from the field.
        TShortcutDispatcher::install(&window);
        list = new TQXActionList(&window);
        query = new TStringAction(QStringLiteral("waFilterQuery"), list);
        // Each applied query is recorded, and the abort as "abort", so tests can see the order.
        query->internalApply = [this](const QString& value) { applied << value; };
        toggle = new TCheckAction(QStringLiteral("caFiltrer"), list);
        toggle->setTrueCaption(QStringLiteral("Apply Filter"));
        toggle->setFalseCaption(QStringLiteral("Do not Filter"));
        // Unchecked, so the toggle button shows the false caption "Do not Filter".
        toggle->_setcheck(false);
        abort = new TNopeAction(QStringLiteral("naAbort"), list);
        abort->setShortCut(QKeySequence(Qt::Key_Escape));
        abort->internalApply = [this] { applied << QStringLiteral("abort"); };
        bar = new TFilterBar(query, toggle, &window);
        bar->resize(300, 28);
        window.show();
        edit()->setFocus();
    }

    QLineEdit* edit() const { return bar->field()->lineEdit(); }
    static QString accessible(QWidget* widget, QAccessible::Text kind)
    {
        return QAccessible::queryAccessibleInterface(widget)->text(kind);
    }

    QWidget window;
    TQXActionList* list = nullptr;
    TStringAction* query = nullptr;
    TCheckAction* toggle = nullptr;
    TNopeAction* abort = nullptr;
    TFilterBar* bar = nullptr;
    QStringList applied;
};

} // namespace

TEST_F(FilterBarTest, TypingAppliesOnceAfterAPauseAndEnterAtOnce)
{
    EXPECT_EQ(accessible(edit(), QAccessible::Name), QStringLiteral("Filter the list"));
    EXPECT_EQ(edit()->placeholderText(), QStringLiteral("Filter: name, codec:hevc, width>=3840, duration>60, disk:..."));
    EXPECT_EQ(accessible(bar->toggleButton(), QAccessible::Name), QStringLiteral("Do not Filter"));

    QTest::keyClicks(edit(), QStringLiteral("codec:hevc dur"));
    EXPECT_TRUE(applied.isEmpty()) << "typing never waits for the list";
    // pumpUntil runs events until the delayed apply arrives; the typed text is applied whole,
    // once, not once per key.
    ASSERT_TRUE(pumpUntil([this] { return !applied.isEmpty(); }));
    EXPECT_EQ(applied, QStringList({QStringLiteral("codec:hevc dur")}));

    QTest::keyClicks(edit(), QStringLiteral("ation>60"));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(applied.last(), QStringLiteral("codec:hevc duration>60"));
}

TEST_F(FilterBarTest, EscapeEmptiesTheFieldFirstThenAbortsAsEverywhere)
{
    QTest::keyClicks(edit(), QStringLiteral("beach"));
    QTest::keyClick(edit(), Qt::Key_Return);
    // The first Escape empties the field and applies the empty query.
    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_EQ(edit()->text(), QString());
    EXPECT_EQ(applied, QStringList({QStringLiteral("beach"), QString()}));
    // The field is already empty, so this Escape goes on to the abort action.
    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_EQ(applied.last(), QStringLiteral("abort"));
}

TEST_F(FilterBarTest, AFaultIsMarkedAndSaidToEveryReader)
{
    const QString fault = QStringLiteral("unknown field 'codex': name, folder (at character 1)");
    bar->showQuery(QStringLiteral("codex:hevc"), fault);
    EXPECT_EQ(edit()->text(), QStringLiteral("codex:hevc")) << "a query a macro set shows";
    EXPECT_EQ(edit()->toolTip(), fault);
    EXPECT_EQ(accessible(edit(), QAccessible::Description), fault);
    // A non-empty style sheet marks the fault; it is cleared once there is no fault.
    EXPECT_FALSE(bar->field()->styleSheet().isEmpty());

    bar->showQuery(QStringLiteral("codec:hevc"), QString());
    EXPECT_EQ(accessible(edit(), QAccessible::Description), query->Hint()) << "the field's hint again";
    EXPECT_TRUE(bar->field()->styleSheet().isEmpty());
}

TEST_F(FilterBarTest, TheDropDownOffersTheRecentQueriesAndAppliesOne)
{
    QTest::keyClicks(edit(), QStringLiteral("half"));
    // Setting the recent list does not replace the text being typed.
    bar->setRecent({QStringLiteral("codec:hevc"), QStringLiteral("disk:Holidays")});
    EXPECT_EQ(edit()->text(), QStringLiteral("half")) << "what is being typed stays";
    ASSERT_EQ(bar->field()->count(), 2);
    bar->field()->setCurrentIndex(1);
    // Emitted as a user's pick would be.
    emit bar->field()->activated(1);
    EXPECT_EQ(applied.last(), QStringLiteral("disk:Holidays"));
}
