#pragma once

#include "kelvaro_dez_next/tressane/tressane_api.h"
#include "kelvaro_workspace/core/base/failure.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// A whole number of epoch milliseconds at most 5 s ahead of the corrected clock and younger than
// the window; any other value is not recent.
bool tressaneRecent(const QJsonValue &value, qint64 windowMs);

// A control state that cannot be built from the answers, with the sentence the member is shown.
class ControlEvidenceFailure : public FormatError {
public:
    using FormatError::FormatError;
};

// The verified control state of the Tressane module on one account, from three answers read
// together: the settings snapshot, the shared engine of the Bots answer and the live account book.
// Trusted for 30 s of the device clock.
class TressaneControlState {
public:
    static constexpr qint64 kTrustMs = 30000;
    static constexpr qint64 kAnswerWindowMs = 30000;
    static constexpr qint64 kQuoteWindowMs = 15000;
    static constexpr int kMaxBookItems = 400;

    // Throws ControlEvidenceFailure with the sentence, or FormatError for a value of the wrong form.
    static TressaneControlState parse(const TressaneSettings &settings, const QJsonObject &botsAnswer,
                                      const QJsonObject &tradingAnswer, bool pendingStart);

    const TressaneSettings &settings() const { return m_settings; }
    const QJsonObject &license() const { return m_license; }
    const QJsonObject &suite() const { return m_suite; }
    const QJsonObject &book() const { return m_book; }
    bool pendingStart() const { return m_pendingStart; }
    const QDateTime &readAt() const { return m_readAt; }

    // The derived values throw FormatError (empty message) for a value of the wrong type.
    double balance() const;
    QJsonObject liveRules() const;
    double riskAmount() const;
    double allowance() const;
    bool riskManagerOff() const;
    bool bookClear() const;
    QString engineId() const;
    qint64 profileRevision() const;
    bool selectionMatches() const;
    bool selected() const;
    bool fresh() const;
    // The first blocker sentence that applies, or none.
    std::optional<QString> startBlocker() const;
    std::optional<QString> selectionBlocker() const;
    bool canSelect() const { return !selectionBlocker(); }

private:
    TressaneControlState(TressaneSettings settings)
        : m_settings(std::move(settings))
    {
    }
    QJsonObject configuration() const;

    TressaneSettings m_settings;
    QJsonObject m_license;
    QJsonObject m_suite;
    QJsonObject m_book;
    bool m_pendingStart = false;
    QDateTime m_readAt;
};

// One Start review the member is looking at: good for one confirmation within 120 s.
class TressaneStartReview {
public:
    static constexpr qint64 kWindowMs = 120000;

    explicit TressaneStartReview(TressaneControlState state);

    const TressaneControlState &state() const { return m_state; }
    const QDateTime &openedAt() const { return m_openedAt; }
    bool consumed() const { return m_consumed; }
    bool inTime() const;
    bool fresh() const { return inTime() && !m_consumed; }
    // Marks the review used; false when it was not fresh.
    bool consume();

private:
    TressaneControlState m_state;
    QDateTime m_openedAt;
    bool m_consumed = false;
};

} // namespace dez
