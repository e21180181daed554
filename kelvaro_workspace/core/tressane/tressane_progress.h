#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace dez {

// Pure readings of one account's Tressane answer as the hosted workspace keeps it. None of them
// changes its arguments or fails: a missing or mistyped value counts as not matching.

// The Tressane progress map to keep when a new one arrives: an older revision of the same login
// and server never replaces a newer one, and a signal test that has already moved on (or ended
// filled or rejected) is not set back by an answer of the same revision.
QJsonObject mergeTressaneProgress(const QJsonObject &stored, const QJsonObject &incoming);

// The progress after a pushed engine status and signal-test receipt.
QJsonObject applyTressanePush(const QJsonObject &current, const QJsonObject &push);

// Whether the answer proves entries paused at expectedRevision or later, with an engine report
// from under 45 s ago by the corrected clock.
bool tressanePauseConfirmed(const QJsonObject &answer, qint64 expectedRevision);

// "AUTO ON", "PAUSED", "CONFIRMING" and the other short entry labels.
QString tressaneEntryLabel(const QJsonObject &answer);
// The engine status sentence of a status code (exact, case-sensitive).
QString tressaneStatusText(const QJsonValue &code);
// What the member must do next for the answer's connection state, or the empty text.
QString tressaneConnectionHelp(const QJsonObject &answer);

} // namespace dez
