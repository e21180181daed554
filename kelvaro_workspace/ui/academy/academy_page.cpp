/*
 * Shows the shelf of the Academy and opens its books and videos. The page owns one AcademyLibrary
 * for the signed-in member and rebuilds its whole content whenever that library reports a change,
 * the member changes or the number of columns no longer fits. rebuild picks a single message, a
 * spinner or a shelf from the library's state, and the shelf is a grid on the desktop and a single
 * column elsewhere. Loading starts with the first show, not with construction, and later through a
 * member change, a pull or the retry button.
 */
#include "kelvaro_workspace/ui/academy/academy_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/academy/academy_cover.h"
#include "kelvaro_workspace/ui/academy/academy_reader.h"
#include "kelvaro_workspace/ui/academy/academy_video.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

const QString kMiddleDot = QStringLiteral(" \u00B7 ");

// Adds a plain s for the plural, so it suits only words that form it that way. Both results are
// wrapped in QString to give the conditional one type even where Qt's string builder is switched
// on.
QString counted(qint64 n, const QString &word)
{
    return n == 1 ? QString(QStringLiteral("1 ") + word) : QString(QString::number(n) + u' ' + word + u's');
}

QString pageCount(qint64 pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QString(QString::number(pages) + QStringLiteral(" pages"));
}

// True strictly between start and end: with 10 pages, places 1 to 9. A true result also means that
// pages is above zero, which words relies on when it divides.
bool inProgress(const AcademyBook &item, qint64 place)
{
    return place > 0 && place < item.pages;
}

