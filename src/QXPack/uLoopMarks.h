#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <optional>

// The two ends of a loop: the frame it starts at and the frame it ends with,
// as positions (100 ns); an end marked before the start swaps them.
struct TLoopMarks {
    std::optional<qint64> in;
    std::optional<qint64> out;

    void markIn(qint64 position);
    void markOut(qint64 position);
    bool complete() const { return in && out; }
};

// The marks of every video seen while the program runs, by file.
class TLoopMarksBook {
public:
    TLoopMarks& of(const QString& video) { return FMarks[video]; }
    TLoopMarks marksOf(const QString& video) const { return FMarks.value(video); }

private:
    QHash<QString, TLoopMarks> FMarks;
};

// Drawn over a position slider: a tick at each mark, where the slider's
// thumb stands for that position. It lets the mouse through to the slider.
class TLoopMarksView : public QWidget {
    Q_OBJECT
public:
    // Positions are shown on the slider's scale: position / scale.
    TLoopMarksView(QWidget* slider, qint64 scale);

    void setMarks(const TLoopMarks& marks);
    const TLoopMarks& marks() const { return FMarks; }
    // The x of a position in the view, or -1 when the slider has no range.
    int xOf(qint64 position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TLoopMarks FMarks;
    qint64 FScale;
};
