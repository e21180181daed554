#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/tressane/tressane_api.h"
#include "kelvaro_dez_next/tressane/tressane_controls.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

class DezTressaneControlApi;
class FileTressaneJournal;
class SendOutcomeLocks;
struct AuthSession;

// A validated reading of an account's one-time signal test, from the settings snapshot that holds
// it, with the device's recovery flag and the outcome of the broker-position check.
class SignalTestState {
public:
    static constexpr qint64 kReviewWindowMs = 120000;
    static constexpr qint64 kSendMarginMs = 5000;

    // Throws FormatError ("Invalid signal test", "Invalid native signal receipt" or empty) for a
    // malformed test record.
    SignalTestState(TressaneSettings settings, bool recovery, std::optional<QJsonObject> brokerPosition = std::nullopt,
                    std::optional<QString> brokerIssue = std::nullopt);

    const TressaneSettings &settings() const { return m_settings; }
    bool recovery() const { return m_recovery; }
    const std::optional<QJsonObject> &brokerPosition() const { return m_brokerPosition; }
    const std::optional<QString> &brokerIssue() const { return m_brokerIssue; }

    // The test's state, or "none".
    QString phase() const;
    std::optional<QString> id() const;
    std::optional<QJsonObject> receipt() const;
    QJsonObject test() const { return m_test; }
    bool terminal() const;
    bool pending() const;
    // A preview with more than 5 s left by the corrected clock.
    bool inTime() const;

private:
    TressaneSettings m_settings;
    QJsonObject m_test; // empty when there is no test
    bool m_recovery = false;
    std::optional<QJsonObject> m_brokerPosition;
    std::optional<QString> m_brokerIssue;
};

// The one-shot permission to send one reviewed test, built only from a fresh, verified preview.
class SignalTestReview {
public:
    // Throws AuthFailure when the preview does not hold against the control reading.
    SignalTestReview(SignalTestState state, TressaneControlState control);

    const SignalTestState &state() const { return m_state; }
    const TressaneControlState &control() const { return m_control; }
    bool consumed() const { return m_consumed; }
    bool inTime() const { return m_state.inTime(); }
    // True exactly once, and only while the review is in time.
    bool consume();

private:
    SignalTestState m_state;
    TressaneControlState m_control;
    bool m_consumed = false;
};

// The signal test of one account for one session: prepare, review, send once and read back.
// Nothing is ever resent on its own; a send is journaled on the device before it leaves, and
// holds the account's send lock, shared with the terminal's screens, until its outcome is known.
class DezSignalTestApi {
public:
    // The control client (and its journal) must outlive every operation.
    DezSignalTestApi(const DezTressaneControlApi &controlApi, std::shared_ptr<const AuthSession> session,
                     AccountCatalog catalog, DezAccountRef account);

    QCoro::Task<SignalTestState> status() const;
    // side is "buy" or "sell".
    QCoro::Task<SignalTestState> prepare(QString side) const;
    QCoro::Task<std::shared_ptr<SignalTestReview>> review(SignalTestState state) const;
    QCoro::Task<SignalTestState> send(std::shared_ptr<SignalTestReview> review) const;
    QCoro::Task<SignalTestState> pause() const;

    // The account the test is for, known before anything is read.
    const DezAccountRef &account() const { return m_parts->account; }

    // What every operation works with, copied into each so none reaches back into this object.
    struct Parts {
        // Gone with the account home that owns it; every step after an await looks again.
        QPointer<const DezTressaneControlApi> controlApi;
        std::shared_ptr<const AuthSession> session;
        AccountCatalog catalog;
        DezAccountRef account;
        // The send locks of the member's accounts, kept alive while an operation runs.
        std::shared_ptr<SendOutcomeLocks> locks;
    };

private:
    std::shared_ptr<const Parts> m_parts;
};

} // namespace dez