// Children of a card let its clicks through to it.
void passClicks(QWidget *root)
{
    // The search goes through all levels but finds only the widgets that exist now, so a card has
    // to be filled before this is called.
    for (QWidget *child : root->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The progress bar of an item: filled to its place over its length.
class AcademyPlaceBar : public QWidget {
public:
    AcademyPlaceBar(double share, QWidget *parent)
        : QWidget(parent)
        , m_share(std::clamp(share, 0.0, 1.0))
    {
        setObjectName(QStringLiteral("academy-place"));
        // Makes the share readable from outside through the property system. It is a copy of the
        // clamped value and is not used for painting.
        setProperty("share", m_share);
        setFixedHeight(4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const DezTheme &theme = dezThemeOf(this);
        p.setBrush(withOpacity(theme.textColour(), 0.12));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        p.setBrush(theme.primary());
        p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 2, 2);
    }

private:
    double m_share;
};

// A whole card that opens its item.
class AcademyCard : public QAbstractButton {
public:
    explicit AcademyCard(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout() ? layout()->totalHeightForWidth(w) : -1; }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is painted at rest. The tint appears under the mouse or with keyboard focus, and
        // the enter and leave events ask for the repaint that shows or clears it.
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(dezThemeOf(this).textColour(), 0.05));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

DezText *smallText(const QString &text, QWidget *parent, bool muted = true)
{
    auto *line = new DezText(text, TextRole::bodySmall, parent);
    line->setMuted(muted);
    return line;
}

DezText *overline(const QString &text, QWidget *parent)
{
    auto *label = new DezText(text.toUpper(), TextRole::labelSmall, parent);
    label->setWeight(700);
    label->setLetterSpacing(1.0);
    label->setMuted(true);
    return label;
}

// The label stands out in the primary colour only while the item is under way; unopened and
// finished items are muted.
DezText *placeText(const AcademyBook &item, qint64 place, QWidget *parent)
{
    auto *label = new DezText(academyPlaceLabel(item, place), TextRole::labelLarge, parent);
    label->setObjectName(QStringLiteral("academy-place-label"));
    if (inProgress(item, place))
        label->setColour(dezThemeOf(parent).primary());
    else
        label->setMuted(true);
    return label;
}

// The text block of a card: title with its draft tag, description, place and bar.
QWidget *words(const AcademyBook &item, qint64 place, int descriptionLines, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = new DezText(item.title, TextRole::titleSmall, block);
    title->setObjectName(QStringLiteral("academy-title"));
    title->setMaxLines(2);
    // The title takes all the spare width, which keeps the draft tag at the right edge.
    titleRow->addWidget(title, 1);
    if (item.draft) {
        auto *draft = new DezText(QStringLiteral("Draft"), TextRole::labelSmall, block);
        draft->setObjectName(QStringLiteral("academy-draft"));
        draft->setColour(argb(tone::orange), true);
        draft->setFit(DezText::Fit::elide);
        titleRow->addWidget(draft, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    if (!item.description.isEmpty()) {
        auto *description = smallText(item.description, block);
        description->setMaxLines(descriptionLines);
        column->addWidget(description);
    }
    column->addWidget(placeText(item, place, block));
    if (inProgress(item, place))
        column->addWidget(new AcademyPlaceBar(double(place) / double(item.pages), block));
    return block;
}

// A later load failed while items are shown.
DezText *errorLine(const QString &sentence, QWidget *parent)
{
    auto *error = smallText(sentence, parent, false);
    error->setObjectName(QStringLiteral("academy-unread"));
    error->setColour(argb(tone::lossRed), true);
    return error;
}

QColor sentenceColour(const QWidget *context)
{
    return dezThemeOf(context).mutedColour();
}

} // namespace

// Two books and one video give "2 books and 1 video."; without videos the line also tells how to
// read. An empty list would give "0 books", but rebuild shows a message of its own in that case.
QString academyShelfLine(const QList<AcademyBook> &items)
{
    const qint64 videos = std::count_if(items.begin(), items.end(), [](const AcademyBook &b) { return b.video; });
    const qint64 books = items.size() - videos;
    if (videos == 0)
        return books == 1 ? QStringLiteral("1 book. Open it to read it page by page.")
                          : QString(QString::number(books) + QStringLiteral(" books. Open one to read it page by page."));
    if (books == 0)
        return counted(videos, QStringLiteral("video")) + u'.';
    return counted(books, QStringLiteral("book")) + QStringLiteral(" and ") + counted(videos, QStringLiteral("video"))
           + u'.';
}

// There are three states: not begun (place below 1), under way, and finished (place at or past the
// length). A book of 10 pages reads "10 pages" at 0, "Page 4 of 10" at 4 and "10 pages · Read" at
// 10. For a video, place and pages are positions on its clock.
QString academyPlaceLabel(const AcademyBook &item, qint64 place)
{
    if (item.video) {
        const QString length = academyClock(item.pages);
        if (place < 1)
            return QStringLiteral("Video") + kMiddleDot + length;
        if (place < item.pages)
            return academyClock(place) + QStringLiteral(" of ") + length;
        return QStringLiteral("Video") + kMiddleDot + length + kMiddleDot + QStringLiteral("Watched");
    }
    if (place < 1)
        return pageCount(item.pages);
    if (place < item.pages)
        return QStringLiteral("Page ") + QString::number(place) + QStringLiteral(" of ") + QString::number(item.pages);
    return pageCount(item.pages) + kMiddleDot + QStringLiteral("Read");
}

int academyShelfColumns(int width)
{
    // 60 is both side margins of the wide shelf and 34 its gap, so each column gets at least 300
    // px. Three columns need 900 + 2 * 34 + 60 = 1028, and (1028 - 26) / 334 is just 3. These
    // numbers have to change together with the margins and spacing in wideShelf.
    return std::clamp((width - 60 + 34) / 334, 1, 5);
}

AcademyPage::AcademyPage(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("academy-page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("academy-shelf"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    // The callback holds a guarded pointer, because the reload it starts may still be waiting when
    // the page is gone.
    QPointer<AcademyPage> self(this);
    m_pull = new PullRefresh(m_scroll, [self]() { return reload(self); });
    if (m_store)
        connect(m_store, &DezStore::changed, this, &AcademyPage::storeChanged);
    // The library has to exist before the first rebuild, which otherwise takes the page for one
    // without a member. Nothing is loaded yet.
    ensureLibrary();
    rebuild();
}

AcademyPage::~AcademyPage()
{
    // Sends the places still pending once.
    if (m_library)
        m_library->dispose();
}

bool AcademyPage::offered() const
{
    // The Academy is open to a signed-in member outside the preview. Both loading and the choice
    // of content depend on this.
    return m_store && m_store->signedIn() && !m_store->preview();
}

// Makes the library match the store's current owner and does nothing when it already does. After a
// switch the page has an empty library, so the caller has to start a load.
void AcademyPage::ensureLibrary()
{
    const QString owner = m_store ? m_store->owner() : QString();
    if (m_library && owner == m_libraryOwner)
        return;
    // Another member gets a library of their own.
    if (m_library) {
        m_library->dispose();
        // Deleted later and not at once, as a load started earlier may still be working with it.
        m_library.release()->deleteLater();
    }
    if (!m_store)
        return;
    m_libraryOwner = owner;
    m_library = std::make_unique<AcademyLibrary>(m_store->api());
    connect(m_library.get(), &AcademyLibrary::changed, this, &AcademyPage::rebuild);
}

void AcademyPage::storeChanged()
{
    // The store reports other changes as well; only a new owner matters here. Signing out goes
    // this way too when it changes the owner, and rebuild then asks to sign in.
    const bool ownerChanged = m_store && m_store->owner() != m_libraryOwner;
    if (!ownerChanged)
        return;
    ensureLibrary();
    // Before the first show the load is left to showEvent, so a page nobody has looked at does not
    // fetch anything.
    if (m_shownOnce && offered() && m_library && !m_library->books())
        startDetached(m_library->load());
    rebuild();
}

void AcademyPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Set even when there is nothing to load yet. If a member signs in afterwards, storeChanged
    // sees this flag and starts the load.
    m_shownOnce = true;
    if (offered() && m_library && !m_library->books() && !m_library->loading())
        startDetached(m_library->load()); // its failure lands in the library's error
}

void AcademyPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_columns is above zero only while the wide shelf is shown. Rebuilding just on a change in
    // the number of columns keeps a window drag from recreating all cards at every pixel.
    if (m_columns > 0 && academyShelfColumns(m_scroll->viewport()->width()) != m_columns)
        rebuild();
}

// Takes a guarded pointer as a parameter, since the coroutine can outlive the page. After the wait
// it touches neither page nor library; the new state reaches the page through the library's
// changed signal.
QCoro::Task<> AcademyPage::reload(QPointer<AcademyPage> self)
{
    if (!self || !self->offered() || !self->m_library)
        co_return;
    QPointer<AcademyLibrary> library = self->m_library.get();
    auto loading = library->load();
    co_await std::move(loading);
}

void AcademyPage::open(const AcademyBook &book)
{
    if (!m_library)
        return;
    if (book.video)
        startDetached(openAcademyVideo(this, book, m_library.get()));
    else
        startDetached(openAcademyReader(this, book, m_library.get()));
}

// Builds the content for every state that is only a sentence. The box has no parent; the scroll
// area takes it over in rebuild.
QWidget *AcademyPage::message(const QString &sentence, const QString &below, bool retry)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height, which centres the texts.
    column->addStretch();
    auto *words = new DezText(sentence, TextRole::bodyLarge, box);
    words->setObjectName(QStringLiteral("academy-calm"));
    words->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(words);
    if (!below.isEmpty()) {
        auto *more = smallText(below, box);
        more->setObjectName(QStringLiteral("academy-calm-more"));
        more->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(more);
    }
    if (retry) {
        auto *again = new QPushButton(QStringLiteral("Try again"), box);
        again->setObjectName(QStringLiteral("academy-retry"));
        // Greyed out while a load is running. The button does not follow the library itself but is
        // made anew with each rebuild.
        again->setEnabled(!(m_library && m_library->loading()));
        QPointer<AcademyPage> self(this);
        connect(again, &QPushButton::clicked, this, [self] { startDetached(reload(self)); });
        column->addSpacing(6);
        column->addWidget(again, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return box;
}

void AcademyPage::rebuild()
{
    QWidget *content = nullptr;
    // Cleared first, so that resizeEvent stays quiet unless wideShelf sets it again below.
    m_columns = 0;
    const AcademyLibrary *library = m_library.get();
    if (!offered() || !library) {
        content = message(QStringLiteral("Sign in to open the Academy."), QString(), false);
    } else if (!library->books() && !library->error()) {
        content = new QWidget;
        auto *centre = new QVBoxLayout(content);
        auto *spinner = new AcademySpinner(sentenceColour(this), content);
        spinner->setObjectName(QStringLiteral("academy-spinner"));
        centre->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (!library->books()) {
        content = message(*library->error(), QString(), true);
    } else if (library->notOpen()) {
        content = message(QStringLiteral("The Academy is not open yet."), QString(), true);
    } else if (library->books()->isEmpty()) {
        content = message(QStringLiteral("No books yet."), QStringLiteral("Presentations and videos from Kelvaro appear here."),
                          true);
    } else {
        content = shelf();
    }
    // Read before the content is exchanged, so that a rebuild after a read page or a reload does
    // not jump to the top. Setting it later limits it to the new range.
    const int kept = m_scroll->verticalScrollBar()->value();
    content->setAutoFillBackground(false);
    // The old content is taken out first because setWidget would delete it on the spot. A rebuild
    // can start from a click on one of its own buttons, which must survive until the click is
    // done.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(kept);
    // Sent last, when the new content is already in place.
    Q_EMIT rebuilt();
}

QWidget *AcademyPage::shelf()
{
    // Reached only from the last case of rebuild, so the list exists and holds at least one item.
    const QList<AcademyBook> &books = *m_library->books();
    return nativeDesktop() ? wideShelf(books) : phoneShelf(books);
}

QWidget *AcademyPage::wideShelf(const QList<AcademyBook> &books)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 20, 30, 30);
    column->setSpacing(16);
    if (m_library->error())
        column->addWidget(errorLine(*m_library->error(), content));
    auto *line = smallText(academyShelfLine(books), content);
    line->setObjectName(QStringLiteral("academy-shelf-line"));
    column->addWidget(line);
    // Kept for resizeEvent, which compares it with what the new width allows.
    m_columns = academyShelfColumns(m_scroll->viewport()->width());
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(34);
    grid->setVerticalSpacing(34);
    // Equal stretch gives all columns the same width, whatever their content.
    for (int c = 0; c < m_columns; ++c)
        grid->setColumnStretch(c, 1);
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows. The two places left over get
    // empty widgets.
    const int rows = int((books.size() + m_columns - 1) / m_columns);
    for (int i = 0; i < rows * m_columns; ++i) {
        QWidget *cell = nullptr;
        if (i < books.size()) {
            cell = itemCard(books.at(i), 2, content);
        } else {
            cell = new QWidget(content);
            cell->setObjectName(QStringLiteral("academy-empty-cell"));
        }
        // Counts along the rows: with 3 columns, item 4 lands in row 1, column 1, both counted
        // from zero.
        grid->addWidget(cell, i / m_columns, i % m_columns, Qt::AlignTop);
    }
    column->addLayout(grid);
    column->addStretch();
    return content;
}

// Has to come after the card is filled, since passClicks reaches only children that are already
// there.
void AcademyPage::opens(QAbstractButton *card, const AcademyBook &book)
{
    passClicks(card);
    QPointer<AcademyPage> self(this);
    // The item is captured by value. The list it came from belongs to the library and may be
    // replaced by a later load while the card still stands.
    connect(card, &QAbstractButton::clicked, this, [self, book] {
        if (self)
            self->open(book);
    });
}

QWidget *AcademyPage::itemCard(const AcademyBook &book, int descriptionLines, QWidget *parent)
{
    auto *card = new AcademyCard(parent);
    card->setObjectName(QStringLiteral("academy-book-") + book.id);
    card->setAccessibleName(book.title);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 0, 0, 0);
    // Two lines of description mean the wide shelf and three the phone shelf, so this number also
    // picks the spacing.
    inside->setSpacing(descriptionLines == 2 ? 12 : 10);
    inside->addWidget(new AcademyCover(book, m_library.get(), true, card));
    inside->addWidget(words(book, m_library->placeOf(book), descriptionLines, card));
    opens(card, book);
    return card;
}

QWidget *AcademyPage::phoneShelf(const QList<AcademyBook> &books)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(18);
    if (m_library->error())
        column->addWidget(errorLine(*m_library->error(), content));
    // With a single item a card to continue would only repeat the one right below it.
    const std::optional<AcademyBook> current = books.size() >= 2 ? m_library->current() : std::nullopt;
    if (current) {
        const qint64 place = m_library->placeOf(*current);
        auto *card = new AcademyCard(content);
        card->setObjectName(QStringLiteral("academy-continue"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto *cover = new AcademyCover(*current, m_library.get(), true, card);
        cover->setFixedWidth(132);
        // The height is fixed along with the width, so the row does not have to work it out. For
        // an item twice as wide as high it is 126 / 2 + 6 = 69.
        cover->setFixedHeight(cover->heightForWidth(132));
        row->addWidget(cover, 0, Qt::AlignTop);
        auto *side = new QVBoxLayout;
        side->setSpacing(6);
        side->addWidget(overline(current->video ? QStringLiteral("Continue watching") : QStringLiteral("Continue reading"), card));
        auto *title = new DezText(current->title, TextRole::titleSmall, card);
        title->setMaxLines(2);
        side->addWidget(title);
        side->addWidget(placeText(*current, place, card));
        // At least 1 as the divisor, because here nothing has checked the length first. The bar
        // itself limits the share to the range from 0 to 1.
        side->addWidget(new AcademyPlaceBar(double(place) / double(std::max<qint64>(1, current->pages)), card));
        side->addStretch();
        row->addLayout(side, 1);
        opens(card, *current);
        column->addWidget(card);
        // The heading separates the full list from the card above and is left out without that
        // card. It mentions videos only if there is one.
        const bool videos = std::any_of(books.begin(), books.end(), [](const AcademyBook &b) { return b.video; });
        column->addWidget(overline(videos ? QStringLiteral("All books and videos") : QStringLiteral("All books"), content));
    }
    // The item to continue appears here once more, at its usual place in the list.
    for (const AcademyBook &book : books)
        column->addWidget(itemCard(book, 3, content));
    column->addStretch();
    return content;
}

} // namespace dez

#include "moc_academy_page.cpp"
