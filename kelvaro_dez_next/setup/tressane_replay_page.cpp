/*
 * Runs a historical replay through DezNativeSetupApi at the press of a button and shows its report
 * or its error. replay() and reopen() change m_busy, m_error and m_report, and refresh() draws the
 * page from these three, so it must follow each change. m_generation numbers the runs: a new run,
 * a new session and the destructor raise it, and a run that returns with an old number leaves the
 * page alone.
 */
#include "kelvaro_dez_next/setup/tressane_replay_page.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr char32_t kReplayGlyph = 0xE042; // material "replay"
constexpr char32_t kUpGlyph = 0xF1E1;     // material "north_east"
constexpr char32_t kDownGlyph = 0xF1E4;   // material "south_east"
constexpr QRgb kErrorColour = 0xFFA03448;
constexpr QRgb kBuyColour = 0xFF12A998;
constexpr QRgb kSellColour = 0xFFC05269;

// Takes whole seconds since the epoch, not milliseconds, read as UTC before they are turned into a
// stamp.
QString stampOfSeconds(qint64 seconds)
{
    return cambodiaStamp(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

// A price as the report carries it, in its shortest decimal form: fixed notation, so a round or a
// tiny price never turns into exponent form.
QString priceText(const QJsonValue &value)
{
    // A value that is not a number reads as 0 and is shown as "0".
    return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
}

// The texts of the report are all made here, so they share one object name.
DezText *line(const QString &value, TextRole role, QWidget *parent)
{
    auto *shown = new DezText(value, role, parent);
    shown->setObjectName(QStringLiteral("replay-text"));
    return shown;
}

QWidget *signalRow(const QJsonObject &signal, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("replay-signal"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    // Only the exact text "buy" gives the up arrow; any other value, or none, gets the down arrow.
    // The text beside it shows the side as it came, in capitals.
    const bool buy = signal.value(u"side").toString() == u"buy";
    auto *arrow = new DezIcon(buy ? kUpGlyph : kDownGlyph, 22, IconFont::material, row);
    arrow->setColour(QColor::fromRgba(buy ? kBuyColour : kSellColour));
    arrow->setObjectName(buy ? QStringLiteral("replay-buy") : QStringLiteral("replay-sell"));
    layout->addWidget(arrow, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->addWidget(line(signal.value(u"side").toString().toUpper() + QStringLiteral(" · entry ")
                              + priceText(signal.value(u"entry")),
                          TextRole::titleSmall, row));
    // The closing time is read as a double and cut to whole seconds.
    auto *below = line(QStringLiteral("SL ") + priceText(signal.value(u"stop")) + QStringLiteral(" · TP ")
                           + priceText(signal.value(u"target")) + u'\n'
                           + stampOfSeconds(qint64(signal.value(u"closedAt").toDouble())),
                       TextRole::bodySmall, row);
    below->setMuted(true);
    lines->addWidget(below);
    layout->addLayout(lines, 1);
    return row;
}
} // namespace

// Keeps just the address of api, so that object must outlive the page and any replay still waiting
// on it.
TressaneReplayPage::TressaneReplayPage(const DezNativeSetupApi &api, std::shared_ptr<const AuthSession> session,
                                       AccountCatalog catalog, DezAccountRef account, std::function<void()> onBack,
                                       QWidget *parent)
    : QWidget(parent)
    , m_api(&api)
    , m_session(std::move(session))
    , m_catalog(std::move(catalog))
    , m_account(std::move(account))
{
    setObjectName(QStringLiteral("tressane-replay-page"));
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_column->addWidget(new DezText(QStringLiteral("Check the saved rules on completed candles."), TextRole::titleMedium, body));
    auto *intro = new DezText(QStringLiteral("Dez runs the original company engine on historical candle prefixes. Each "
                                             "close sees only the data available then. This is a signal replay; it "
                                             "sends no real orders and changes no trading settings."),
                              TextRole::bodyMedium, body);
    intro->setMuted(true);
    m_column->addWidget(intro);
    m_progress = new QProgressBar(body);
    // An empty range makes the bar show activity without an amount, as a replay reports no
    // progress on the way.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_column->addWidget(m_progress);
    m_button = new QPushButton(QStringLiteral("Replay saved Tressane"), body);
    m_button->setObjectName(QStringLiteral("replay-button"));
    m_button->setIcon(glyphIcon(kReplayGlyph, 18, palette().buttonText().color(), IconFont::material));
    QPointer self(this);
    connect(m_button, &QPushButton::clicked, this, [self] {
        // Its failures end inside replay(); what is left has no sentence for the member.
        if (self)
            startDetached(self->replay());
    });
    m_column->addWidget(m_button, 0, Qt::AlignLeft);
    m_errorLine = new DezText(QString(), TextRole::bodyMedium, body);
    m_errorLine->setObjectName(QStringLiteral("replay-error"));
    m_errorLine->setColour(QColor::fromRgba(kErrorColour), true);
    m_column->addWidget(m_errorLine);

    // Uses m_account, since the parameter was moved from above. The false puts the body into one
    // shared card.
    m_scaffold = new SetupScaffold(QStringLiteral("Tressane · historical replay"), m_account, std::move(onBack),
                                   {body}, false, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
    // Gives the page its first state: no progress bar, no error line, and a button that can be
    // pressed.
    refresh();
}

TressaneReplayPage::~TressaneReplayPage()
{
    // The QPointer in a waiting replay() is cleared only after this body has run; until then the
    // raised number marks that run as old.
    ++m_generation;
}

void TressaneReplayPage::reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                DezAccountRef account)
{
    // A new session drops the report and the error of the old one. A run under way will find its
    // number old and skip its own ending, so m_busy has to be cleared here or the button would
    // stay disabled. With the same session the run and the report stay.
    if (session != m_session) {
        ++m_generation;
        m_busy = false;
        m_report.reset();
        m_error.reset();
    }
    m_session = std::move(session);
    m_catalog = std::move(catalog);
    m_account = std::move(account);
    m_scaffold->setAccount(m_account);
    refresh();
}

QCoro::Task<> TressaneReplayPage::replay()
{
    // One run at a time: a second call while one is waiting ends at once.
    if (m_busy)
        co_return;
    const quint64 generation = ++m_generation;
    m_busy = true;
    m_error.reset();
    m_report.reset();
    // Shows the busy state and removes the old report and error before the wait begins.
    refresh();
    // The page can be destroyed during the wait while this coroutine lives on, so after co_await
    // members are reached only through self, once it has been tested.
    QPointer self(this);
    const DezNativeSetupApi *api = m_api;
    try {
        TressaneReplayReport report = co_await api->replay(m_session, m_catalog, m_account);
        // Tested again after the wait, as a change of session may have made this run old.
        if (self && self->m_generation == generation)
            self->m_report = std::move(report);
    } catch (const AuthFailure &failure) {
        if (self && self->m_generation == generation)
            self->m_error = failure.sentence();
    } catch (const std::exception &) {
        // Not a refusal of Dez: the page only goes idle, as the member can press again.
    }
    // An old run must not clear m_busy, which may belong to a newer one. If run 1 is waiting, a
    // new session makes the number 2 and the next press 3; when run 1 returns it leaves without
    // touching the page.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_busy = false;
    self->refresh();
}

QStringList TressaneReplayPage::shownTexts() const
{
    QStringList texts;
    // isHidden() asks for the line's own flag, so this also works while the page itself is not on
    // screen.
    if (!m_errorLine->isHidden())
        texts << m_errorLine->text();
    // Null when there is no report, as refresh() resets it each time.
    if (m_result) {
        for (const DezText *text : m_result->findChildren<DezText *>())
            texts << text->text();
    }
    return texts;
}

void TressaneReplayPage::refresh()
{
    m_progress->setVisible(m_busy);
    m_button->setEnabled(!m_busy);
    const QString error = m_error.value_or(QString());
    // Acts only on a changed text, so other refreshes do not announce the same error again. As
    // replay() empties the line before each run, the same failure on a second try is announced
    // once more.
    if (error != m_errorLine->text()) {
        m_errorLine->setText(error);
        m_errorLine->setAccessibleName(error);
        if (!error.isEmpty()) {
            // The accessible name is set before this event, so that a screen reader finds the new
            // text when it is alerted.
            QAccessibleEvent event(m_errorLine, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    }
    m_errorLine->setVisible(!error.isEmpty());

    // The old report goes at once: pressing again must not leave it on screen.
    delete m_result;
    // Reset because the return below can leave the page without a report, and shownTexts() and the
    // next refresh() both use the pointer.
    m_result = nullptr;
    if (!m_report)
        return;
    const TressaneReplayReport &r = *m_report;
    m_result = new QWidget;
    m_result->setObjectName(QStringLiteral("replay-report"));
    auto *column = new QVBoxLayout(m_result);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto *heading = line(r.instrument + QStringLiteral(" · ") + r.timeframe + QStringLiteral(" · saved revision ")
                             + QString::number(r.revision),
                         TextRole::titleSmall, m_result);
    heading->setWeight(QFont::Bold);
    column->addWidget(heading);
    // Counts all signals of the report, also those beyond the rows listed below.
    column->addWidget(line(QString::number(r.closes) + QStringLiteral(" candle closes replayed · ")
                               + QString::number(r.warmup) + QStringLiteral(" warm-up candles · ")
                               + QString::number(r.signals.size()) + QStringLiteral(" qualifying setups"),
                           TextRole::bodyMedium, m_result));
    column->addWidget(line(stampOfSeconds(r.from) + QStringLiteral(" to ") + stampOfSeconds(r.to), TextRole::bodyMedium,
                           m_result));
    // The wording depends on whether there are signals, so that an empty result is not taken for
    // proof that the rules work.
    auto *coverage = line(r.signals.isEmpty()
                              ? QStringLiteral("No qualifying setup occurred in this replay window. This does not "
                                               "establish positive signal coverage.")
                              : QStringLiteral("These setups were detected at their historical candle close. Live "
                                               "entry still requires current broker and risk checks."),
                          TextRole::bodyMedium, m_result);
    coverage->setMuted(true);
    column->addWidget(coverage);
    // Goes from the end of the list: of five signals, index 4 comes first, then 3, until
    // kShownSignals rows are shown. The index is signed, so an empty list starts at -1 and adds no
    // row.
    for (qsizetype i = r.signals.size() - 1, shown = 0; i >= 0 && shown < kShownSignals; --i, ++shown)
        column->addWidget(signalRow(r.signals.at(i), m_result));
    // Added last, so the report stands under the button and the error line; the layout also gives
    // it its parent.
    m_column->addWidget(m_result);
}

} // namespace dez

#include "moc_tressane_replay_page.cpp"
