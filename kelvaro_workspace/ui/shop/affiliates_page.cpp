/*
 * Builds two widgets: one shows a member's affiliate account with coupon, commissions, broker
 * links and earnings, the other edits the bank details and QR picture used for payouts. Both read
 * from the server when first shown, keep the result in members and call rebuild after a change of
 * state to bring the screen in line with it. The waiting work sits in static coroutines that hold
 * the page through a QPointer and test it before touching it again, since the page can be deleted
 * meanwhile. The first page opens the second through pushBank, on the page stack or in a separate
 * window.
 */
#include "kelvaro_workspace/ui/shop/affiliates_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "platform/clipboard_text.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

// The same address serves both directions here and for the bank details below: GET reads the
// state, and POST changes it and answers with the new state.
const QString AffiliatesPage::kPath = QStringLiteral("/api/affiliates");
const QString BankDetailsPage::kPath = QStringLiteral("/api/affiliates/payout-details");
// Used for a file of the wrong kind as well as for one that is too large.
const QString BankDetailsPage::kPictureRefused = QStringLiteral("Choose a PNG or JPEG under 500 KB.");

namespace {

constexpr int kAffiliateNoticeMs = 4000;
constexpr char32_t kAffiliateCopyGlyph = 0xE14D; // Material "content_copy"

// A function-local static is built on first use, so the slot does not depend on the order in which
// globals are initialised. It starts empty, and runChoose then falls back to dialogChooser.
BankQrChooser &chooserSlot()
{
    static BankQrChooser chooser;
    return chooser;
}

// An empty result means that nothing was chosen, which runChoose takes as a cancelled pick. The
// list of endings merely narrows the dialog; the content is checked after the file has been read.
QCoro::Task<QString> dialogChooser(QWidget *context)
{
    const QStringList kinds{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    const QStringList chosen = co_await chooseFiles(QStringLiteral("Choose bank QR"), QStringLiteral("Bank QR image"), kinds,
                                                    false, context);
    co_return chosen.isEmpty() ? QString() : chosen.constFirst();
}

// A Failure brings a sentence meant for display. Other exceptions are shown by their what() text,
// read as UTF-8.
QString affiliateFailure(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const Failure *>(&error))
        return failure->sentence();
    return QString::fromUtf8(error.what());
}

QPushButton *affiliateButton(const QString &label, const QString &key, KitButtonLook look, char32_t glyph = 0)
{
    // Qt reads a single ampersand in a button text as the mark of a shortcut key and hides it.
    // Doubling it shows one, so "A & B" goes in as "A && B". This matters for the copy button,
    // whose label holds a coupon from the server.
    QPushButton *button = kitButton(QString(label).replace(u'&', QStringLiteral("&&")), look);
    button->setObjectName(key);
    // In a dialog an auto-default button would react to the Enter key; this turns that off.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    if (glyph)
        setKitButtonGlyph(button, glyph, 16, IconFont::material);
    return button;
}

DezText *affiliateText(const QString &text, const QString &key = {}, bool muted = false)
{
    auto *words = new DezText(text, TextRole::bodyMedium);
    words->setFit(DezText::Fit::wrap);
    words->setMuted(muted);
    if (!key.isEmpty())
        words->setObjectName(key);
    return words;
}

// An amount that number cannot read counts as 0, so one odd entry does not spoil a whole sum.
double centsAt(const QJsonObject &map, const QString &key)
{
    return number(map.value(key)).value_or(0);
}

// Amounts stay in cents until this point: 1250 becomes 12.5 just before money formats it.
QString affiliateDollars(double cents)
{
    return money(cents / 100.0, QStringLiteral("USD"));
}

// Both pages get their scroll area here, so the object name affiliates-scroll occurs in each of
// them.
QScrollArea *pageScroll(QWidget *content, int width)
{
    QScrollArea *scroll = centredScrollArea(content, width);
    scroll->setObjectName(QStringLiteral("affiliates-scroll"));
    // See-through, as the workspace's other pages: the page stands on the ground behind it.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// Replaces the file dialog for later picks in the whole process; an empty function brings the
// dialog back. A pick already under way keeps the chooser it started with.
void setBankQrChooser(BankQrChooser chooser)
{
    chooserSlot() = std::move(chooser);
}

AffiliatesPage::AffiliatesPage(DezApi *api, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
{
    setObjectName(QStringLiteral("affiliates-page"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(0);
    m_scroll = pageScroll(holder, 860);
    page->addWidget(m_scroll);
    const QPointer<AffiliatesPage> self(this);
    // The pull is given the task of a plain read, so it can tell when that read has ended. The
    // lambda holds the page weakly, like the other callbacks.
    m_pull = new PullRefresh(m_scroll, [self]() -> QCoro::Task<> { return run(self, QString()); });
    m_notice = new BriefNotice(this);
    // The first draw comes before any read, so it shows little more than the heading. It needs
    // m_column, which is why it stands at the end.
    rebuild();
}

AffiliatesPage::~AffiliatesPage() = default;

void AffiliatesPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again, for instance when a page over
    // it closes. Only the first one starts a read.
    if (m_started)
        return;
    m_started = true;
    // A load shows its own failure on the page.
    startDetached(load());
}

QString AffiliatesPage::notice() const
{
    // The label can still hold its last text after the notice has gone, so its showing state is
    // asked first.
    return m_notice->showing() ? m_notice->text() : QString();
}

void AffiliatesPage::say(const QString &text)
{
    m_notice->showNotice(QStringLiteral("affiliates"), text, kAffiliateNoticeMs);
}

// This wrapper just turns the page into a QPointer. The coroutine behind it is static because a
// member coroutine would keep a bare this pointer across its wait, and that pointer dangles once
// the page is deleted. The other pairs of a short method and a static run method work the same
// way.
QCoro::Task<> AffiliatesPage::load(QString action)
{
    return run(QPointer(this), std::move(action));
}

// An empty action reads the account; otherwise the action, "apply" or "generate", is posted.
// Either answer replaces m_answer as a whole. After a failure the previous answer stays, so the
// page keeps its figures and adds the message with a Refresh button.
QCoro::Task<> AffiliatesPage::run(QPointer<AffiliatesPage> self, QString action)
{
    // A call during a running request is dropped, not queued, so two answers can never overtake
    // each other.
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    self->m_message.reset();
    // Drawn before the wait, so the progress bar appears and the old message goes while the
    // request is still running.
    self->rebuild();
    QPointer<DezApi> api = self->m_api;
    std::optional<QJsonObject> answer;
    QString failure;
    try {
        // Thrown inside the try, so a missing api ends in the same message section as a failed
        // request.
        if (!api)
            throw Failure(QStringLiteral("Please sign in to Kelvaro Dez."));
        if (action.isEmpty()) {
            answer = co_await api->get(kPath);
        } else {
            const QJsonObject body{{QStringLiteral("action"), action}};
            answer = co_await api->post(kPath, body);
        }
    } catch (const std::exception &error) {
        failure = affiliateFailure(error);
    }
    // The page may have been deleted during the wait, and nothing after the request touches it
    // before this test.
    if (!self)
        co_return;
    if (answer)
        self->m_answer = std::move(answer);
    else
        self->m_message = failure;
    // Cleared before the redraw, because rebuild reads the flag to draw the progress bar and to
    // enable the buttons.
    self->m_busy = false;
    self->rebuild();
}

QCoro::Task<> AffiliatesPage::copy(QString text, QString what)
{
    return runCopy(QPointer(this), std::move(text), std::move(what));
}

// Both strings are taken by value so that they live in the coroutine frame. References would point
// at the caller's strings, which can be gone by the time the clipboard answers.
QCoro::Task<> AffiliatesPage::runCopy(QPointer<AffiliatesPage> self, QString text, QString what)
{
    try {
        co_await clipboardText().write(text);
    } catch (const Failure &) {
        co_return; // a clipboard that refused changes nothing on the page
    }
    if (self)
        self->say(what + QStringLiteral(" copied."));
}

QCoro::Task<> AffiliatesPage::openBroker(QUrl address)
{
    return runOpen(QPointer(this), std::move(address));
}

// A launcher that returns false and one that throws end in the same notice; a link that opened
// says nothing.
QCoro::Task<> AffiliatesPage::runOpen(QPointer<AffiliatesPage> self, QUrl address)
{
    bool opened = false;
    try {
        opened = co_await urlLauncher().open(address);
    } catch (const std::exception &) {
        opened = false; // told below, as a refusal is
    }
    if (!opened && self)
        self->say(QStringLiteral("Could not open the broker link."));
}

void AffiliatesPage::openBankDetails()
{
    startDetached(pushBank(QPointer(this)));
}

// QCoro runs a task at once up to its first wait, while the calling page still exists, so self is
// used without a test. After the push it is not used again.
QCoro::Task<> AffiliatesPage::pushBank(QPointer<AffiliatesPage> self)
{
    QPointer<DezApi> api = self->m_api;
    DezPageStack *stack = DezPageStack::of(self);
    if (!stack) {
        // Outside a page stack the page opens in a window of its own.
        auto *window = new QWidget(self->window(), Qt::Window);
        // Closing then deletes the window together with the page in it. Without this a closed
        // window would just be hidden and live on until its parent goes.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Payout bank details"));
        auto *box = new QVBoxLayout(window);
        box->setContentsMargins(0, 0, 0, 0);
        // The back action reads the window through a QPointer, so a call after the window is gone
        // does nothing.
        const QPointer<QWidget> held(window);
        box->addWidget(new BankDetailsPage(api, [held] {
            if (held)
                held->close();
        }));
        window->resize(620, 720);
        window->show();
        co_return;
    }
    const QPointer<DezPageStack> held(stack);
    // The builder can run later than this line, so it captures the api and the stack weakly and
    // does not refer to the affiliates page at all.
    PageBuilder builder = [api, held]() -> QWidget * {
        return new BankDetailsPage(api, [held] {
            if (held)
                held->pop();
        });
    };
    auto pushed = stack->push(workspacePageRoute(self, std::move(builder)));
    co_await std::move(pushed);
}

// The locale's pattern for an abbreviated month, the day and the year (the "yMMMd" of date
// skeletons, which Qt 6.4 does not offer): its long date without the weekday, the month abbreviated.
QString AffiliatesPage::datePattern(const QLocale &locale)
{
    // For US English the long pattern "dddd, MMMM d, yyyy" first loses its weekday, leaving " MMMM
    // d, yyyy", then gets the short month and is trimmed to "MMM d, yyyy".
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Takes the commas and blanks on both sides of the weekday along and puts one blank in their
    // place. A weekday at the start or the end leaves a stray blank there, which trimmed removes.
    static const QRegularExpression weekday(QStringLiteral("[,\\s]*dddd[,\\s]*"));
    // Matches a month written in letters; a numeric month, M or MM, is left as it is.
    static const QRegularExpression month(QStringLiteral("M{3,4}"));
    pattern.replace(weekday, QStringLiteral(" "));
    pattern.replace(month, QStringLiteral("MMM"));
    return pattern.trimmed();
}

// Gives the day as a clock seven hours ahead of UTC shows it, whatever zone the machine is in. The
// 25200 seconds are those seven hours, Cambodia's offset: 17:30 UTC on the 24th becomes 00:30 on
// the 25th and is shown as the 25th. A value that is no readable time gives a dash.
QString AffiliatesPage::payoutDate(const QJsonValue &value, const QLocale &locale)
{
    const auto millis = number(value);
    if (!millis)
        return QStringLiteral("\u2014");
    const double whole = std::trunc(*millis);
    // This has to come before the cast below, since converting a double that does not fit into
    // qint64 is undefined. The bound is 100,000,000 days in milliseconds, on either side of 1970.
    if (std::fabs(whole) > 8.64e15)
        return QStringLiteral("\u2014"); // beyond the dates a clock can name
    const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(qint64(whole), QTimeZone::utc()).addSecs(25200);
    if (!shifted.isValid())
        return QStringLiteral("\u2014");
    return locale.toString(shifted.date(), datePattern(locale));
}

// All figures are in cents. The due amount is a part of the approved amount, so what remains of it
// is scheduled: approved rows with 5000 in total and 2000 due, next to a paid row of 1000, give
// due 2000, scheduled 3000 and paid 1000.
AffiliatesPage::Figures AffiliatesPage::figures(const QJsonObject &answer)
{
    // Rows with the same status add up, and a status without rows gives 0.
    auto total = [&answer](const QString &status, const QString &key) {
        double sum = 0;
        for (const QJsonObject &entry : objects(answer.value(u"totals")))
            if (textValue(entry.value(u"status"), QString()) == status)
                sum += centsAt(entry, key);
        return sum;
    };
    Figures f;
    f.due = total(QStringLiteral("approved"), QStringLiteral("dueAmountCents"));
    f.scheduled = total(QStringLiteral("approved"), QStringLiteral("amountCents")) - f.due;
    f.paid = total(QStringLiteral("paid"), QStringLiteral("amountCents"));
    return f;
}

// A due amount wins over any date. Without one the line names a date, and it ends in a dash when
// none can be read.
QString AffiliatesPage::payoutLine(const QJsonObject &answer, const QLocale &locale)
{
    if (figures(answer).due > 0)
        return QStringLiteral("A bank payout is due.");
    const QList<QJsonObject> payouts = objects(answer.value(u"payouts"));
    QJsonValue when = object(answer.value(u"payoutSchedule")).value(u"nextAt");
    // The first payout row wins over the general schedule if its date is a number. The rows are
    // taken in the server's order; nothing is sorted here.
    if (!payouts.isEmpty() && number(payouts.first().value(u"dueAt")))
        when = payouts.first().value(u"dueAt");
    return QStringLiteral("Next payout ") + payoutDate(when, locale);
}

QString AffiliatesPage::earningStatus(const QJsonObject &earning, const QJsonObject &answer)
{
    const QString status = textValue(earning.value(u"status"), QString());
    if (status == u"approved") {
        // An approved earning is judged by the server's clock, not by the machine's. With
        // payoutDueAt 1000 and serverTime 2000 it is Due; with 3000 it is Scheduled. A missing due
        // date counts as infinitely late and a missing server time as 0, so with either one absent
        // a normal date reads Scheduled.
        const double due = number(earning.value(u"payoutDueAt")).value_or(std::numeric_limits<double>::infinity());
        const double now = number(object(answer.value(u"payoutSchedule")).value(u"serverTime")).value_or(0);
        return due <= now ? QStringLiteral("Due") : QStringLiteral("Scheduled");
    }
    if (status == u"paid")
        return QStringLiteral("Paid");
    if (status == u"void")
        return QStringLiteral("Voided");
    // A status not handled above is shown as the server sent it, so a new one still appears on the
    // page.
    return status.isEmpty() ? QStringLiteral("\u2014") : status;
}

QList<std::pair<QString, QUrl>> AffiliatesPage::brokerLinks(const QJsonObject &answer)
{
    QList<std::pair<QString, QUrl>> links;
    for (const QJsonObject &entry : objects(answer.value(u"brokerLinks"))) {
        // Strict mode makes a malformed address invalid, where the default mode would try to
        // repair it.
        const QUrl url(textValue(entry.value(u"url"), QString()), QUrl::StrictMode);
        // An entry that is not an https address with a host is skipped without a message, so it
        // gets neither a copy nor an open button. QUrl lower-cases the scheme, so "HTTPS" passes
        // as well.
        if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
            continue;
        const bool exness = textValue(entry.value(u"brokerId"), QString()) == u"exness";
        links.append({exness ? QStringLiteral("Exness sub-IB link") : QStringLiteral("Broker sub-IB link"), url});
    }
    return links;
}

// The layout takes the children over as child widgets of the card, so they have to be newly made
// for each call: they go with the card when the next rebuild discards it.
QWidget *AffiliatesPage::section(const QString &title, const QList<QWidget *> &children, const QString &key)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new DezText(title, TextRole::titleLarge);
    heading->setFit(DezText::Fit::wrap);
    column->addWidget(heading);
    // Buttons keep their own width at the start; the rest spans the card, so that a row of
    // figures has the whole width to fill before it wraps.
    for (QWidget *child : children)
        column->addWidget(child, 0, qobject_cast<QAbstractButton *>(child) ? Qt::AlignLeft : Qt::Alignment());
    auto *card = new GlassCard(inner);
    card->setObjectName(key);
    return card;
}

// The affiliate object decides what can be done here. An empty one means there is no application
// yet and brings the Apply button; an active one gets either its coupon to copy or the Generate
// button, never both; requested and paused show their sentence alone.
QWidget *AffiliatesPage::couponSection(const QJsonObject &affiliate)
{
    const QString status = textValue(affiliate.value(u"status"), QString());
    QString line = QStringLiteral("Approved Kelvaro Dez members can apply to join the affiliate program.");
    if (status == u"active")
        line = QStringLiteral("Share your code for eligible memberships, renewals and account slots.");
    else if (status == u"requested")
        line = QStringLiteral("Your application is waiting for the program owner\u2019s approval.");
    else if (status == u"paused")
        line = QStringLiteral("Your affiliate account is paused.");
    QList<QWidget *> children{affiliateText(line, QStringLiteral("affiliates-status"))};
    const QPointer<AffiliatesPage> self(this);
    if (affiliate.isEmpty()) {
        auto *apply = affiliateButton(QStringLiteral("Apply to become an affiliate"), QStringLiteral("affiliates-apply"),
                                      KitButtonLook::filled);
        // The button is off while a request runs; run would drop such a click without any sign.
        apply->setEnabled(!m_busy);
        connect(apply, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(self->load(QStringLiteral("apply")));
        });
        children.append(apply);
    } else if (status == u"active") {
        const QString coupon = textValue(affiliate.value(u"coupon"), QString());
        if (!coupon.isEmpty()) {
            auto *copyButton = affiliateButton(QStringLiteral("Copy ") + coupon, QStringLiteral("affiliates-copy-coupon"),
                                               KitButtonLook::outlined, kAffiliateCopyGlyph);
            // The coupon is captured by value, so a click copies the code that the button names,
            // without a look at m_answer.
            connect(copyButton, &QPushButton::clicked, this, [self, coupon] {
                if (self)
                    startDetached(self->copy(coupon, QStringLiteral("Coupon")));
            });
            children.append(copyButton);
        } else {
            auto *generate = affiliateButton(QStringLiteral("Generate coupon"), QStringLiteral("affiliates-generate"),
                                             KitButtonLook::filled);
            generate->setEnabled(!m_busy);
            connect(generate, &QPushButton::clicked, this, [self] {
                if (self)
                    startDetached(self->load(QStringLiteral("generate")));
            });
            children.append(generate);
        }
    }
    return section(QStringLiteral("Your coupon"), children, QStringLiteral("affiliates-coupon"));
}

// Reads m_answer without a test. So does earningsSection; rebuild calls both only when an answer
// with a non-empty affiliate is there.
QWidget *AffiliatesPage::commissionsSection()
{
    const Figures f = figures(*m_answer);
    const QList<std::pair<QString, double>> shown{
        {QStringLiteral("Scheduled"), f.scheduled}, {QStringLiteral("Due"), f.due}, {QStringLiteral("Paid"), f.paid}};
    QList<QWidget *> figureColumns;
    for (const auto &[label, cents] : shown) {
        auto *amount = new DezText(affiliateDollars(cents), TextRole::titleLarge);
        // The object name comes from the label, as in affiliates-scheduled, so rewording a label
        // also changes the name the figure is found by.
        amount->setObjectName(QStringLiteral("affiliates-") + label.toLower());
        figureColumns.append(kitColumn({affiliateText(label, QString(), true), amount}, 2));
    }
    QWidget *row = kitWrapRow(figureColumns, 28, 12);
    auto *bank = affiliateButton(QStringLiteral("Bank details and QR"), QStringLiteral("affiliates-bank"), KitButtonLook::outlined);
    const QPointer<AffiliatesPage> self(this);
    connect(bank, &QPushButton::clicked, this, [self] {
        if (self)
            self->openBankDetails();
    });
    return section(QStringLiteral("Commissions"),
                   {row, affiliateText(payoutLine(*m_answer), QStringLiteral("affiliates-payout-line")),
                    affiliateText(QStringLiteral("Verified commissions are approved automatically. Payouts are scheduled for "
                                                 "the 25th in Cambodia time."),
                                  QString(), true),
                    bank},
                   QStringLiteral("affiliates-commissions"));
}

QWidget *AffiliatesPage::earningsSection()
{
    QList<QWidget *> rows;
    const QList<QJsonObject> earnings = objects(m_answer->value(u"earnings"));
    if (earnings.isEmpty())
        rows.append(affiliateText(QStringLiteral("No earnings yet."), QStringLiteral("affiliates-no-earnings"), true));
    for (const QJsonObject &earning : earnings) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("affiliates-earning"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *amount = new DezText(affiliateDollars(centsAt(earning, QStringLiteral("amountCents"))), TextRole::titleSmall);
        amount->setObjectName(QStringLiteral("affiliates-earning-amount"));
        texts->addWidget(amount);
        // Shows the day of the earning and then the day of its payout; each falls back to a dash
        // by itself when it is missing.
        texts->addWidget(affiliateText(payoutDate(earning.value(u"createdAt")) + QStringLiteral(" \u00B7 Payout ")
                                           + payoutDate(earning.value(u"payoutDueAt")),
                                       QStringLiteral("affiliates-earning-dates"), true));
        // The texts take all spare width, which pushes the statuses to the end of their rows.
        line->addLayout(texts, 1);
        auto *status = new DezText(earningStatus(earning, *m_answer), TextRole::labelLarge);
        status->setObjectName(QStringLiteral("affiliates-earning-status"));
        line->addWidget(status);
        rows.append(row);
    }
    return section(QStringLiteral("Earnings activity"), rows, QStringLiteral("affiliates-earnings"));
}

// Draws the whole content anew from m_busy, m_message and m_answer, so a change to one of them is
// not seen until this runs. The three add up: during a refresh the progress bar stands above the
// old answer.
void AffiliatesPage::rebuild()
{
    // Rebuild can run inside the click of a button that belongs to the old content: Refresh starts
    // a load, which redraws before the click returns. Deleting at once would destroy the button
    // while it is still sending its signal, so the old content is hidden now and deleted by the
    // event loop.
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new PageHeading(QStringLiteral("Affiliates"),
                                      QStringLiteral("Share a 10% discount and earn 30% of eligible payments.")));
    if (m_busy) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("affiliates-progress"));
        // A range from 0 to 0 makes Qt show a moving bar without a percentage, as the length of a
        // request is unknown.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        column->addWidget(progress);
    }
    const QPointer<AffiliatesPage> self(this);
    if (m_message) {
        auto *refresh = affiliateButton(QStringLiteral("Refresh"), QStringLiteral("affiliates-refresh"), KitButtonLook::text);
        refresh->setEnabled(!m_busy);
        // This always reads and never repeats the action that failed, so a failed "apply" is not
        // sent a second time from here.
        connect(refresh, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(self->load());
        });
        column->addWidget(section(QStringLiteral("Affiliate update"),
                                  {affiliateText(*m_message, QStringLiteral("affiliates-message")), refresh},
                                  QStringLiteral("affiliates-update")));
    }
    if (m_answer) {
        const QJsonObject affiliate = object(m_answer->value(u"affiliate"));
        column->addWidget(couponSection(affiliate));
        // The coupon section is drawn in any case, as it holds the Apply button. Commissions and
        // earnings have nothing to show until there is an affiliate account.
        if (!affiliate.isEmpty())
            column->addWidget(commissionsSection());
        for (const auto &link : brokerLinks(*m_answer)) {
            const QString title = link.first;
            // Copied because the click handler below keeps it, while the list it comes from is
            // gone after the loop.
            const QUrl url = link.second;
            auto *shown = new QLabel(url.toString());
            shown->setObjectName(QStringLiteral("affiliates-broker-url"));
            // An address has no spaces to wrap at: one plain line, selectable.
            shown->setTextFormat(Qt::PlainText);
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            auto *copyLink = affiliateButton(QStringLiteral("Copy link"), QStringLiteral("affiliates-copy-link"),
                                             KitButtonLook::outlined, kAffiliateCopyGlyph);
            const QString address = url.toString();
            connect(copyLink, &QPushButton::clicked, this, [self, address] {
                if (self)
                    startDetached(self->copy(address, QStringLiteral("Broker link")));
            });
            auto *open = affiliateButton(QStringLiteral("Open broker"), QStringLiteral("affiliates-open-broker"),
                                         KitButtonLook::text);
            connect(open, &QPushButton::clicked, this, [self, url] {
                if (self)
                    startDetached(self->openBroker(url));
            });
            column->addWidget(section(title, {shown, kitRow({copyLink, open, kitStretch}, 8)}, QStringLiteral("affiliates-broker")));
        }
        if (!affiliate.isEmpty())
            column->addWidget(earningsSection());
        column->addWidget(section(QStringLiteral("Broker rebates"), {affiliateText(QStringLiteral("Coming soon"), {}, true)},
                                  QStringLiteral("affiliates-rebates")));
    }
    // Takes up the spare height, so a short page stays at the top instead of spreading its
    // sections.
    column->addStretch();
    m_column->addWidget(m_content);
    kitShowPlaced(m_content);
}

