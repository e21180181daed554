#pragma once

#include "kelvaro_workspace/ui/shell/onboarding_journey_data.h"

#include <QWidget>

class QVBoxLayout;

namespace dez {

// The full-window screen of one journey: header, welcome hero with the overall progress, the
// card of the current step, the path of the stations, the pages open at once, the private-fund
// entry and the help link. It keeps nothing between builds; callers hand it new data with
// setJourney (or make a new one) and own what the callbacks start.
class OnboardingJourney : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 860;

    OnboardingJourney(OnboardingJourneyData data, QList<JourneyOpenPage> pages = {}, JourneyAction onFund = {},
                      JourneyAction onHelp = {}, JourneyAction onSignOut = {}, QWidget *parent = nullptr);

    void setJourney(OnboardingJourneyData data, QList<JourneyOpenPage> pages = {}, JourneyAction onFund = {},
                    JourneyAction onHelp = {}, JourneyAction onSignOut = {});
    bool wide() const { return m_wide; }
    const OnboardingJourneyData &data() const { return m_data; }

    // The colour of the step card: done when complete, fix when the current station needs one,
    // else the accent (dark-theme tones through dezTone).
    static QColor cardColour(const OnboardingJourneyData &data, const QWidget *context);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();

    OnboardingJourneyData m_data;
    QList<JourneyOpenPage> m_pages;
    JourneyAction m_onFund;
    JourneyAction m_onHelp;
    JourneyAction m_onSignOut;
    QVBoxLayout *m_root;
    QWidget *m_body = nullptr;
    bool m_wide = false;
};

} // namespace dez
