/*
 * Draws one card of broker adjustments from a history JSON object and turns its pages. rebuild()
 * is the single place that creates widgets: it drops the old content, works out from the JSON
 * whether anything is to be shown, then fills the rows and the pager. m_page holds the page asked
 * for, while shownPage() gives the one the list can really show; rows and buttons go by the
 * latter. The constructor, setPage() and both pager buttons end in rebuild(), and the buttons also
 * emit pageChosen.
 */
#include "kelvaro_workspace/ui/terminal/history_adjustments.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {
// The answer's last entry comes first here. The list is read again from m_history at each call, so
// pages() and rebuild() count the same entries.
QList<QJsonObject> items(const QJsonObject &history)
{
    QList<QJsonObject> list = objects(history.value(u"adjustments"));
    std::reverse(list.begin(), list.end());
    return list;
}
} // namespace

HistoryAdjustments::HistoryAdjustments(QJsonObject history, QString currency, QString resetKey, QWidget *parent)
    : QWidget(parent)
    , m_history(std::move(history))
    , m_currency(std::move(currency))
    , m_resetKey(std::move(resetKey))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("history-adjustments"));
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// The key of the earlier card is not compared here; that is up to the caller. No pageChosen is
// emitted, and a page past the end is kept in m_page as given.
void HistoryAdjustments::setPage(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    rebuild();
}

int HistoryAdjustments::pages() const
{
    const qsizetype count = items(m_history).size();
    // Rounds up: 50 entries give 99 / 50 = 1 page, 51 give 100 / 50 = 2, and none give 49 / 50 =
    // 0.
    return int((count + kPageSize - 1) / kPageSize);
}

int HistoryAdjustments::shownPage() const
{
    // With no pages the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With m_page 2 and 60 entries the result is page 1.
    return pages() == 0 ? 0 : std::clamp(m_page, 0, pages() - 1);
}

QString HistoryAdjustments::pagerText() const
{
    return m_pager;
}

void HistoryAdjustments::rebuild()
{
    if (m_content) {
        // A pager button may be what asked for the rebuild: it goes once its click is over.
        m_content->hide();
        m_content->deleteLater();
    }
    // The old buttons go with the old content, so the pointers handed out by the getters are
    // cleared before any early return.
    m_content = nullptr;
    m_previous = nullptr;
    m_next = nullptr;
    m_rows.clear();
    m_pager.clear();
    const QList<QJsonObject> list = items(m_history);
    // Nothing but a literal true counts as complete; a missing key or another type makes the list
    // incomplete.
    const bool complete = m_history.value(u"adjustmentsComplete") == QJsonValue(true);
    // An empty list still gets a card when it is incomplete, so that the notice below can be read.
    m_shown = m_history.contains(QStringLiteral("adjustments")) && !(list.isEmpty() && complete);
    m_incomplete = m_shown && !complete;
    if (!m_shown)
        return;
    m_content = new QWidget;
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 16, 0, 0);
    auto *body = new QWidget;
    auto *c = new QVBoxLayout(body);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    c->addWidget(new DezText(QStringLiteral("Broker adjustments"), TextRole::titleMedium));
    c->addWidget(new DezText(QStringLiteral("Credits, corrections and broker charges are separate from trading P&L and deposits."),
                             TextRole::bodySmall));
    if (m_incomplete)
        c->addWidget(new DezText(QStringLiteral("The broker adjustment list is incomplete. Choose a shorter period or refresh after synchronization."),
                                 TextRole::bodySmall));
    const int page = shownPage();
    // Page 1 starts at index 50 and runs to index 99 or the end of the list, whichever comes
    // first.
    const qsizetype first = qsizetype(page) * kPageSize;
    for (qsizetype i = first; i < list.size() && i < first + kPageSize; ++i) {
        const QJsonObject &item = list.at(i);
        const QString kind = textValue(item.value(u"kind"));
        const QString where = textValue(item.value(u"day")) + QStringLiteral(" · #") + textValue(item.value(u"ticket"));
        const QString amount = money(number(item.value(u"amount")), m_currency);
        m_rows.append(kind + u'|' + where + u'|' + amount);
        auto *row = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addWidget(new DezText(kind, TextRole::titleSmall));
        left->addWidget(new DezText(where, TextRole::bodySmall));
        row->addLayout(left, 1);
        row->addWidget(new DezText(amount, TextRole::titleSmall));
        c->addLayout(row);
    }
    if (pages() > 1) {
        const qsizetype last = std::min<qsizetype>(first + kPageSize, list.size());
        m_pager = QString::number(first + 1) + QStringLiteral("–") + QString::number(last) + QStringLiteral(" of ")
            + QString::number(list.size());
        auto *pager = new QHBoxLayout;
        m_previous = new QPushButton(QStringLiteral("Previous"));
        setKitButtonLook(m_previous, KitButtonLook::text);
        m_previous->setEnabled(page > 0);
        // The captured page is the shown one, not m_page: if page 2 was asked for and page 1 is
        // shown, Previous leads to page 0. The signal goes out after the rebuild, so a receiver
        // already finds the new rows.
        connect(m_previous, &QPushButton::clicked, this, [this, page] {
            m_page = page - 1;
            rebuild();
            Q_EMIT pageChosen(m_page);
        });
        m_next = new QPushButton(QStringLiteral("Next"));
        setKitButtonLook(m_next, KitButtonLook::text);
        m_next->setEnabled(page + 1 < pages());
        connect(m_next, &QPushButton::clicked, this, [this, page] {
            m_page = page + 1;
            rebuild();
            Q_EMIT pageChosen(m_page);
        });
        pager->addWidget(m_previous);
        pager->addStretch(1);
        pager->addWidget(new DezText(m_pager, TextRole::bodySmall));
        pager->addStretch(1);
        pager->addWidget(m_next);
        c->addLayout(pager);
    }
    outer->addWidget(new GlassCard(body));
    m_column->addWidget(m_content);
    kitShowPlaced(m_content);
}

} // namespace dez

#include "moc_history_adjustments.cpp"
