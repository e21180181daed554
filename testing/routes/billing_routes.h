#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez::testing {

class WorkspaceHostRoutes;

// The checkout and payment history of Plans & Billing on the server double, over the plans and
// history that a WorkspaceHostRoutes serves in its billing view:
//   POST "/api/billing" "checkout"  kind, planId, months, quantity, quotedAmount, returnTo and an
//                                   optional coupon; the quoted amount must be the plan's price now
//                                   (quotedPrice), else 409. Answers the in-app KHQR payment
//                                   (provider "vrin"), or with browserUrl set a page of another
//                                   provider, and lists the new invoice first in "invoices";
//                       "verify"    an invoice of these routes: pending turns paid at its
//                                   paidAfterChecks-th check;
//   other actions and invoices go on to the routes installed before.
class BillingRoutes {
public:
    // Installs the routes; they must not outlive this object nor the host routes.
    BillingRoutes(ServerDouble &server, WorkspaceHostRoutes &host);
    BillingRoutes(const BillingRoutes &) = delete;
    BillingRoutes &operator=(const BillingRoutes &) = delete;

    // Checkouts answer this provider page instead of a KHQR payment.
    std::optional<QString> browserUrl;
    int paidAfterChecks = 2;
    int checkouts = 0;
    // The payment history rows, as the billing view lists them.
    QList<QJsonObject> invoices;
    // Writes the history into the billing view.
    void publish();

private:
    DoubleReply action(const LoggedRequest &request);
    QJsonObject planOf(const QString &id) const;

    WorkspaceHostRoutes *m_host;
    QHash<QString, int> m_checks;
};

// The demo's payment history: a paid membership, a paid Order Flow Studio add-on, a test access,
// a checkout still being prepared and a pending KHQR payment that ABA confirms at the second check.
void addBillingDemo(ServerDouble &server, WorkspaceHostRoutes &host);

} // namespace dez::testing
