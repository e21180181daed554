/*
 * Decides which sounds are due and plays them one after another. Snapshots of open positions go
 * through the watcher, which compares each with the one before it for the same source and account
 * and names the sounds; playDezSound then applies the switch, the silence and the minimum gap.
 * What passes goes to a player whose chain gives each clip its turn. Voice, switches, last play
 * times, player and watcher share one process-wide settings object with no lock of its own.
 */
#include "kelvaro_workspace/core/sound/dez_sound.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/audio_player.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QJsonObject>

#include <chrono>
#include <cmath>

namespace dez {

namespace {

struct SoundFacts {
    const char *name;
    const char *stem;
    int khmerMs;
    int otherMs;
    qint64 gapMs;
};

// Indexed by the DezSound value, so the rows must keep the order of that enum; a row out of place
// would give a sound another's name, clip and timing.
constexpr SoundFacts kFacts[] = {
    {"notification", "notification", 1200, 1300, 6000},
    {"message", "message", 850, 1000, 10000},
    {"orderFilled", "order-filled", 1300, 1100, 0},
    {"tradeWon", "trade-won", 1750, 2350, 0},
    {"tradeLost", "trade-lost", 1650, 2450, 0},
    {"alert", "alert", 1350, 900, 0},
};

const QString kKhmer = QStringLiteral("km");

struct Settings {
    QString voice = kKhmer;
    bool on = true;
    bool silenced = false;
    QHash<int, QDateTime> lastPlayed;
    std::shared_ptr<DezSoundPlayer> player;
    TradeSoundWatcher watcher;
};

// Built at the first call, so the settings do not depend on the order in which static objects of
// other sources are set up.
Settings &settings()
{
    static Settings s;
    return s;
}

QCoro::Task<> sleepMs(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// A headless run (tests, a server without a desktop) has no sound output to speak of.
bool headless()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform == "offscreen" || platform == "minimal";
}

// A position's ticket as text: a non-empty text, or a finite number written out; else empty.
QString ticketText(const QJsonValue &value)
{
    // Numbers and texts end up in one form, so a ticket can be compared between snapshots;
    // anything else gives an empty text and the position is skipped.
    if (!value.isString() && !number(value))
        return {};
    return textValue(value, QString());
}

} // namespace

const QList<DezSound> &DezSound::all()
{
    static const QList<DezSound> sounds{notification, message, orderFilled, tradeWon, tradeLost, alert};
    return sounds;
}

QString DezSound::name() const
{
    return QString::fromLatin1(kFacts[m_value].name);
}

QString DezSound::stem() const
{
    return QString::fromLatin1(kFacts[m_value].stem);
}

int DezSound::length(const QString &voice) const
{
    // For orderFilled that is 1300 ms with "km" and 1100 ms with any other voice.
    return voice == kKhmer ? kFacts[m_value].khmerMs : kFacts[m_value].otherMs;
}

QString DezSound::asset(const QString &voice) const
{
    return QStringLiteral("sounds/") + (voice == kKhmer ? QStringLiteral("km/") : QString()) + stem()
        + QStringLiteral(".wav");
}

qint64 DezSound::minimumGapMs() const
{
    return kFacts[m_value].gapMs;
}

QCoro::Task<> SilentDezSoundPlayer::play(DezSound)
{
    co_return;
}

// Held by shared pointer, so a turn still waiting out its clip keeps the state alive after the
// player itself is gone.
struct AssetDezSoundPlayer::State {
    std::shared_ptr<AudioOutput> output;
    QString folder;
    Wait wait;
    QHash<int, std::shared_ptr<AudioPlayer>> players;
    bool prepared = false;
    int queued = 0;
};

namespace {

void say(AssetDezSoundPlayer::State &state, DezSound sound, const QString &voice)
{
    // Set before anything can fail, so it tells that a play was tried, not that it was heard.
    state.prepared = true;
    try {
        // One audio player is kept for each sound and used again. If making it fails the entry
        // stays null, and the next play tries anew.
        auto &player = state.players[int(sound)];
        if (!player)
            player = state.output->player(QStringLiteral("dez-sound-") + sound.name());
        player->stop();
        player->play(QDir(state.folder).filePath(sound.asset(voice)), 0.9);
    } catch (const Failure &) {
        try {
            state.output->systemSound();
        } catch (const Failure &) {
            // Without even the system sound there is nothing left to play.
        }
    }
}

// Counts down in its destructor, so a turn gives its place back whether it ends normally or by an
// exception.
struct Uncount {
    AssetDezSoundPlayer::State *state;
    ~Uncount() { --state->queued; }
};

QCoro::Task<> playTurn(std::shared_ptr<AssetDezSoundPlayer::State> state, DezSound sound)
{
    Uncount uncount{state.get()};
    const QString voice = dezSoundVoice(); // the voice when its turn comes, not when it was queued
    say(*state, sound, voice);
    // The chain's next turn starts when this wait ends, so the clip length is what keeps two
    // sounds from overlapping.
    co_await state->wait(sound.length(voice));
}

} // namespace

AssetDezSoundPlayer::AssetDezSoundPlayer(std::shared_ptr<AudioOutput> output, QString assetsFolder, Wait wait)
    : m_state(std::make_shared<State>())
{
    m_state->output = std::move(output);
    m_state->folder = std::move(assetsFolder);
    m_state->wait = wait ? std::move(wait) : Wait(sleepMs);
}

AssetDezSoundPlayer::~AssetDezSoundPlayer() = default;

int AssetDezSoundPlayer::queued() const
{
    return m_state->queued;
}

bool AssetDezSoundPlayer::prepared() const
{
    return m_state->prepared;
}

QCoro::Task<> AssetDezSoundPlayer::play(DezSound sound)
{
    // The count includes the sound now playing: with one playing and two waiting, a fourth call
    // returns at once.
    if (m_state->queued >= kMaxQueued)
        co_return; // sounds asked for while three wait are lost
    // Counted before the turn starts, so waiting sounds fill the limit too; playTurn takes it
    // back.
    ++m_state->queued;
    // A named step: g++ 12 may destroy a temporary of the co_await expression twice.
    std::function<QCoro::Task<>()> step = [state = m_state, sound] { return playTurn(state, sound); };
    co_await m_chain.run<void>(step);
}

QList<DezSound> TradeSoundWatcher::reading(const QString &source, const QString &accountId,
                                           const QJsonArray &positions)
{
    if (accountId.isEmpty())
        return {};
    Snapshot snapshot;
    for (const QJsonValue &value : positions) {
        const QJsonObject position = object(value);
        const QString ticket = ticketText(position.value(QStringLiteral("ticket")));
        if (ticket.isEmpty())
            continue;
        // The profit may be none when it is not a number; the position still counts as open.
        snapshot.insert(ticket, number(position.value(QStringLiteral("profit"))));
    }
    const QString key = source + u'|' + accountId;
    const auto previousAt = m_snapshots.constFind(key);
    const bool first = previousAt == m_snapshots.constEnd();
    // Copied before the insert below replaces the stored snapshot.
    const Snapshot previous = first ? Snapshot() : *previousAt;
    m_snapshots.insert(key, snapshot);

    QList<DezSound> sounds;
    if (first) {
        // Positions already open when a view first reports are never announced.
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
            m_opened.insert(it.key());
    } else {
        bool filled = false;
        bool closed = false;
        // Sums the last seen profits of what closed. One missing profit makes the total none, and
        // it stays none for this snapshot.
        std::optional<double> total = 0.0;
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
            // m_opened is shared by all sources and accounts, so a ticket announced from "summary"
            // is not announced again from "terminal".
            if (!previous.contains(it.key()) && !m_opened.contains(it.key())) {
                m_opened.insert(it.key());
                filled = true;
            }
        }
        for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
            if (!snapshot.contains(it.key()) && !m_closed.contains(it.key())) {
                m_closed.insert(it.key());
                closed = true;
                if (total && it.value())
                    *total += *it.value();
                else
                    total.reset();
            }
        }
        // Several closings give one sound: 12.5 and -20 make -7.5, so tradeLost. A total of
        // exactly 0, or an unknown one, gives tradeWon.
        if (closed)
            sounds.append(!total || *total >= 0 ? DezSound::tradeWon : DezSound::tradeLost);
        if (filled)
            sounds.append(DezSound::orderFilled);
    }
    // Bounds the memory by forgetting everything at once. Tickets still open stay quiet in their
    // own view, because its previous snapshot holds them.
    if (m_opened.size() > kMaxRemembered)
        m_opened.clear();
    if (m_closed.size() > kMaxRemembered)
        m_closed.clear();
    return sounds;
}

