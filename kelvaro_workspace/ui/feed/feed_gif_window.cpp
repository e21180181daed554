/*
 * Shows a modal window for finding a GIF or meme picture and hands the choice back through a
 * coroutine. The words come from a shelf chip or the search field and meet in ask(), which starts
 * a fresh load when they differ from the current query; scrolling near the end asks for the next
 * page. load() writes the results and flags, and redraw() brings the widgets in line with them. A
 * click on a tile or on the device button stores the choice before closing, and showFeedGifPicker
 * picks it up when the window finishes.
 */
#include "kelvaro_workspace/ui/feed/kelvaro_feed_reply_media.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/media/feed_upload.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_reply_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "platform/app_folders.h"

#include <chrono>
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace dez {

namespace {

// A chip shows the label and searches for the query. The query is also its identity: redraw()
// checks the chip whose query equals m_shelf, so two entries with the same query would be checked
// together.
struct GifShelfChip {
    const char *label;
    const char *query;
};

constexpr GifShelfChip kGifShelf[] = {
    {"Memes", "meme"},        {"Trending", ""},          {"Funny", "funny"},         {"Reactions", "reaction"},
    {"Trading", "trading meme"}, {"Stonks", "stonks"},   {"To the moon", "to the moon"}, {"Rekt", "rekt"},
    {"Crypto", "crypto meme"}, {"Money", "money"},        {"Win", "winning"},         {"Fail", "fail"},
    {"Bull", "bull market"},  {"Bear", "bear market"},    {"Profit", "profit"},       {"Loss", "loss"},
    {"Diamond hands", "diamond hands"}, {"Patience", "waiting"}, {"Coffee", "coffee"}, {"Cats", "cat meme"},
    {"Dogs", "dog meme"},
};

} // namespace

// The GIF window: a search of the GIF service with a shelf of ready queries, GIFs or memes, a
// grid that loads further pages near its end, and "From this device".
class FeedGifWindow : public QDialog {
public:
    FeedGifWindow(FeedGifLibrary library, QWidget *parent)
        : QDialog(parent)
        , m_library(std::move(library))
    {
        setObjectName(QStringLiteral("feed-gif-window"));
        setWindowTitle(QStringLiteral("GIFs"));
        const QWidget *app = parent ? parent->window() : nullptr;
        const QSize around = app ? app->size() : QSize(1000, 800);
        const bool narrow = around.width() < 600;
        const int sides = narrow ? 10 : 40;
        // A 1200x800 app gives min(520, 1120) = 520 by clamp(720, 320, 640) = 640; a 400x700 one
        // counts as narrow and gives 380 by 640.
        const int width = std::min(520, around.width() - 2 * sides);
        const int height = std::clamp(around.height() - (narrow ? 48 : 80), 320, 640);
        resize(std::max(280, width), height);

        auto *column = new QVBoxLayout(this);
        auto *top = new QHBoxLayout;
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("feed-gif-search"));
        m_search->setPlaceholderText(QStringLiteral("Search KLIPY"));
        m_search->addAction(glyphIcon(0xE8B6, 16, feedColour(this, FeedTone::muted), IconFont::material), QLineEdit::LeadingPosition);
        top->addWidget(m_search, 1);
        m_clear = replyIconButton(kReplyCloseGlyph, QStringLiteral("Clear"), QStringLiteral("feed-gif-clear"), this);
        m_clear->hide();
        top->addWidget(m_clear);
        auto *close = replyIconButton(kReplyCloseGlyph, QStringLiteral("Close"), QStringLiteral("feed-gif-close"), this);
        top->addWidget(close);
        column->addLayout(top);

        auto *kinds = new QWidget;
        kinds->setObjectName(QStringLiteral("feed-gif-kinds"));
        auto *kindLine = new QHBoxLayout(kinds);
        kindLine->setContentsMargins(0, 0, 0, 0);
        m_gifs = new QPushButton(QStringLiteral("GIFs"));
        m_gifs->setObjectName(QStringLiteral("feed-gif-kind-gifs"));
        m_memes = new QPushButton(QStringLiteral("Meme pictures"));
        m_memes->setObjectName(QStringLiteral("feed-gif-kind-memes"));
        for (QPushButton *kind : {m_gifs, m_memes}) {
            kind->setCheckable(true);
            kindLine->addWidget(kind, 1);
        }
        column->addWidget(kinds);

        auto *shelf = new QWidget;
        auto *shelfLine = new QHBoxLayout(shelf);
        shelfLine->setContentsMargins(0, 0, 0, 0);
        shelfLine->setSpacing(6);
        for (const GifShelfChip &chip : kGifShelf) {
            auto *button = new QPushButton(QString::fromUtf8(chip.label));
            button->setObjectName(QStringLiteral("feed-gif-shelf-") + QString::fromUtf8(chip.label));
            button->setCheckable(true);
            const QString query = QString::fromUtf8(chip.query);
            connect(button, &QPushButton::clicked, this, [this, query] {
                // Clearing the field would emit textChanged, which starts the debounce timer and
                // redraws while m_shelf still holds the old query.
                const QSignalBlocker quiet(m_search);
                m_search->clear();
                // Set before ask(), whose load redraws the chips from it at once. The redraw()
                // after ask() covers a click on the chip already in use: ask() returns early then,
                // and the button has just unchecked itself.
                m_shelf = query;
                ask(query);
                redraw();
            });
            m_chips.append({button, query});
            shelfLine->addWidget(button);
        }
        auto *shelfScroll = new QScrollArea;
        shelfScroll->setWidget(shelf);
        shelfScroll->setWidgetResizable(true);
        shelfScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        shelfScroll->setFrameShape(QFrame::NoFrame);
        shelfScroll->setFixedHeight(shelf->sizeHint().height() + 14);
        column->addWidget(shelfScroll);

        m_progress = new QProgressBar;
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(2);
        column->addWidget(m_progress);

        m_gridHost = new QWidget;
        m_grid = new QGridLayout(m_gridHost);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(6);
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("feed-gif-grid"));
        m_scroll->setWidget(m_gridHost);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        column->addWidget(m_scroll, 1);
        // Shares the stretch with the grid. redraw() shows the grid when there are results, and
        // this when there are none and no load runs, so at most one takes the room.
        m_empty = new QWidget;
        auto *emptyColumn = new QVBoxLayout(m_empty);
        m_emptyText = new QLabel;
        m_emptyText->setObjectName(QStringLiteral("feed-gif-empty"));
        m_emptyText->setAlignment(Qt::AlignCenter);
        m_emptyText->setWordWrap(true);
        emptyColumn->addStretch(1);
        emptyColumn->addWidget(m_emptyText);
        m_retry = new QPushButton(QStringLiteral("Try again"));
        m_retry->setObjectName(QStringLiteral("feed-gif-retry"));
        emptyColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
        column->addWidget(m_empty, 1);

        auto *foot = new QHBoxLayout;
        auto *device = new QPushButton(glyphIcon(0xE2C7, 16, feedColour(this, FeedTone::ink), IconFont::material),
                                       QStringLiteral("From this device"));
        device->setObjectName(QStringLiteral("feed-gif-device"));
        foot->addWidget(device);
        foot->addStretch(1);
        auto *powered = new QLabel(QStringLiteral("Powered by KLIPY"));
        QFont small = powered->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        powered->setFont(small);
        foot->addWidget(powered);
        column->addLayout(foot);

        // Restarted by each change of the text, so typing "cat" quickly gives one search, 450 ms
        // after the last letter. A field with nothing but spaces falls back to the shelf's query.
        m_debounce = new QTimer(this);
        m_debounce->setSingleShot(true);
        m_debounce->setInterval(450);
        connect(m_debounce, &QTimer::timeout, this, [this] {
            const QString typed = m_search->text();
            ask(typed.trimmed().isEmpty() ? m_shelf : typed);
        });
        connect(m_search, &QLineEdit::textChanged, this, [this] {
            m_debounce->start();
            redraw();
        });
        connect(m_search, &QLineEdit::returnPressed, this, [this] {
            const QString typed = m_search->text();
            ask(typed.trimmed().isEmpty() ? m_shelf : typed);
        });
        connect(m_clear, &QToolButton::clicked, this, [this] {
            const QSignalBlocker quiet(m_search);
            m_search->clear();
            ask(m_shelf);
            redraw();
        });
        connect(close, &QToolButton::clicked, this, &QDialog::reject);
        connect(device, &QPushButton::clicked, this, [this] {
            // Stored before accept(), because the choice is read when the finished signal arrives.
            m_choice = FeedGifChoice{true, std::nullopt};
            accept();
        });
        connect(m_gifs, &QPushButton::clicked, this, [this] { pickKind(FeedGifKind::gifs); });
        connect(m_memes, &QPushButton::clicked, this, [this] { pickKind(FeedGifKind::memes); });
        // Goes round ask(), which would do nothing for an unchanged query.
        connect(m_retry, &QPushButton::clicked, this, [this] { startLoad(true); });
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            const QScrollBar *bar = m_scroll->verticalScrollBar();
            // With a maximum of 1000 the next page is asked for above 680. Without the m_loading
            // test, further scrolling would start a load that makes the pending answer stale.
            if (m_hasMore && !m_loading && value > bar->maximum() - 320)
                startLoad(false);
        });
        // A pending timer would otherwise start a search for a window that has closed.
        connect(this, &QDialog::finished, this, [this] { m_debounce->stop(); });
        if (!narrow)
            m_search->setFocus();
        m_narrow = narrow;
        // Needs the widgets in place: the task runs at once up to its first wait, and its redraw()
        // touches them. ask() would not do here, as m_query already holds the starting query.
        startLoad(true);
        redraw();
    }

    const std::optional<FeedGifChoice> &choice() const { return m_choice; }
    const QString &query() const { return m_query; }
    int pages() const { return m_pages; }

