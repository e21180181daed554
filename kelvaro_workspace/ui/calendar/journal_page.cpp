/*
 * Shows the store's journal resource as a column of tappable entry cards, or as one invitation
 * card when no entry is left to list. Showing the page and each change of the store run refresh(),
 * which asks for data the store does not hold yet and then brings the view and the stamp up to
 * date. The view turns the journal data into widgets through content(). Card taps and both buttons
 * lead to editJournal(), which reads a listed entry again before the editor opens. Work that
 * outlasts a call holds the store through a QPointer, since the store may go first.
 */
#include "kelvaro_workspace/ui/calendar/journal_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/calendar/journal_editor.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

// The pull-down refresh: every view of the store read again, the journal among them.
QCoro::Task<> refreshStore(QPointer<DezStore> store)
{
    // The guard is read once, before the await; nothing of the store is used here after it.
    if (!store)
        co_return;
    co_await store->refresh();
}

constexpr char32_t kJournalGlyph = 0xE865; // Material "book"
constexpr char32_t kChevronGlyph = 0xE5CC; // Material "chevron_right"
const QString kJournalPath = QStringLiteral("/api/journal");

// A card that reacts to a press anywhere on it.
class TappableCard : public QWidget {
public:
    // The child ends up inside a GlassCard in this widget's layout, so the whole card is freed
    // with this widget. The object name is what cardTitles() searches for.
    TappableCard(QWidget *child, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("journal-entry"));
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *card = new GlassCard(child);
        card->setRadius(24);
        layout->addWidget(card);
    }

protected:
    // Acts on release, and only while the pointer is still inside, so a press dragged off the card
    // does nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Returns a row without a parent; the layout it is added to takes it over. The title has the only
// stretch, which pushes the chevron to the right edge and makes a long title elide.
QWidget *iconRow(const QString &title, bool chevron)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new DezIcon(kJournalGlyph, 22, IconFont::material);
    icon->setColour(argb(tone::accentBlue), true);
    layout->addWidget(icon);
    auto *text = new DezText(title, TextRole::titleMedium);
    text->setObjectName(QStringLiteral("journal-entry-title"));
    text->setFit(DezText::Fit::elide);
    layout->addWidget(text, 1);
    if (chevron)
        layout->addWidget(new DezIcon(kChevronGlyph, 20, IconFont::material));
    return row;
}

} // namespace

