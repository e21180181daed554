#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace dez::testing {

class ServerDouble;

// The member's private fund: GET "/api/fund" (the whole view), GET "/api/fund?view=picture&id="
// (one stored picture as {"mime", "data"}), and the POST actions "apply", "withdraw-application",
// "agree", "deposit", "take-out", "take-out-cancel" and "bank", each of which moves the view on as
// the service would. A money action sent again with a request id already answered gets the first
// answer back and changes nothing.
struct FundState {
    QJsonObject view;                                   // the answer of GET /api/fund
    QHash<QString, QPair<QString, QByteArray>> pictures; // id -> mime, bytes
    QList<QJsonObject> posts;                           // every POST body, as sent
    QHash<QString, QJsonObject> answered;               // request id -> the answer it got
    qint64 now = 0;                                     // the moment new records carry; 0 for the clock's
    int next = 10;
    // The double also plays Kelvaro's side, as the demo does: a reported transfer is confirmed on
    // the first read `confirmAfterMs` after it, a take-out request paid on the first read
    // `payAfterMs` after it (a whole one ends the contract). Off, nothing moves by itself.
    bool plays = false;
    qint64 confirmAfterMs = 5000;
    qint64 payAfterMs = 30000;
};

class FundRoutes {
public:
    FundRoutes(ServerDouble &server, FundState state);
    FundState &state() { return *m_state; }

private:
    std::shared_ptr<FundState> m_state;
};

// The ids of the fund's records and pictures: UUIDs, as the service gives them. The view's payment
// QR is picture 900 and its application record 1; new records count on from 10.
QString fundRecordId(int n);

// A PNG that looks like a QR code: finder squares and a fixed pattern of modules, `side` pixels.
QByteArray fundQrPicture(int side = 232, quint32 seed = 7);
// A view of the fund in `state` with the rules, the Founder, where to pay (with its QR) and, for
// the states that need one, a contract. `today` is a yyyy-mm-dd day.
FundState fundViewIn(const QString &state, const QString &today, qint64 nowMillis);
// Gives an active view's contract the history of a contract that has run for `nights` trading
// nights before `today`: nightly reports (losses refilled before any fee or payout), profit payouts
// (the newest two still to be paid), a correction, the confirmed first transfer and a bank QR.
void fundRunHistory(FundState &fund, int nights);
// The demo member's fund: approved, the terms to agree to, then the first transfer of $25,000.
FundState demoFund(qint64 nowMillis);
FundRoutes &addFundRoutes(ServerDouble &server, FundState state);

} // namespace dez::testing