private:
    // Starts a fresh search unless the trimmed words are the current query: " cats " after "cats"
    // asks nothing. The timer is stopped in both cases, so a change handled here is not taken up
    // again when it fires.
    void ask(const QString &text)
    {
        m_debounce->stop();
        const QString asked = text.trimmed();
        if (asked == m_query)
            return;
        m_query = asked;
        startLoad(true);
    }

    void pickKind(FeedGifKind kind)
    {
        m_debounce->stop();
        if (kind != m_kind) {
            m_kind = kind;
            startLoad(true);
        }
        // Needed even for the kind already chosen: the clicked button has unchecked itself and is
        // set again from m_kind.
        redraw();
    }

    // The detached task holds a QPointer, since the window may be deleted while the task waits for
    // an answer.
    void startLoad(bool fresh) { startDetached(load(QPointer<FeedGifWindow>(this), fresh)); }

    // Loads page 1 when fresh, else the page after the last one received. The window must exist on
    // entry; after the wait it may be gone or a newer load may have started, so both are tested
    // before a member is touched. If the "meme" load has number 1 and a click on "Cats" starts
    // number 2, the first answer finds 2 instead of 1 and leaves the results and m_loading to the
    // second.
    static QCoro::Task<> load(QPointer<FeedGifWindow> self, bool fresh)
    {
        const int generation = ++self->m_generation;
        const QString query = self->m_query;
        const FeedGifKind kind = self->m_kind;
        self->m_loading = true;
        self->m_error.clear();
        if (fresh) {
            self->m_results.clear();
            self->m_pages = 0;
            self->m_hasMore = false;
        }
        // Has to run before new results arrive: tiles are dropped when there are fewer results
        // than tiles, so a new list as long as the old one would otherwise keep the old pictures.
        self->redraw();
        try {
            auto searching = searchFeedGifs(self->m_library, query, kind, self->m_pages + 1);
            const FeedGifPage page = co_await std::move(searching);
            if (!self || self->m_generation != generation)
                co_return;
            // Counted after the answer, so a failed further page leaves m_pages and m_hasMore as
            // they were, and the next scroll near the end asks for the same page.
            ++self->m_pages;
            self->m_results.append(page.picks);
            // A page with no picks ends the list even if more are reported; otherwise scrolling
            // could go on asking without gaining a tile.
            self->m_hasMore = page.hasNext && !page.picks.isEmpty();
        } catch (const FormatError &error) {
            if (self && self->m_generation == generation)
                self->m_error = error.sentence();
        } catch (...) {
            // Not the search's own failure: it is passed on, but the window stops waiting first.
            if (self && self->m_generation == generation) {
                self->m_loading = false;
                self->redraw();
            }
            throw;
        }
        if (self && self->m_generation == generation) {
            self->m_loading = false;
            self->redraw();
        }
    }

    // Derives what is shown from the members and starts no load. setChecked() does not emit
    // clicked, so setting the chips and kinds here does not run their handlers.
    void redraw()
    {
        const QString typed = m_search->text();
        m_clear->setVisible(!typed.isEmpty());
        for (const auto &[button, query] : std::as_const(m_chips))
            button->setChecked(typed.isEmpty() && query == m_shelf);
        m_gifs->setChecked(m_kind == FeedGifKind::gifs);
        m_memes->setChecked(m_kind == FeedGifKind::memes);
        m_progress->setVisible(m_loading && m_results.isEmpty());
        m_scroll->setVisible(!m_results.isEmpty());
        m_empty->setVisible(m_results.isEmpty() && !m_loading);
        m_emptyText->setText(!m_error.isEmpty() ? m_error
                             : m_kind == FeedGifKind::memes ? QStringLiteral("No memes for these words.")
                                                            : QStringLiteral("No GIFs for these words."));
        m_retry->setVisible(!m_error.isEmpty());
        // New tiles only for new results: a page appended keeps the tiles already shown.
        if (m_results.size() < m_tiles.size()) {
            for (QWidget *tile : std::as_const(m_tiles))
                tile->deleteLater();
            m_tiles.clear();
        }
        // A full tile of 170 px and its gap of 6 take 176, and the column count is rounded up so
        // that tiles shrink to fit. For 500 px, 681 / 176 gives 3 columns and (500 - 12) / 3 = 162
        // px a tile; the floor of 176 gives 2 columns of 85.
        const int available = std::max(176, m_scroll->viewport()->width());
        const int columns = std::max(2, (available + 6 + 175) / 176);
        const int tileWidth = std::min(170, (available - (columns - 1) * 6) / columns);
        for (qsizetype i = m_tiles.size(); i < m_results.size(); ++i) {
            // A copy, since the click handler outlives this pass and a fresh load clears
            // m_results.
            const FeedGifPick pick = m_results.at(i);
            auto *tile = new QPushButton;
            tile->setObjectName(QStringLiteral("feed-gif-%1").arg(i));
            tile->setAccessibleName(pick.title.isEmpty() ? QStringLiteral("GIF") : pick.title);
            tile->setFixedSize(tileWidth, tileWidth * 3 / 4);
            tile->setFlat(true);
            auto *picture = new ReplyPicture(QUrl(pick.small), {}, QImage(), tileWidth * 3 / 4);
            auto *inner = new QVBoxLayout(tile);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(picture);
            // Lets a click on the picture through to the button under it.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(tile, &QPushButton::clicked, this, [this, pick] {
                m_choice = FeedGifChoice{false, pick};
                accept();
            });
            m_grid->addWidget(tile, int(i / columns), int(i % columns));
            m_tiles.append(tile);
        }
    }

    FeedGifLibrary m_library;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QPushButton *m_gifs;
    QPushButton *m_memes;
    QList<std::pair<QPushButton *, QString>> m_chips;
    QProgressBar *m_progress;
    QScrollArea *m_scroll;
    QWidget *m_gridHost;
    QGridLayout *m_grid;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QPushButton *m_retry;
    QTimer *m_debounce;
    // Tile i shows result i; redraw() adds the tiles still lacking at the end.
    QList<QWidget *> m_tiles;
    QList<FeedGifPick> m_results;
    // What an empty field searches for. It starts as the query of the first shelf chip, so that
    // chip is checked when the window opens.
    QString m_shelf = QStringLiteral("meme");
    QString m_query = QStringLiteral("meme");
    QString m_error;
    int m_pages = 0;
    // Number of the newest load; an answer to an older one is dropped.
    int m_generation = 0;
    bool m_loading = false;
    bool m_hasMore = false;
    bool m_narrow = false;
    FeedGifKind m_kind = FeedGifKind::gifs;
    std::optional<FeedGifChoice> m_choice;
};

// Completes when the window closes, with an empty result if nothing was chosen. The window deletes
// itself on closing, so the finished handler copies the choice into an optional shared with the
// coroutine, which can return it without touching the window.
QCoro::Task<std::optional<FeedGifChoice>> showFeedGifPicker(QWidget *context, FeedGifLibrary library)
{
    auto *window = new FeedGifWindow(std::move(library), context ? context->window() : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto choice = std::make_shared<std::optional<FeedGifChoice>>();
    QObject::connect(window, &QDialog::finished, window, [window, choice] { *choice = window->choice(); });
    window->open();
    co_await chatDialogClosed(window);
    co_return *choice;
}

} // namespace dez
