#pragma once

#include <QString>
#include <QtGlobal>

// Frame numbers of the player: frames count from 0, a position belongs to the
// frame nearest to it (as the frame field of the position text does), and a
// frame starts at its number times the time per frame. Times in 100 ns units;
// a time per frame of 0 or less knows no frames.

qint64 frameOfPosition(qint64 position, qint64 timePerFrame);
qint64 positionOfFrame(qint64 frame, qint64 timePerFrame);
// The number of frames in a duration, rounded to the nearest.
qint64 frameCount(qint64 duration, qint64 timePerFrame);
// "1234 / 5000": the frame and the count.
QString frameNumberText(qint64 frame, qint64 count);
// A text of digits only (blanks around allowed) is a frame number; false for
// anything else, and for numbers past 15 digits.
bool plainFrameNumber(const QString& text, qint64& frame);