// This one list drives the input fields, their filling, the check for blanks and the request body,
// so a new entry reaches all four, in this order. The key is both the name in the JSON and the end
// of the object names, and the number is the longest text the field accepts, such as 3 for the
// currency.
const QList<BankDetailsPage::Field> &BankDetailsPage::fields()
{
    static const QList<Field> all{{QStringLiteral("bankName"), QStringLiteral("Bank name"), 100},
                                  {QStringLiteral("accountName"), QStringLiteral("Account holder"), 120},
                                  {QStringLiteral("accountNumber"), QStringLiteral("Account number"), 64},
                                  {QStringLiteral("currency"), QStringLiteral("Account currency"), 3}};
    return all;
}

// The input fields are built once and kept for the life of the page, so typed text survives a
// rebuild. Only the status column at the top and the picture column are emptied and filled again.
BankDetailsPage::BankDetailsPage(DezApi *api, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("bank-details-page"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The app bar of every pushed page; its back chevron only where the page has a way back.
    std::function<void()> back;
    if (m_onBack)
        back = [this] { m_onBack(); };
    page->addWidget(new PageAppBar(QStringLiteral("Payout bank details"), std::move(back), this));

    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    m_status = new QVBoxLayout;
    m_status->setSpacing(16);
    column->addLayout(m_status);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("bank-form"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    form->addWidget(affiliateText(QStringLiteral("Use the bank details and QR where you want to receive affiliate payouts.")));
    for (const Field &f : fields()) {
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        auto *label = new DezText(f.label, TextRole::labelLarge);
        block->addWidget(label);
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("bank-") + f.key);
        edit->setAccessibleName(f.label);
        edit->setMaxLength(f.most);
        // This is a hint for input methods such as on-screen keyboards; it does not change what is
        // typed.
        if (f.key == u"currency")
            edit->setInputMethodHints(Qt::ImhPreferUppercase);
        block->addWidget(edit);
        auto *error = new DezText(QString(), TextRole::bodySmall);
        error->setObjectName(QStringLiteral("bank-error-") + f.key);
        error->setColour(QColor::fromRgba(0xFFC3465B), true);
        // Hidden stands for no error: runSave shows the label for a blank field, and fieldError
        // reports its text only while it is not hidden.
        error->hide();
        block->addWidget(error);
        form->addLayout(block);
        m_fields.insert(f.key, edit);
        m_fieldErrors.insert(f.key, error);
    }
    m_picture = new QVBoxLayout;
    form->addLayout(m_picture);
    m_choose = affiliateButton(QStringLiteral("Choose bank QR"), QStringLiteral("bank-choose-qr"), KitButtonLook::outlined);
    // The page is also the context object of the connection, so the connection ends with it and
    // the bare this in the lambda cannot outlive the page.
    connect(m_choose, &QPushButton::clicked, this, [this] { startDetached(chooseQr()); });
    m_save = affiliateButton(QStringLiteral("Save payout details"), QStringLiteral("bank-save"), KitButtonLook::filled);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_save);
    buttons->addStretch();
    form->addLayout(buttons);
    column->addWidget(m_form);
    column->addStretch();
    page->addWidget(pageScroll(holder, 580), 1);
    rebuild();
}

