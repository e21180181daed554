#pragma once

#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class AudioOutput;

// The six sounds of the workspace, each a packaged clip in two voices: Khmer ("km") and English.
class DezSound {
public:
    enum Value { notification, message, orderFilled, tradeWon, tradeLost, alert };

    constexpr DezSound(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    static const QList<DezSound> &all();

    QString name() const;  // the value's name, e.g. "orderFilled"
    QString stem() const;  // the file stem, e.g. "order-filled"
    // Clip length in milliseconds for the voice "km", else the other voice's.
    int length(const QString &voice) const;
    // "sounds/km/<stem>.wav" for the voice "km", else "sounds/<stem>.wav".
    QString asset(const QString &voice) const;
    // The least time between two plays; 0 lets it play every time.
    qint64 minimumGapMs() const;

private:
    Value m_value;
};

// Plays sounds one after another.
class DezSoundPlayer {
public:
    virtual ~DezSoundPlayer() = default;
    virtual QCoro::Task<> play(DezSound sound) = 0;
};

// For headless runs without sound output.
class SilentDezSoundPlayer : public DezSoundPlayer {
public:
    QCoro::Task<> play(DezSound sound) override;
};

// Plays the packaged clips through the platform's sound output, one at a time, each holding the
// line for its clip length; at most three wait or play, later ones are dropped.
class AssetDezSoundPlayer : public DezSoundPlayer {
public:
    using Wait = std::function<QCoro::Task<>(int ms)>;
    static constexpr int kMaxQueued = 3;

    // assetsFolder holds "sounds/"; wait stands in for the clip length (a timer by default).
    AssetDezSoundPlayer(std::shared_ptr<AudioOutput> output, QString assetsFolder, Wait wait = {});
    ~AssetDezSoundPlayer() override;

    QCoro::Task<> play(DezSound sound) override;
    int queued() const;
    bool prepared() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    WriteChain m_chain;
};

// Turns successive snapshots of an account's open positions into trade sounds.
class TradeSoundWatcher {
public:
    static constexpr int kMaxRemembered = 4000;

    // The sounds for this snapshot: a closing sound for everything closed since the last one,
    // then "orderFilled" when something new opened. The first snapshot of a source and account
    // is silent.
    QList<DezSound> reading(const QString &source, const QString &accountId, const QJsonArray &positions);

private:
    using Snapshot = QHash<QString, std::optional<double>>; // ticket to profit
    QHash<QString, Snapshot> m_snapshots;                   // by source + "|" + account id
    QSet<QString> m_opened;
    QSet<QString> m_closed;
};

// Process-wide sound settings: the voice ("km" at first), the member's switch (on until the
// preferences say otherwise) and the silence of a voice-note recording.
QString dezSoundVoice();
void setDezSoundVoice(const QString &voice);
bool dezSoundsOn();
void setDezSoundsOn(bool on);
bool dezSoundsSilenced();
void setDezSoundsSilenced(bool silenced);

// The process's player: the asset player on the sound output, or the silent one in a headless
// run. Setting none restores the default.
DezSoundPlayer &dezSoundPlayer();
void setDezSoundPlayer(std::shared_ptr<DezSoundPlayer> player);
TradeSoundWatcher &tradeSoundWatcher();

// Plays a sound when sounds are on (or always is set) and nothing silences them, and when it did
// not start within its minimum gap. Never fails.
void playDezSound(DezSound sound, bool always = false);
void resetDezSoundGaps();
// source is "summary" for the store's live account views, "terminal" for the chart trade dock.
void hearPositions(const QString &source, const QString &accountId, const QJsonArray &positions);

} // namespace dez