JournalPage::JournalPage(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_journal(std::make_unique<StoreResource>(store, QStringLiteral("journal")))
{
    setObjectName(QStringLiteral("journal-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(18, 18, 18, 28);
    column->setSpacing(12);
    m_new = new QPushButton(glyphIcon(0xE145, 20, argb(tone::accentBlue), IconFont::material), QString()); // Material "add"
    m_new->setObjectName(QStringLiteral("journal-new"));
    m_new->setToolTip(QStringLiteral("New reflection"));
    m_new->setAccessibleName(QStringLiteral("New reflection"));
    // A click handler cannot await, so the task runs detached and editJournal() itself checks that
    // the page still exists.
    connect(m_new, &QPushButton::clicked, this, [this] { startDetached(editJournal()); });
    column->addWidget(new PageHeading(QStringLiteral("Trading journal"), QStringLiteral("Capture the decisions behind your results."), m_new));
    m_notice = new DezText(QString(), TextRole::bodyMedium);
    m_notice->setObjectName(QStringLiteral("journal-notice"));
    m_notice->hide();
    column->addWidget(m_notice);
    // Calling start() on a running timer begins the 4 seconds anew: a second failure 3 seconds
    // after the first keeps the notice up until second 7.
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(4000);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
    QPointer<DezStore> guarded(store);
    // The first callback starts a journal read, the second builds the widgets. The second captures
    // the page itself, so the view must not outlive it.
    m_view = new ResourceView(m_journal.get(), [guarded] {
        if (guarded) // its failure lands in the resource
            startDetached(guarded->load(QStringLiteral("journal"), kJournalPath, DezLoadOptions{false, true}));
    }, [this](const QJsonObject &data) { return content(data); });
    column->addWidget(m_view);
    m_stamp = new DataStamp(m_journal->viewState(), false);
    column->addWidget(m_stamp);
    column->addStretch(1);
    QScrollArea *scroll = transparentScrollArea(holder, this);
    outer->addWidget(scroll);
    new PullRefresh(scroll, [guarded] { return refreshStore(guarded); });
    connect(store, &DezStore::changed, this, &JournalPage::refresh);
    // The page is not visible yet, so this call fills the view without asking for data;
    // showEvent() starts the first reads.
    refresh();
}

// Left to itself, m_journal would be destroyed with the members, and the view only afterwards,
// when QWidget deletes its children. Deleting a child by hand also takes it off its parent's list,
// so it is not deleted twice.
JournalPage::~JournalPage()
{
    delete m_view; // it lets go of the resource it shows before the resource goes
}

void JournalPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Inside the workspace the heading is dropped, and its button with it.
    if (auto *heading = findChild<PageHeading *>())
        m_new->setVisible(heading->titleShown());
    // isVisible() is true by now, so this call can start the reads that the constructor's call
    // passed over.
    refresh();
}

// Asks only for a resource that has no data, no error and no read under way. The error test
// matters: refresh() runs on each store change, so without it a failed read would be started again
// and again.
void JournalPage::ensure(const QString &key, const QString &path)
{
    const std::shared_ptr<Resource> resource = m_store->resource(key);
    if (resource->data() || resource->error() || resource->loading())
        return;
    QPointer<DezStore> guarded(m_store);
    // The read starts on the next turn of the event loop, so a change it signals cannot re-enter
    // the refresh() that asked for it. With the page as context, the timer is dropped if the page
    // goes first.
    QTimer::singleShot(0, this, [guarded, key, path] {
        if (guarded) // its failure lands in the resource
            startDetached(guarded->load(key, path));
    });
}

void JournalPage::refresh()
{
    if (!m_store)
        return;
    // A hidden page starts no reads, yet its view and stamp still follow the store.
    if (isVisible()) {
        ensure(QStringLiteral("journal"), kJournalPath);
        ensure(QStringLiteral("billing"), QStringLiteral("/api/billing"));
    }
    m_view->refresh();
    m_stamp->setState(m_journal->viewState());
}

// Builds a fresh widget tree from the data and hands it to the caller without a parent.
QWidget *JournalPage::content(const QJsonObject &data)
{
    QList<QWidget *> cards;
    for (const QJsonObject &entry : objects(data.value(u"entries"))) {
        // Only a JSON true hides an entry; a missing value, a 1 or the text "true" leaves it
        // listed.
        if (entry.value(u"archived") == QJsonValue(true))
            continue;
        auto *body = new QWidget;
        auto *c = new QVBoxLayout(body);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        c->addWidget(iconRow(textValue(entry.value(u"symbol"), QStringLiteral("Reflection")), true));
        c->addSpacing(12);
        auto *note = new DezText(textValue(entry.value(u"note")), TextRole::bodyMedium);
        note->setMaxLines(4);
        note->setEllipsis(true);
        c->addWidget(note);
        c->addSpacing(16);
        if (entry.value(u"tags").isArray()) {
            QList<QWidget *> pills;
            for (const QJsonValue &tag : entry.value(u"tags").toArray())
                pills.append(new Pill(textValue(tag), argb(tone::accentBlue)));
            c->addWidget(kitWrapRow(pills, 6, 6));
        }
        // The card can be tapped long after this loop has ended, so its closure holds a copy of
        // the entry.
        const QJsonObject listed = entry;
        cards.append(new TappableCard(body, [this, listed] { startDetached(editJournal(listed)); }));
        cards.append(new DezGap(16));
    }
    // Cards and gaps are added in pairs, so an empty list means that no entry was listed. A
    // journal with nothing but archived entries gets the invitation too.
    if (!cards.isEmpty())
        return new DesktopSections(cards);
    auto *body = new QWidget;
    auto *c = new QVBoxLayout(body);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    c->addWidget(iconRow(QString(), false));
    c->addWidget(new DezText(QStringLiteral("Make your next trade a lesson"), TextRole::titleLarge));
    c->addWidget(new DezText(QStringLiteral("Record your setup, execution, and what you would repeat."), TextRole::bodyMedium));
    auto *write = new QPushButton(QStringLiteral("Write a reflection"));
    write->setObjectName(QStringLiteral("journal-write"));
    setKitButtonLook(write, KitButtonLook::filled);
    connect(write, &QPushButton::clicked, this, [this] { startDetached(editJournal()); });
    c->addWidget(write, 0, Qt::AlignLeft);
    return new GlassCard(body);
}

// Reads the titles back from the built widgets by object name. The invitation's icon row uses the
// same title name, but it sits in no "journal-entry" widget and is not counted.
QStringList JournalPage::cardTitles() const
{
    QStringList titles;
    for (const QWidget *card : findChildren<QWidget *>(QStringLiteral("journal-entry"))) {
        if (const auto *title = card->findChild<DezText *>(QStringLiteral("journal-entry-title")))
            titles << title->text();
    }
    return titles;
}

QString JournalPage::notice() const
{
    // isHidden() looks at the notice's own flag, so the text is still reported while the page
    // itself is off screen.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QCoro::Task<> JournalPage::editJournal(std::optional<QJsonObject> entry)
{
    QPointer<JournalPage> self(this);
    QPointer<DezStore> store(m_store);
    if (!store)
        co_return;
    // The failure is kept until the guards below have run, because showing it touches widgets that
    // may be gone after the await.
    std::exception_ptr failure;
    try {
        // In preview, the entry goes to the editor as it was passed in, without a request.
        if (entry && !store->preview()) {
            auto reading = store->api()->get(kJournalPath, DezQuery{{QStringLiteral("id"), textValue(entry->value(u"id"), QString())}});
            const QJsonObject answer = co_await std::move(reading);
            entry = object(answer.value(u"entry"));
        }
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self || !store)
        co_return;
    if (failure) {
        m_notice->setText(failureSentence(failure));
        m_notice->show();
        m_noticeTimer->start();
        co_return;
    }
    auto opening = openJournalEditor(this, store, entry);
    // This task ends no sooner than the editor's task, so a caller can wait for the whole edit.
    co_await std::move(opening);
}

} // namespace dez

#include "moc_journal_page.cpp"
