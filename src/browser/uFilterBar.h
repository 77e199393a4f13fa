#pragma once

#include <QComboBox>
#include <QTimer>
#include <QWidget>

class QAction;
class TStringAction;

// The search field above the tile grid, with the filter's toggle beside it.
// What a person types becomes the file box's query action after a short pause
// (at once on Enter), so that the preferences keep it and macros record it;
// Escape empties the field, which turns the filter off. Typing never waits for
// the catalogue: the pause restarts with each key.
class TFilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPauseMs = 150;

    // query: the action the text is given to; toggle: the filter's check action.
    TFilterBar(TStringAction* query, QAction* toggle, QWidget* parent);

    QComboBox* field() const { return FField; }
    QWidget* toggleButton() const { return FToggle; }
    // Shows how a query was read: the query itself (one a macro set), and what
    // is wrong with it, empty when nothing is.
    void showQuery(const QString& query, const QString& fault);
    // The queries the drop-down offers, the newest first.
    void setRecent(const QStringList& queries);

private:
    // Gives the field's text to the query action unless it holds it already.
    void applyNow();

    TStringAction* FQuery;
    QComboBox* FField;
    QWidget* FToggle;
    QTimer FPause;
};
