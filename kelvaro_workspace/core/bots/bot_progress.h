#pragma once

#include <QJsonObject>
#include <QString>

namespace dez {

// The texts of a hosted Bot's installation and of MT5's confirmation of its saved settings, as
// the bot screen shows them. A progress object holds "title", "detail", "completed", "total",
// "steps", "complete", "working", "needsAttention" and "canInstall".

// The error codes for which Dez retries by itself.
bool botSetupWaiting(const QString &errorCode);
// The progress of a licence of the bots answer (empty when none); `compatibleReady` when the
// account already has an engine that trades manually. A ready-made "setup" of the licence is
// handed on unchanged.
QJsonObject botSetupProgress(const QJsonObject &license, bool compatibleReady = false);
// The progress of another Bot or engine already installed on the account.
QJsonObject accountEngineProgress(const QJsonObject &installation);
// The line under "MT5 confirmation" for the licence's remote link and the saved draft revision.
QString botSettingsConfirmation(const QJsonObject &remote, qint64 savedRevision);

} // namespace dez
