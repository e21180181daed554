/*
 * Stacks the set-up card and the guide in one scrolling column and passes each path they open to
 * the caller, with a title that tells which of the two it came from. The page keeps no state of
 * its own: the callback is copied into both lambdas, and an empty one is skipped.
 */
#include "kelvaro_dez_next/setup/getting_started_page.h"

#include "kelvaro_dez_next/setup/account_setup_card.h"
#include "kelvaro_dez_next/setup/dez_onboarding_tour.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

GettingStartedPage::GettingStartedPage(DezStore *store, Open open, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("getting-started-page"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    AccountSetupCard::Settings settings;
    settings.onOpen = [open](const QString &path) {
        if (open)
            open(QStringLiteral("Account setup"), path);
    };
    column->addWidget(new AccountSetupCard(store, settings));
    column->addWidget(new DezOnboardingTour([open](const QString &path) {
        if (open)
            open(QStringLiteral("Dez guide"), path);
    }));
    // Takes up the spare height on a tall window, so that card and guide stay together at the top.
    column->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(transparentScrollArea(content));
}

} // namespace dez

#include "moc_getting_started_page.cpp"