BankDetailsPage::~BankDetailsPage() = default;

void BankDetailsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A second read on a later show event would overwrite what the member has typed by then.
    if (m_started)
        return;
    m_started = true;
    // A load shows its own failure on the page.
    startDetached(load());
}

// Gives null for a key that is not in fields().
QLineEdit *BankDetailsPage::field(const QString &key) const
{
    return m_fields.value(key);
}

QString BankDetailsPage::fieldError(const QString &key) const
{
    DezText *error = m_fieldErrors.value(key);
    // isHidden is asked because isVisible is also false while the page or the form around the
    // label is not on screen.
    return error && !error->isHidden() ? error->text() : QString();
}

// Decodes what follows the first comma of a base64 data URL: "data:image/png;base64,AAEC" gives
// the three bytes 0, 1 and 2. Text without the data: start, without a comma or without the base64
// mark gives an empty array.
QByteArray BankDetailsPage::pictureBytes(const QString &dataUrl)
{
    if (!dataUrl.startsWith(u"data:"))
        return {};
    const qsizetype comma = dataUrl.indexOf(u',');
    if (comma < 0 || !dataUrl.left(comma).endsWith(u";base64"))
        return {};
    // By default Qt skips characters that are not base64 and returns whatever is left. With this
    // option a damaged text counts as no picture.
    const auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

void BankDetailsPage::rebuild()
{
    // takeAt hands over the layout item but not its widget, so each is freed separately. The
    // widget waits for the event loop, because the reload button removed here may be the one whose
    // click led to this call.
    while (QLayoutItem *item = m_status->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_busy) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("bank-progress"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        m_status->addWidget(progress);
    }
    if (m_error) {
        auto *error = affiliateText(*m_error, QStringLiteral("bank-error"));
        error->setColour(QColor::fromRgba(0xFFC3465B), true);
        m_status->addWidget(error);
    }
    if (m_notice)
        m_status->addWidget(affiliateText(*m_notice, QStringLiteral("bank-notice")));
    if (m_error) {
        auto *reload = affiliateButton(QStringLiteral("Reload saved details"), QStringLiteral("bank-reload"), KitButtonLook::text);
        reload->setEnabled(!m_busy && !m_picking);
        connect(reload, &QPushButton::clicked, this, [this] { startDetached(load()); });
        m_status->addWidget(reload, 0, Qt::AlignLeft);
    }
    // The form stays out of sight until a read has succeeded, so the save button cannot be reached
    // before the saved id is known. m_loaded is not reset afterwards, and a failed reload leaves
    // the form and its text in place.
    m_form->setVisible(m_loaded);
    for (QLineEdit *edit : std::as_const(m_fields))
        edit->setEnabled(!m_busy);
    while (QLayoutItem *item = m_picture->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // No picture and a text that cannot be decoded both give empty bytes, and the button below
    // then offers to choose one.
    const QByteArray bytes = m_qr ? pictureBytes(*m_qr) : QByteArray();
    if (!bytes.isEmpty()) {
        const QImage picture = QImage::fromData(bytes);
        // The bytes can be proper base64 and still be no image that Qt can read. The member is
        // told so, and the button says Replace.
        if (picture.isNull()) {
            m_picture->addWidget(affiliateText(QStringLiteral("Choose a readable bank QR image."), QStringLiteral("bank-qr-unreadable")));
        } else {
            auto *view = new QLabel;
            view->setObjectName(QStringLiteral("bank-qr"));
            // The width follows the height, so a picture of 600 by 300 is shown at 296 by 148.
            // m_qr keeps the full picture for saving.
            view->setPixmap(QPixmap::fromImage(picture.scaledToHeight(148, Qt::SmoothTransformation)));
            m_picture->addWidget(view, 0, Qt::AlignLeft);
        }
    }
    m_choose->setText(bytes.isEmpty() ? QStringLiteral("Choose bank QR") : QStringLiteral("Replace bank QR"));
    // Picking and saving lock each other out, so the picture cannot change while it is being sent
    // and no save starts while a pick is open.
    m_choose->setEnabled(!m_busy && !m_picking);
    m_save->setEnabled(!m_busy && !m_picking);
}

QCoro::Task<> BankDetailsPage::load()
{
    return runLoad(QPointer(this));
}

// A good answer replaces the input fields, the picture and the saved id together, so they belong
// to the same profile. A failed read touches none of them and only sets the error.
QCoro::Task<> BankDetailsPage::runLoad(QPointer<BankDetailsPage> self)
{
    self->m_busy = true;
    self->m_error.reset();
    self->rebuild();
    QPointer<DezApi> api = self->m_api;
    std::optional<QJsonObject> answer;
    QString failure;
    try {
        if (!api)
            throw Failure(QStringLiteral("Please sign in to Kelvaro Dez."));
        answer = co_await api->get(kPath);
    } catch (const std::exception &error) {
        failure = affiliateFailure(error);
    }
    if (!self)
        co_return;
    if (answer) {
        const QJsonObject profile = object(answer->value(u"profile"));
        const QJsonValue id = profile.value(u"id");
        const QJsonValue qr = profile.value(u"qrDataUrl");
        // Both values may be missing or null, as when nothing has been saved. Another type rejects
        // the whole answer, and this is tested before the first field is written so that the form
        // is never half filled.
        if ((!id.isUndefined() && !id.isNull() && !id.isString()) || (!qr.isUndefined() && !qr.isNull() && !qr.isString())) {
            failure = QStringLiteral("The saved payout details could not be read. Please retry.");
            // Dropping the answer sends an unreadable profile down the same way as a failed
            // request.
            answer.reset();
        } else {
            for (const Field &f : fields()) {
                const QString text = textValue(profile.value(f.key), QString());
                // Only an empty currency gets a default; the other fields stay blank for the
                // member to fill in.
                self->m_fields.value(f.key)->setText(text.isEmpty() && f.key == u"currency" ? QStringLiteral("USD") : text);
            }
            self->m_savedId = id.isString() ? std::optional(id.toString()) : std::nullopt;
            self->m_qr = qr.isString() ? std::optional(qr.toString()) : std::nullopt;
            self->m_loaded = true;
        }
    }
    if (!answer)
        self->m_error = failure;
    self->m_busy = false;
    self->rebuild();
}

QCoro::Task<> BankDetailsPage::chooseQr()
{
    return runChoose(QPointer(this));
}

QCoro::Task<> BankDetailsPage::runChoose(QPointer<BankDetailsPage> self)
{
    // While this is set, rebuild disables the choose, save and reload buttons. Each way out below
    // that still has a page therefore clears it and redraws.
    self->m_picking = true;
    self->m_error.reset();
    self->m_notice.reset();
    self->rebuild();
    try {
        // The local copy keeps the chooser and its captures alive while its coroutine waits, even
        // if setBankQrChooser replaces the slot in the meantime.
        const BankQrChooser chooser = chooserSlot() ? chooserSlot() : BankQrChooser(dialogChooser);
        const QString path = co_await chooser(self);
        // A cancelled pick is no error: the earlier picture stays, and only the buttons are
        // enabled again.
        if (path.isEmpty() || !self) {
            if (self) {
                self->m_picking = false;
                self->rebuild();
            }
            co_return;
        }
        // The size on disk is tested first, so an oversized file is refused without being read.
        if (QFileInfo(path).size() > kMostPictureBytes)
            throw FormatError(kPictureRefused);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FormatError(QStringLiteral("This picture could not be read."));
        // One byte past the limit tells a file that grew after its size was read.
        const QByteArray bytes = file.read(kMostPictureBytes + 1);
        // The kind is told by the first two bytes and a least length, not by the file's ending.
        // The cast to uchar is needed where char is signed: there 0x89 would read as -119 and
        // never match.
        const bool png = bytes.size() >= 9 && uchar(bytes.at(0)) == 0x89 && uchar(bytes.at(1)) == 0x50;
        const bool jpeg = bytes.size() >= 4 && uchar(bytes.at(0)) == 0xFF && uchar(bytes.at(1)) == 0xD8;
        if ((!png && !jpeg) || bytes.size() > kMostPictureBytes)
            throw FormatError(kPictureRefused);
        // Assigned after all checks, so a refused file leaves the earlier picture in place. The
        // text has the form that pictureBytes takes apart again, and it stays on this page until
        // the member saves.
        self->m_qr = QStringLiteral("data:image/") + (png ? QStringLiteral("png") : QStringLiteral("jpeg"))
                     + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
    } catch (const std::exception &error) {
        if (self)
            self->m_error = affiliateFailure(error);
    }
    if (!self)
        co_return;
    self->m_picking = false;
    self->rebuild();
}

QCoro::Task<> BankDetailsPage::save()
{
    return runSave(QPointer(this));
}

// Checks the blanks first and the picture second, and starts a request only when both are there.
// There is no wait before the request, so self needs no test up to that point.
QCoro::Task<> BankDetailsPage::runSave(QPointer<BankDetailsPage> self)
{
    bool valid = true;
    for (const Field &f : fields()) {
        DezText *error = self->m_fieldErrors.value(f.key);
        const bool blank = self->m_fields.value(f.key)->text().trimmed().isEmpty();
        // The loop goes through all fields without stopping at the first blank one, so the member
        // sees every gap at once. "Account holder" gives "Enter account holder.", and the text
        // stays hidden for a filled field.
        error->setText(QStringLiteral("Enter ") + f.label.toLower() + u'.');
        error->setVisible(blank);
        valid = valid && !blank;
    }
    // No rebuild is needed here, since the loop has already changed the error labels directly.
    if (!valid)
        co_return;
    if (!self->m_qr) {
        self->m_error = QStringLiteral("Choose your bank QR image.");
        self->rebuild();
        co_return;
    }
    self->m_busy = true;
    self->m_error.reset();
    self->m_notice.reset();
    self->rebuild();
    // Written in the form's order.
    OrderedJson body;
    // A QJsonObject would sort its keys by name and put accountName before bankName. The values
    // are sent without blanks at their ends, while the input fields keep the text as typed.
    for (const Field &f : fields())
        body.insert(f.key, self->m_fields.value(f.key)->text().trimmed());
    body.insert(QStringLiteral("qrDataUrl"), *self->m_qr);
    // The id comes from the last read or save. Without one the key is still sent, with an explicit
    // null.
    body.insert(QStringLiteral("previousId"), self->m_savedId ? QJsonValue(*self->m_savedId) : QJsonValue(QJsonValue::Null));
    DezRequestOptions sent;
    sent.body = std::move(body);
    QPointer<DezApi> api = self->m_api;
    QString failure;
    std::optional<QJsonObject> answer;
    try {
        if (!api)
            throw Failure(QStringLiteral("Please sign in to Kelvaro Dez."));
        auto saving = api->request(QStringLiteral("POST"), kPath, std::move(sent));
        answer = co_await std::move(saving);
    } catch (const std::exception &error) {
        failure = affiliateFailure(error);
    }
    if (!self)
        co_return;
    const QJsonValue id = answer ? object(answer->value(u"profile")).value(u"id") : QJsonValue();
    // An answer without an id, or with null, is accepted. An id of another type counts as not
    // confirmed, and the saved id then stays as it was.
    if (answer && !id.isUndefined() && !id.isNull() && !id.isString()) {
        failure = QStringLiteral("The payout details could not be confirmed. Please retry.");
        answer.reset();
    }
    if (answer) {
        // The id from this answer takes over, so a second save without a reload sends the latest
        // one.
        self->m_savedId = id.isString() ? std::optional(id.toString()) : std::nullopt;
        self->m_notice = QStringLiteral("Bank details and QR saved.");
    } else {
        // The input fields and the picture are left as they are, so the member can press save
        // again without typing anything twice.
        self->m_error = failure;
    }
    self->m_busy = false;
    self->rebuild();
}

} // namespace dez

#include "moc_affiliates_page.cpp"
