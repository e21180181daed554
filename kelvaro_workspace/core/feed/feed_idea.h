#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

namespace dez {

// The levels an author gave a trade idea; only a sound plan (risk and reward both above 0) stands.
struct FeedIdea {
    bool isLong = false;
    double entry = 0;
    double stop = 0;
    double target = 0;
    QString timeframe;

    static std::optional<FeedIdea> of(const QJsonObject &post);
    double risk() const;
    double reward() const;
    double ratio() const { return reward() / risk(); }
    // "Risk 1 : Reward 3.0"; whole from 10.
    QString ratioText() const;
    // The loss and win weights of the stop-to-target bar; the loss share is held within 8..92 %.
    std::pair<int, int> barWeights() const;

    friend bool operator==(const FeedIdea &, const FeedIdea &) = default;
};

// "No votes yet", else "33% bullish" (halves rounded away from zero).
QString feedSentimentSummary(qint64 bulls, qint64 bears);

} // namespace dez
