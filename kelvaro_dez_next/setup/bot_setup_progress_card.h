#pragma once

#include <QVariantMap>
#include <QWidget>

namespace dez {

// The read-only card of a bot's installation steps: title, bar, "N of M steps confirmed", the
// steps and a detail text, from a map the hosted bot workspace builds.
class BotSetupProgressCard : public QWidget {
    Q_OBJECT
public:
    explicit BotSetupProgressCard(QVariantMap progress, QWidget *parent = nullptr);

    // The confirmed steps: the completed number cut to a whole one and kept within the steps.
    static int completedCount(const QVariantMap &progress);
    QString countLine() const;

private:
    QVariantMap m_progress;
    QString m_countLine;
};

} // namespace dez