QString dezSoundVoice()
{
    return settings().voice;
}

void setDezSoundVoice(const QString &voice)
{
    settings().voice = voice;
}

bool dezSoundsOn()
{
    return settings().on;
}

void setDezSoundsOn(bool on)
{
    settings().on = on;
}

bool dezSoundsSilenced()
{
    return settings().silenced;
}

void setDezSoundsSilenced(bool silenced)
{
    settings().silenced = silenced;
}

// Made at the first use and again after the player was set to none. The reference lasts only while
// the settings hold that player.
DezSoundPlayer &dezSoundPlayer()
{
    auto &player = settings().player;
    if (!player) {
        if (headless())
            player = std::make_shared<SilentDezSoundPlayer>();
        else
            player = std::make_shared<AssetDezSoundPlayer>(std::make_shared<QtAudioOutput>(), dezAssetsDir());
    }
    return *player;
}

void setDezSoundPlayer(std::shared_ptr<DezSoundPlayer> player)
{
    settings().player = std::move(player);
}

TradeSoundWatcher &tradeSoundWatcher()
{
    return settings().watcher;
}

void playDezSound(DezSound sound, bool always)
{
    Settings &s = settings();
    // `always` overrides the member's switch but not the silence.
    if (!(always || s.on) || s.silenced)
        return;
    const QDateTime now = deviceNow();
    const auto last = s.lastPlayed.constFind(int(sound));
    if (last != s.lastPlayed.constEnd()) {
        const qint64 since = last->msecsTo(now);
        // For message, 9999 ms since the last play refuses and 10000 ms plays. A negative span
        // means the clock was set back; the sound then plays instead of staying mute until the
        // clock catches up.
        if (since >= 0 && since < sound.minimumGapMs())
            return;
    }
    // Noted when the play is asked for, so a sound dropped by a full queue still starts its gap.
    s.lastPlayed.insert(int(sound), now);
    // Called for its effect: it fills s.player, which may still be null here.
    dezSoundPlayer();
    auto player = s.player; // kept alive while it plays, even if replaced meanwhile
    // A failing player never reaches the caller.
    startDetached(player->play(sound), [player](std::exception_ptr) {});
}

void resetDezSoundGaps()
{
    settings().lastPlayed.clear();
}

void hearPositions(const QString &source, const QString &accountId, const QJsonArray &positions)
{
    // The closing sound comes first in the list, and the asset player's chain keeps that order.
    // These sounds have a gap of 0, so quick trades are not held back.
    const QList<DezSound> sounds = tradeSoundWatcher().reading(source, accountId, positions);
    for (const DezSound sound : sounds)
        playDezSound(sound);
}

} // namespace dez
