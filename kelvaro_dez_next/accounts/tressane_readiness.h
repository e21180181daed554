#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>

namespace dez {

// The Dez server's state of the Tressane module for one account, condensed. Only a state that the
// engine confirmed for the exact saved revision and entry setting within the last 45 s of the
// corrected clock counts as ready.
struct TressaneReadiness {
    static constexpr qint64 kConfirmationMs = 45000;
    static constexpr qint64 kUnconfirmedRecheckMs = 30000;

    QString label;
    QString detail;
    bool ready = false;          // "Active" or "Paused"
    bool pauseConfirmed = false; // automatic entries are confirmed off
    bool enabled = false;        // automatic entries are switched on at the server
    std::chrono::milliseconds recheckAfter{kUnconfirmedRecheckMs};

    // Throws FormatError (empty message) for a key of the wrong type or a negative integer.
    static TressaneReadiness parse(const QJsonObject &answer);
};

} // namespace dez
