#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_dez_next/auth/session_credential.h"

#include <QMap>
#include <QString>

#include <optional>

namespace dez {

// What the Dez app's screens may ask of the request gate.
struct DezRequest {
    QString method = QStringLiteral("GET");
    QMap<QString, QString> query;
    std::optional<OrderedJson> body;
    std::optional<SessionCredential> credential;
    QString captcha; // the security-challenge token, or empty
};

// The requests that write, each with its own fixed body.
enum class DezWriteAction {
    AccountConnection,
    AutomationStart,
    AutomationPause,
    AutomationConfiguration,
    AutomationTestPrepare,
    AutomationTestSend,
    BotChoice,
    BotSettings,
    PreferencesDocument,
    ChartPicture,
    TradePreview,
    TradeSubmit,
};

struct DezRequestCheck {
    bool authPath = false;
    std::optional<DezWriteAction> action; // none for a read or an auth request
};

// The allow-list of the gate: none when the request is refused.
std::optional<DezRequestCheck> checkDezRequest(const QString &path, const DezRequest &request);

} // namespace dez
