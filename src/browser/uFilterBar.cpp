#include "uFilterBar.h"

#include "uQXButton.h"
#include "uScriptAction.h"
#include "uShortcutDispatch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>

namespace {

const QString kFieldName = QStringLiteral("Filter the list");

// The field's line: Escape empties it, before the program's own Escape
// (which aborts a listing) can take the key.
class TQueryEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && !text().isEmpty()) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

TFilterBar::TFilterBar(TStringAction* query, QAction* toggle, QWidget* parent)
    : QWidget(parent), FQuery(query), FField(new QComboBox(this))
{
    auto* edit = new TQueryEdit(FField);
    FField->setLineEdit(edit);
    FField->setEditable(true);
    FField->setInsertPolicy(QComboBox::NoInsert);
    FField->setMaxVisibleItems(10);
    FField->setAccessibleName(kFieldName);
    edit->setAccessibleName(kFieldName);
    edit->setPlaceholderText(QStringLiteral("Filter: name, codec:hevc, width>=3840, duration>60, disk:..."));
    edit->setClearButtonEnabled(true);
    edit->setProperty(TShortcutDispatcher::kKeepsEditingKeys, true);

    auto* button = new TQXButton(toggle, QIcon(), this);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToggle = button;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FField, 1);
    layout->addWidget(button);

    FPause.setSingleShot(true);
    FPause.setInterval(kPauseMs);
    connect(&FPause, &QTimer::timeout, this, &TFilterBar::applyNow);
    connect(edit, &QLineEdit::textEdited, this, [this] { FPause.start(); });
    connect(edit, &QLineEdit::returnPressed, this, &TFilterBar::applyNow);
    edit->onEscape = [this] { applyNow(); };
    // A query picked from the drop-down applies at once.
    connect(FField, &QComboBox::activated, this, &TFilterBar::applyNow);
}

void TFilterBar::applyNow()
{
    FPause.stop();
    const QString text = FField->currentText();
    if (text != FQuery->Value)
        FQuery->setValue(text);
}

void TFilterBar::showQuery(const QString& query, const QString& fault)
{
    QLineEdit* edit = FField->lineEdit();
    // What the person is typing stays; a query set otherwise (a macro) shows.
    if (edit->text() != query && !FPause.isActive())
        edit->setText(query);
    // The mark is a red frame; the text says what is wrong to the eye, the
    // screen reader and the tool tip alike.
    FField->setStyleSheet(fault.isEmpty() ? QString() : QStringLiteral("QComboBox { border: 2px solid #c00000; }"));
    edit->setToolTip(fault.isEmpty() ? FQuery->Hint() : fault);
    edit->setAccessibleDescription(fault);
    FField->setAccessibleDescription(fault);
}

void TFilterBar::setRecent(const QStringList& queries)
{
    QLineEdit* edit = FField->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    FField->clear();
    FField->addItems(queries);
    edit->setText(text);
    edit->setCursorPosition(cursor);
}
