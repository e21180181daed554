#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace dez {

class DezExpansionTile;

// The read-only view of an advanced rules document: nothing while the rules are off, else a closed
// section that lists the pinned sequence in words.
class StrategyRulesReview : public QWidget {
    Q_OBJECT
public:
    explicit StrategyRulesReview(const QJsonValue &advancedRules = QJsonValue(), QWidget *parent = nullptr);

    // Shows another document; the view keeps no copy of it beyond the lines it shows.
    void setAdvancedRules(const QJsonValue &advancedRules);
    bool shown() const { return m_tile != nullptr; }
    QStringList lines() const;
    DezExpansionTile *tile() const { return m_tile; }

    QSize sizeHint() const override;

private:
    QVBoxLayout *m_layout;
    QPointer<DezExpansionTile> m_tile;
    QPointer<QWidget> m_lines;
};

} // namespace dez
