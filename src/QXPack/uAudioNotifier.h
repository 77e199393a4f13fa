#pragma once

#include "uStreamNotifier.h"

#include <QObject>
#include <QString>

#include <gst/gst.h>

// An audio stream's description, read from its caps; the audio format report
// (the program's message 9220) carries a copy.
struct TframeData {
    qint32 SampleRate = 0;
    qint32 Channels = 0;
    QString Format; // the sample format of raw audio, else the caps name
    QString Codec;  // the codec's readable name

    bool operator==(const TframeData&) const = default;
};

TframeData frameDataFromCaps(const GstCaps* caps);

// The audio notifier "qxaudionotifier": tells the audio format (audioFormat)
// when caps are set and again with the first sample.
class TAudioNotifier : public TStreamNotifier {
    Q_OBJECT
public:
    TAudioNotifier();

    bool NotifierAudio() const;
    void setNotifierAudio(bool on);

    TframeData frameData() const;

signals:
    // On the streaming thread.
    void audioFormat(const TframeData& data);
};

// Registers "qxaudionotifier" in the program's own plugin.
gboolean registerAudioNotifier(GstPlugin* plugin);
