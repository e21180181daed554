#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dez {

// In this order: the view reads the index.
enum class JourneyState { done, current, working, attention, upcoming };

using JourneyAction = std::function<void()>;

// Material Icons glyphs of the journey; the view shares some of them.
namespace journey_glyph {
inline constexpr char32_t done = 0xE5CA;       // check
inline constexpr char32_t now = 0xE5C8;        // arrow_forward
inline constexpr char32_t waiting = 0xE897;    // lock
inline constexpr char32_t risk = 0xE8E8;       // shield
inline constexpr char32_t account = 0xE7FD;    // person
inline constexpr char32_t trading = 0xE84F;    // account_balance
inline constexpr char32_t membership = 0xE8F7; // card_membership
inline constexpr char32_t connect = 0xE157;    // link
inline constexpr char32_t terminal = 0xE30A;   // computer
inline constexpr char32_t start = 0xE037;      // play_arrow
inline constexpr char32_t approved = 0xEF76;   // verified
inline constexpr char32_t password = 0xE0DA;   // vpn_key
inline constexpr char32_t verified = 0xE1DB;   // storage
inline constexpr char32_t send = 0xE163;       // send
inline constexpr char32_t pick = 0xE8B8;       // settings (pick a Bot)
inline constexpr char32_t pay = 0xEF6B;        // qr_code
inline constexpr char32_t confirm = 0xE88B;    // hourglass_empty
inline constexpr char32_t installing = 0xF090; // download
} // namespace journey_glyph

struct JourneyStation {
    QString title;
    QString detail;
    JourneyState state = JourneyState::upcoming;
    QString page;
    char32_t icon = 0;
    std::optional<QString> fact;
};

struct JourneyFlowNode {
    QString label;
    char32_t icon = 0;
    bool done = false;
};

struct JourneyOpenPage {
    QString label;
    QString detail;
    char32_t icon = 0;
    JourneyAction onOpen;
};

// One screen of the onboarding journey; a new one is built on every build of the screen.
struct OnboardingJourneyData {
    QString name;
    QList<JourneyStation> stations;
    QString title;
    QString detail;
    QList<JourneyFlowNode> flow;
    QStringList needs;
    std::optional<QString> actionLabel;
    JourneyAction onAction;
    std::optional<QString> secondaryLabel;
    JourneyAction onSecondary;
    std::optional<QString> note;
    std::optional<double> progress; // negative: a moving bar without a value

    int done() const;
    bool complete() const;
    int currentIndex() const;
    const JourneyStation &current() const;
};

// The first word of the name; empty for none.
QString onboardingName(const QString &name);
// The broker refused the MT5 sign-in, by the set-up answer's title.
bool signInRefused(const QJsonObject &answer);

// The set-up journey of the hosted workspace from the set-up answer (its "journey" object, or the
// whole answer when that is missing or empty).
OnboardingJourneyData setupJourney(const QJsonObject &answer, const QJsonValue &login, const QString &name,
                                   JourneyAction onChangeServer, JourneyAction onReady,
                                   std::function<void(const QString &path)> onOpen, const QJsonValue &server);
// The registration and referral review journey from the account answer's "member" and "review".
OnboardingJourneyData registrationJourney(const QJsonObject &member, const QString &name, JourneyAction onCheck,
                                          JourneyAction onAddAccount, const QJsonObject &review);

} // namespace dez
