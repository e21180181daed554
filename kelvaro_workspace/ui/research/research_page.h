#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace dez {

class DezStore;
class ResearchPageState;

// The research page of one company strategy: "kelvaro-premium" the Darevid strategy, any other id
// the Tressane strategy. It owns the page state, starts loading the member's rules and saved
// report after its first frame, and rebuilds from the state at every change: the run card with
// its progress and sentences, then the report's summary line and overview, or the empty card.
// Leaving the page saves the view and aborts a running test.
class ResearchPage : public QWidget {
    Q_OBJECT
public:
    ResearchPage(DezStore *store, QString companyStrategy, QWidget *parent = nullptr);
    ~ResearchPage() override;

    ResearchPageState *state() const { return m_state; }
    QWidget *content() const { return m_content; }

private:
    void refresh();
    QWidget *runCard();
    QWidget *reportArea();

    ResearchPageState *m_state;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_runCard;
    QPointer<QWidget> m_report;
    qint64 m_shownSerial = -1;
    bool m_shownDesktop = false;
    bool m_shownResult = false;
};

// The summary line above a report: completed candles, warm-up and the tested span (UTC+7).
QString researchSummaryLine(const QJsonObject &result, bool desktop);

} // namespace dez
