#include "app/app_engine.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_header_button.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/chat/share_to_chat.h"
#include "kelvaro_workspace/ui/accounts/account_removal.h"
#include "kelvaro_workspace/ui/calendar/day_review_dialog.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/kit/text_prompt.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/strategy_rule_editor.h"
#include "kelvaro_workspace/ui/bots/settings_editor.h"
#include "kelvaro_workspace/ui/social/trader_profile_page.h"
#include "kelvaro_workspace/ui/social/trader_social.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/demo_routes.h"
#include "testing/routes/chart_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/screen_place.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeLine>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {
// A wait for an event ends with it; this limit only ends one that would never come.
constexpr int kLimit = 120000;
// The longest a screen is watched for a quiet period before it is taken as it is.
constexpr int kWait = 20000;

// The suite runs the rows in parts side by side, "DEZ_SCREENS_PART=k/n" with k from 1; run alone,
// the test takes every row.
bool rowInPart(int index)
{
    const QStringList part = qEnvironmentVariable("DEZ_SCREENS_PART").split(u'/');
    bool known = part.size() == 2;
    const int k = known ? part[0].toInt(&known) : 0;
    const int n = known ? part[1].toInt(&known) : 0;
    if (!known || n < 1 || k < 1 || k > n)
        return true;
    return index % n == k - 1;
}

// The frames the demo's sockets carry.
const QString kTradingStream = kTradingStreamPath;
const QString kChartPrice = kChartPricePath;
const QString kChatHub = QStringLiteral("/api/chat/socket");

// Where the screen under test lives: the hosted workspace's shell, or what the home shows instead.
enum class Place { page, conversation, chatList, compactTerminal, dialog };

// The screens that show live prices hold a price socket of their own.
bool showsPrices(Place place, const QString &title)
{
    return title == u"Terminal" || title == u"Positions" || place == Place::compactTerminal;
}

// Something on the screen says it is still waiting for an answer.
bool busy(const QWidget *widget)
{
    const auto *bar = qobject_cast<const QProgressBar *>(widget);
    return QByteArray(widget->metaObject()->className()).contains("Spinner") || (bar && bar->maximum() == 0);
}

QString widgetsSignature(QWidget *root)
{
    QStringList names;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(root->window()))
            continue;
        names << QString::number(quintptr(widget), 16) + ScreenPlace::textOf(widget);
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            names << QString::number(quintptr(window), 16);
    }
    return names.join(u'\n');
}
} // namespace

// Every screen a member can leave open hears the workspace's notices all day: store notices,
// chat frames, clock ticks, quotes. A notice that changes nothing shown moves nothing: the
// keyboard stays where the member put it, the list stays where it was scrolled, no widget is
// made anew. A notice that changes one value changes only what shows it.
class ScreensInPlaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noticesMoveNothingButWhatTheyChange_data();
    void noticesMoveNothingButWhatTheyChange();

private:
    void screens();
    // Opens the row's screen and waits until it stops changing; the screen's root.
    QWidget *open(Place place, const QString &title, const QString &route, int tab);
    // The focus in the screen's first input, else its main scroll area scrolled to the middle.
    void takePlace(QWidget *screen);
    // Lets the screen take in what arrived, up to its deferred deletions and layouts.
    void settle(QPointer<QWidget> screen);
    void stopDemoTimers();
    // The demo's timers run until every open price socket has carried a quote.
    void waitForQuotes();

    // The notices of normal use that change nothing on show; each says how many sockets or
    // answers carried it, so that a notice nobody heard is not taken for one that moved nothing.
    int storeNotice();
    int typingFrame();
    int sameReadReceipt();
    int clockTick(QWidget *screen);
    int sameQuote();
    int sameFlowFrame();
    int sameLobbyFrame();
    // The notices that change one value.
    int newQuotePrice();
    int newReadState();
    int insightsAgain();
    // Sends the socket's last frame again, under a newer sequence where it has one.
    int repeatLast(const QString &path, const std::function<bool(DoubleSocket *)> &which = {});

    QWidget *pageOf() const;
    // Opens the row's dialog over the shell; its window.
    QWidget *openDialog(const QString &name);
    void closeDialog();

    TempFolders m_folders;
    std::unique_ptr<ServerDouble> m_server;
    std::unique_ptr<AppEngine> m_engine;
    QPointer<AccountWorkspace> m_home;
    QPointer<RaduvideWorkspace> m_hosted;
    qint64 m_sequence = 1000000;
    QCoro::Task<> m_dialog;
    bool m_dialogStarted = false;
    QPointer<QWidget> m_dialogWindow;
    // What the member set on the screen: a notice that changes a value elsewhere leaves these.
    QList<QPointer<QWidget>> m_touched;
};

void ScreensInPlaceTest::initTestCase()
{
    DezClock::reset();
    m_server = std::make_unique<ServerDouble>();
    QVERIFY(m_server->start());
    DezOrigin::set(m_server->origin());
    addDemoRoutes(*m_server);
    DezRunOptions options;
    options.secureStore = std::make_shared<MemorySecureStore>();
    m_engine = std::make_unique<AppEngine>(EngineProject{QString(), {}}, 0, std::move(options));
    m_engine->view()->resize(1440, 900);
    m_engine->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_engine->view()));
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->built(), kLimit);
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->run()->controller().settings(), kLimit);
    runTask(m_engine->run()->controller().submit(QString(), QLatin1String(FrontDoorRoutes::kMemberEmail), std::nullopt,
                                                  QLatin1String(FrontDoorRoutes::kMemberPassword)),
            kLimit);
    auto *gate = m_engine->root()->findChild<SessionGate *>();
    QVERIFY(gate);
    QTRY_VERIFY_WITH_TIMEOUT((m_home = gate->findChild<AccountWorkspace *>()), kLimit);
    QTRY_VERIFY_WITH_TIMEOUT(m_home->accounts()->catalog() && !m_home->accounts()->loading(), kLimit);
    QTRY_VERIFY_WITH_TIMEOUT((m_hosted = m_home->findChild<RaduvideWorkspace *>()), kLimit);
    QTRY_COMPARE_WITH_TIMEOUT(m_hosted->shown(), RaduvideWorkspace::Shown::shell, kLimit);
    QTRY_VERIFY_WITH_TIMEOUT(m_hosted->chat() && m_hosted->chat()->enabled() && m_hosted->chat()->connected(), kLimit);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hosted->chat()->inbox().isEmpty(), kLimit);
}

void ScreensInPlaceTest::cleanupTestCase()
{
    m_engine.reset();
    m_server.reset();
}

void ScreensInPlaceTest::screens()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("tab");
    // The shell's own table of screens: a page added there is tested here.
    QVERIFY(m_hosted && m_hosted->store());
    int index = 0;
    const auto row = [&index](const QString &name, Place place, const QString &title, const QString &route, int tab) {
        if (rowInPart(index++))
            QTest::newRow(qPrintable(name)) << int(place) << title << route << tab;
    };
    for (const DesktopDestination &page : desktopDestinations(m_hosted->store().get()))
        row(page.title, Place::page, page.title, page.route.value_or(QString()), page.page.value_or(-1));
    // A card of "All features" whose page the sidebar does not list.
    row(QStringLiteral("Affiliates"), Place::page, QStringLiteral("Affiliates"), QStringLiteral("/app/affiliates"), -1);
    row(QStringLiteral("chat list"), Place::chatList, QString(), QString(), -1);
    row(QStringLiteral("conversation window"), Place::conversation, QString(), QString(), -1);
    row(QStringLiteral("compact terminal"), Place::compactTerminal, QString(), QString(), -1);
    // The dialogs with a field to type in that stay open over a workspace that goes on living.
    for (const char *dialog : {"jump list", "share to chat", "chat profile", "new chat room", "day review", "text prompt",
                               "post composer", "quote composer", "account removal", "strategy rules",
                               "position protection", "story viewer", "trader profile", "trader search",
                               "bot settings editor"})
        row(QString::fromUtf8(dialog), Place::dialog, QString::fromUtf8(dialog), QString(), -1);
}

QWidget *ScreensInPlaceTest::openDialog(const QString &name)
{
    OriginalDezShell *shell = m_hosted->shell();
    // The composers read what the feed offers: they open over the feed, as its buttons open them.
    if (name.endsWith(u"composer") || name == u"story viewer")
        shell->openDesktop(QStringLiteral("Kelvaro Feed"), QStringLiteral("/app/feed"));
    else if (name == u"position protection")
        shell->select(1); // its "SL / TP" button is on the position book
    else
        shell->select(0);
    settle(m_engine->view());
    QSet<QWidget *> before;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->isVisible())
            before.insert(widget);
    }
    DezStore *store = m_hosted->store().get();
    ChatController *chat = m_hosted->chat();
    if (name == u"jump list")
        shell->frame()->openJump();
    else if (name == u"share to chat")
        m_dialog = [](QWidget *context, ChatController *controller) -> QCoro::Task<> {
            co_await showShareToChat(context, controller, QStringLiteral("post-1"), QStringLiteral("Gold long"));
        }(shell, chat);
    else if (name == u"chat profile")
        m_dialog = showChatProfileDialog(shell, chat);
    else if (name == u"new chat room")
        m_dialog = [](QWidget *context) -> QCoro::Task<> { co_await showChatNewRoomDialog(context); }(shell);
    else if (name == u"day review")
        m_dialog = showDayReview(shell, QDate::currentDate().toString(Qt::ISODate), store->historyKey(), store);
    else if (name == u"text prompt")
        m_dialog = [](QWidget *context) -> QCoro::Task<> {
            co_await promptText(context, QStringLiteral("Name the layout"), QStringLiteral("Name"));
        }(shell);
    else if (name == u"post composer")
        m_dialog = [](QWidget *context, DezStore *on) -> QCoro::Task<> {
            co_await openFeedCompose(context, on, QStringLiteral("post"));
        }(shell, store);
    else if (name == u"quote composer")
        m_dialog = [](QWidget *context, DezStore *on) -> QCoro::Task<> {
            const QJsonObject post{{QStringLiteral("id"), QStringLiteral("post-1")},
                                   {QStringLiteral("text"), QStringLiteral("Gold holds the Asia low.")}};
            co_await showFeedQuote(context, on, post);
        }(shell, store);
    else if (name == u"account removal")
        m_dialog = showAccountRemoval(shell, store, QJsonObject{{QStringLiteral("id"), store->accountId()}});
    else if (name == u"position protection") {
        QPushButton *modify = nullptr;
        const auto findModify = [shell, &modify] {
            for (QPushButton *button : shell->findChildren<QPushButton *>(QStringLiteral("position-modify"))) {
                if (button->isVisible() && button->isEnabled())
                    modify = button;
            }
            return modify != nullptr;
        };
        [&] { QTRY_VERIFY_WITH_TIMEOUT(findModify(), kLimit); }();
        before.clear();
        for (QWidget *widget : QApplication::allWidgets()) {
            if (widget->isVisible())
                before.insert(widget);
        }
        if (modify)
            modify->click();
    } else if (name == u"story viewer") {
        // As a member opens it: a story's face above the feed.
        QWidget *face = nullptr;
        const auto findFace = [shell, &face] {
            for (QWidget *w : shell->findChildren<QWidget *>()) {
                const QString objectName = w->objectName();
                if (objectName.startsWith(QStringLiteral("feed-story-")) && objectName != u"feed-story-mine"
                    && objectName != u"feed-story-hint" && !objectName.startsWith(QStringLiteral("feed-story-add"))
                    && objectName != u"feed-story-picture" && objectName != u"feed-story-ring" && objectName != u"feed-story-play"
                    && w->parentWidget() && w->parentWidget()->objectName() != u"feed-stories" && w->isVisible())
                    face = w;
            }
            return face != nullptr;
        };
        [&] { QTRY_VERIFY_WITH_TIMEOUT(findFace(), kLimit); }();
        before.clear();
        for (QWidget *widget : QApplication::allWidgets()) {
            if (widget->isVisible())
                before.insert(widget);
        }
        if (face)
            QTest::mouseClick(face, Qt::LeftButton, {}, face->rect().center());
    } else if (name == u"trader profile")
        m_dialog = openTraderProfile(shell, store, QStringLiteral("ana-lopez"));
    else if (name == u"trader search")
        m_dialog = openTraderSearch(shell, store);
    else if (name == u"bot settings editor")
        m_dialog = [](QWidget *context) -> QCoro::Task<> {
            const QJsonObject values{{QStringLiteral("Lots"), 0.1}, {QStringLiteral("TP_Value"), 150}, {QStringLiteral("SL_Value"), 90}};
            co_await editSettings(context, QStringLiteral("Bot settings"), values);
        }(shell);
    else if (name == u"strategy rules")
        m_dialog = [](QWidget *context) -> QCoro::Task<> {
            StrategyRuleEditor::Save save = [](QJsonObject) -> QCoro::Task<> { co_return; };
            co_await showStrategyRuleEditor(context, QJsonValue(), QStringLiteral("M15"), std::move(save));
        }(shell);
    // The dialog: a window of its own, or a layer over the shell's window; the largest that came.
    const auto newest = [&before]() -> QWidget * {
        QWidget *found = nullptr;
        int most = 0;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (!widget->isVisible() || before.contains(widget) || widget->inherits("QTipLabel"))
                continue;
            if (!widget->isWindow() && !before.contains(widget->parentWidget()))
                continue;
            // A window of its own first, then the largest layer.
            const int size = int(widget->findChildren<QWidget *>().size()) + (widget->isWindow() ? 1000000 : 0);
            if (!found || size > most) {
                found = widget;
                most = size;
            }
        }
        return found;
    };
    QWidget *found = nullptr;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((found = newest()), kLimit); }();
    settle(found ? found->window() : m_engine->view());
    found = newest();
    if (found)
        qInfo("the dialog: %s", qPrintable(ScreenPlace::nameOf(found)));
    return found;
}

void ScreensInPlaceTest::closeDialog()
{
    // As a member leaves it: Escape; a layer that does not take it goes with its window.
    if (m_dialogWindow && m_dialogWindow->isVisible()) {
        QTest::keyClick(m_dialogWindow->focusWidget() ? m_dialogWindow->focusWidget() : m_dialogWindow.data(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    if (m_dialogWindow && m_dialogWindow->isVisible()) {
        if (auto *dialog = qobject_cast<QDialog *>(m_dialogWindow.data()))
            dialog->reject();
        else if (DezPageStack *stack = DezPageStack::of(m_dialogWindow))
            stack->pop(); // a pushed page goes back as its back button takes it
        else
            delete m_dialogWindow.data();
    }
    m_dialogWindow = nullptr;
    if (m_dialogStarted) {
        try {
            runTask(std::move(m_dialog), kLimit);
        } catch (const TaskTimeout &) {
            qWarning("the dialog did not end once closed");
        }
    }
    m_dialogStarted = false;
    m_dialog = QCoro::Task<>();
}

QWidget *ScreensInPlaceTest::pageOf() const
{
    OriginalDezShell *shell = m_hosted->shell();
    if (shell->extraPath())
        return shell->extraView();
    HeldPage *held = shell->heldPage(shell->tab());
    return held ? held->view() : nullptr;
}

void ScreensInPlaceTest::stopDemoTimers()
{
    // The demo moves its quotes and chats on timers of its own; here only the test's notices arrive.
    for (QTimer *timer : m_server->findChildren<QTimer *>())
        timer->stop();
}

QWidget *ScreensInPlaceTest::open(Place place, const QString &title, const QString &route, int tab)
{
    // Back to the hosted workspace with the chat closed, the demo's timers running again.
    for (QTimer *timer : m_server->findChildren<QTimer *>())
        timer->start();
    if (m_home->shown() != AccountWorkspace::Shown::accountPage)
        m_home->openSection(m_home->workspaceSection());
    [&] { QTRY_COMPARE_WITH_TIMEOUT(m_home->shown(), AccountWorkspace::Shown::accountPage, kLimit); }();
    [&] { QTRY_VERIFY_WITH_TIMEOUT((m_hosted = m_home->findChild<RaduvideWorkspace *>()) && m_hosted->shell(), kLimit); }();
    if (!m_hosted)
        return nullptr;
    // A workspace made again (after a page outside it) starts its chat again.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(m_hosted->chat() && m_hosted->chat()->enabled() && m_hosted->chat()->connected()
                                       && !m_hosted->chat()->inbox().isEmpty() && m_hosted->shell()->chatButton()->isVisible(),
                                   kLimit); }();
    OriginalDezShell *shell = m_hosted->shell();
    ChatDesktopLayer *layer = shell->frame()->chatLayer();
    for (ChatWindow *window : layer->windows())
        window->close();
    if (m_hosted->chat() && m_hosted->chat()->panelOpen())
        shell->chatButton()->click();

    QWidget *screen = m_engine->view();
    switch (place) {
    case Place::page:
        if (tab >= 0)
            shell->select(tab);
        else
            shell->openDesktop(title, route);
        break;
    case Place::chatList:
        shell->select(0);
        shell->chatButton()->click();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(layer->panel() && layer->panel()->isVisible() && layer->list(), kLimit); }();
        break;
    case Place::conversation: {
        shell->select(0);
        shell->chatButton()->click();
        ChatListItem *item = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT(layer->list() && (item = layer->list()->findChild<ChatListItem *>(
                                                              QStringLiteral("chat-item-peer:ana-lopez"))), kLimit); }();
        if (!item)
            return nullptr;
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        [&] { QTRY_COMPARE_WITH_TIMEOUT(layer->windows().size(), 1, kLimit); }();
        break;
    }
    case Place::compactTerminal:
        m_home->openTerminal(m_home->accounts()->selectedAccount());
        [&] { QTRY_COMPARE_WITH_TIMEOUT(m_home->shown(), AccountWorkspace::Shown::terminal, kLimit); }();
        break;
    case Place::dialog:
        // Two of them open from the screen's own button; the others are tasks of the test.
        m_dialogStarted = title != u"jump list" && title != u"position protection" && title != u"story viewer";
        screen = m_dialogWindow = openDialog(title);
        if (!screen)
            return nullptr;
        // A story moves on by itself after a while; the member holds it still to read it.
        if (title == u"story viewer") {
            for (QTimeLine *line : screen->findChildren<QTimeLine *>()) {
                if (line->state() == QTimeLine::Running)
                    line->setPaused(true);
            }
        }
        break;
    }
    // The first quotes arrive on the demo's one-second timers: two of their ticks reach the screen
    // shown, however slow the machine; then only the test speaks.
    settle(screen);
    std::vector<std::unique_ptr<QSignalSpy>> ticks;
    for (QTimer *timer : m_server->findChildren<QTimer *>()) {
        if (timer->isActive() && !timer->isSingleShot() && timer->interval() <= 1000)
            ticks.push_back(std::make_unique<QSignalSpy>(timer, &QTimer::timeout));
    }
    [&] { QTRY_VERIFY_WITH_TIMEOUT(std::all_of(ticks.cbegin(), ticks.cend(), [](const auto &spy) { return spy->size() >= 2; }),
                                   kLimit); }();
    if (showsPrices(place, title))
        waitForQuotes();
    settle(screen);
    stopDemoTimers();
    settle(screen);
    return screen;
}

void ScreensInPlaceTest::waitForQuotes()
{
    // Every price socket open now has carried a quote: the screen's own, not only one that
    // closes as the screen takes the workspace's place or as the member picks another market.
    const auto quoted = [this] {
        int open = 0;
        for (const QString &path : {kTradingStream, kChartPrice}) {
            for (DoubleSocket *socket : m_server->sockets(path)) {
                if (!socket->isOpen())
                    continue;
                if (socket->lastSent().isEmpty())
                    return false;
                ++open;
            }
        }
        return open > 0;
    };
    if (quoted())
        return;
    for (QTimer *timer : m_server->findChildren<QTimer *>())
        timer->start();
    QTRY_VERIFY_WITH_TIMEOUT(quoted(), kLimit);
    stopDemoTimers();
}

void ScreensInPlaceTest::settle(QPointer<QWidget> screen)
{
    // A screen has its data once nothing on it waits for an answer (a spinner, a busy bar) and
    // nothing changes for two looks in a row.
    QString last;
    int still = 0;
    QElapsedTimer clock;
    clock.start();
    while (screen && still < 2 && clock.elapsed() < kWait) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(150);
        if (!screen)
            break;
        const QString now = widgetsSignature(screen);
        const QList<QWidget *> shown = screen->findChildren<QWidget *>();
        const bool waiting = std::any_of(shown.cbegin(), shown.cend(), [&screen](const QWidget *widget) {
            return busy(widget) && widget->isVisibleTo(screen->window());
        });
        still = now == last && !waiting ? still + 1 : 0;
        last = now;
    }
}

void ScreensInPlaceTest::takePlace(QWidget *screen)
{
    QWidget *area = m_home->shown() == AccountWorkspace::Shown::accountPage ? pageOf() : m_home->current();
    if (!area || m_dialogWindow)
        area = screen;
    ChatDesktopLayer *layer = m_hosted && m_home->shown() == AccountWorkspace::Shown::accountPage
                                  ? m_hosted->shell()->frame()->chatLayer()
                                  : nullptr;
    if (layer && !layer->windows().isEmpty())
        area = layer->windows().constLast();
    else if (layer && layer->panel() && layer->panel()->isVisible() && layer->list() && !m_dialogWindow)
        area = layer->list();
    QApplication::setActiveWindow(screen->window());
    m_touched.clear();
    const auto reachable = [](QWidget *widget) {
        return widget->isVisible() && widget->isEnabled() && !widget->visibleRegion().isEmpty();
    };
    // A tick, a choice and a selection the member made, which a notice must leave as they are;
    // each can remake the screen, so its widgets are looked up again after each.
    QPointer<QWidget> kept(area);
    const auto widgetsNow = [kept] { return kept ? kept->findChildren<QWidget *>() : QList<QWidget *>(); };
    for (QWidget *widget : widgetsNow()) {
        auto *tick = qobject_cast<QCheckBox *>(widget);
        if (tick && reachable(tick)) {
            tick->click();
            m_touched << tick;
            qInfo("the member ticks %s", qPrintable(ScreenPlace::nameOf(tick)));
            break;
        }
    }
    settle(screen);
    for (QWidget *widget : widgetsNow()) {
        auto *combo = qobject_cast<QComboBox *>(widget);
        if (combo && reachable(combo) && combo->count() > 1) {
            QTest::keyClick(combo, combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
            m_touched << combo;
            qInfo("the member chooses %s", qPrintable(ScreenPlace::nameOf(combo)));
            break;
        }
    }
    settle(screen);
    for (QWidget *widget : widgetsNow()) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (view && reachable(view) && view->model() && view->model()->rowCount() > 1 && view->selectionModel()
            && view->selectionMode() != QAbstractItemView::NoSelection) {
            const QRect row = view->visualRect(view->model()->index(1, 0));
            if (row.isEmpty())
                continue;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
            m_touched << view;
            qInfo("the member selects a row of %s", qPrintable(ScreenPlace::nameOf(view)));
            break;
        }
    }
    settle(screen);
    if (!kept)
        return;
    area = kept;
    QList<QWidget *> inputs;
    for (QWidget *widget : widgetsNow()) {
        const bool input = (qobject_cast<QLineEdit *>(widget) && !static_cast<QLineEdit *>(widget)->isReadOnly())
                           || (qobject_cast<QTextEdit *>(widget) && !static_cast<QTextEdit *>(widget)->isReadOnly())
                           || (qobject_cast<QPlainTextEdit *>(widget) && !static_cast<QPlainTextEdit *>(widget)->isReadOnly());
        if (input && reachable(widget))
            inputs << widget;
    }
    // Figures typed in a field the member then leaves for the next, where the keyboard stays.
    if (inputs.size() > 1) {
        inputs.first()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(inputs.first(), QStringLiteral("23"));
        m_touched << inputs.first();
        qInfo("the member types in %s and leaves it", qPrintable(ScreenPlace::nameOf(inputs.first())));
        inputs.removeFirst();
    }
    if (!inputs.isEmpty()) {
        QWidget *widget = inputs.first();
        widget->setFocus(Qt::MouseFocusReason);
        // Figures typed (a number field takes them too) and the cursor set inside them: a field
        // rebuilt or refilled loses either.
        QTest::keyClicks(widget, QStringLiteral("17"));
        QTest::keyClick(widget, Qt::Key_Left);
        m_touched << widget;
        qInfo("the member types in %s", qPrintable(ScreenPlace::nameOf(widget)));
        return;
    }
    QAbstractScrollArea *main = nullptr;
    for (QAbstractScrollArea *scroll : area->findChildren<QAbstractScrollArea *>()) {
        if (!scroll->isVisible() || scroll->verticalScrollBar()->maximum() <= 0)
            continue;
        if (!main || scroll->width() * scroll->height() > main->width() * main->height())
            main = scroll;
    }
    if (main) {
        main->verticalScrollBar()->setValue(main->verticalScrollBar()->maximum() / 2);
        qInfo("the member scrolled %s to %d", qPrintable(ScreenPlace::nameOf(main)), main->verticalScrollBar()->value());
    }
}

int ScreensInPlaceTest::storeNotice()
{
    if (!m_hosted)
        return 0;
    Q_EMIT m_hosted->store()->changed();
    if (ChatController *chat = m_hosted->chat())
        Q_EMIT chat->changed();
    return 1;
}

namespace {
int sendToOpen(const QList<DoubleSocket *> &sockets, const QJsonObject &frame)
{
    int sent = 0;
    for (DoubleSocket *socket : sockets) {
        if (socket->isOpen()) {
            socket->sendJson(frame);
            ++sent;
        }
    }
    return sent;
}
} // namespace

int ScreensInPlaceTest::typingFrame()
{
    if (!m_hosted || !m_hosted->chat() || m_hosted->chat()->inbox().isEmpty())
        return 0;
    const ChatInboxItem &first = m_hosted->chat()->inbox().constFirst();
    return sendToOpen(m_server->sockets(kChatHub),
                      QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}, {QStringLiteral("conversation"), first.id}});
}

int ScreensInPlaceTest::sameReadReceipt()
{
    if (!m_hosted || !m_hosted->chat() || m_hosted->chat()->inbox().isEmpty())
        return 0;
    const ChatController *chat = m_hosted->chat();
    const ChatInboxItem &first = chat->inbox().constFirst();
    return sendToOpen(m_server->sockets(kChatHub),
                      QJsonObject{{QStringLiteral("t"), QStringLiteral("read")}, {QStringLiteral("conversation"), first.id},
                                  {QStringLiteral("unread"), first.unread}, {QStringLiteral("seq"), first.readSeq},
                                  {QStringLiteral("total"), chat->total()}});
}

int ScreensInPlaceTest::newReadState()
{
    if (!m_hosted || !m_hosted->chat() || m_hosted->chat()->inbox().isEmpty())
        return 0;
    const ChatController *chat = m_hosted->chat();
    for (const ChatInboxItem &item : chat->inbox()) {
        if (item.unread <= 0)
            continue;
        return sendToOpen(m_server->sockets(kChatHub),
                          QJsonObject{{QStringLiteral("t"), QStringLiteral("read")}, {QStringLiteral("conversation"), item.id},
                                      {QStringLiteral("unread"), item.unread - 1}, {QStringLiteral("seq"), item.readSeq + 1},
                                      {QStringLiteral("total"), std::max<qint64>(0, chat->total() - 1)}});
    }
    return 0;
}

int ScreensInPlaceTest::clockTick(QWidget *screen)
{
    if (!screen)
        return 0;
    // Every clock the screen runs ticks once, as it would a second or a minute later.
    int ticked = 0;
    for (QTimer *timer : screen->findChildren<QTimer *>()) {
        if (timer->isActive() && !timer->isSingleShot() && timer->interval() >= 200) {
            QMetaObject::invokeMethod(timer, "timeout");
            ++ticked;
        }
    }
    return ticked;
}

int ScreensInPlaceTest::repeatLast(const QString &path, const std::function<bool(DoubleSocket *)> &which)
{
    int sent = 0;
    for (DoubleSocket *socket : m_server->sockets(path)) {
        if (!socket->isOpen() || socket->lastSent().isEmpty() || (which && !which(socket)))
            continue;
        QJsonObject frame = QJsonDocument::fromJson(socket->lastSent().toUtf8()).object();
        if (frame.contains(u"sequence"))
            frame.insert(QStringLiteral("sequence"), std::max(++m_sequence, frame.value(u"sequence").toInteger() + 1));
        socket->sendJson(frame);
        ++sent;
    }
    return sent;
}

int ScreensInPlaceTest::sameQuote()
{
    // The last quote of every price socket again, under a newer sequence.
    return repeatLast(kTradingStream) + repeatLast(kChartPrice);
}

int ScreensInPlaceTest::sameFlowFrame()
{
    // The order-flow stream's last frame again, as a connection that delivers twice does: under
    // its own sequence, since an update under a newer one brings new trades.
    int sent = 0;
    for (DoubleSocket *socket : m_server->sockets(DoubleOrderFlowServer::kStreamPath)) {
        if (socket->isOpen() && !socket->lastSent().isEmpty()) {
            socket->send(socket->lastSent());
            ++sent;
        }
    }
    return sent;
}

int ScreensInPlaceTest::sameLobbyFrame()
{
    // The feed's live lobby says again what it said last.
    return repeatLast(QStringLiteral("/api/chat/channel"), [](DoubleSocket *socket) {
        return socket->handshake().query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded) == u"lobby";
    });
}

int ScreensInPlaceTest::insightsAgain()
{
    // The account's insights read again, as their poll does; the answer carries its new time.
    if (!m_hosted || !m_hosted->store())
        return 0;
    const qsizetype before = m_server->requests(QStringLiteral("/api/account-insights")).size();
    try {
        runTask(m_hosted->store()->loadLive(DezLoadFlags{true, true}), kLimit);
    } catch (const std::exception &) {
        return 0;
    }
    return int(m_server->requests(QStringLiteral("/api/account-insights")).size() - before);
}

int ScreensInPlaceTest::newQuotePrice()
{
    int sent = 0;
    for (const QString &path : {kTradingStream, kChartPrice}) {
        for (DoubleSocket *socket : m_server->sockets(path)) {
            if (!socket->isOpen() || socket->lastSent().isEmpty())
                continue;
            QJsonObject frame = QJsonDocument::fromJson(socket->lastSent().toUtf8()).object();
            if (frame.value(u"type").toString() == u"price") {
                frame.insert(QStringLiteral("bid"), frame.value(u"bid").toDouble() * 1.001);
                frame.insert(QStringLiteral("ask"), frame.value(u"ask").toDouble() * 1.001);
            } else if (frame.value(u"type").toString() == u"quote") {
                QJsonObject market = frame.value(u"market").toObject();
                QJsonObject quote = market.value(u"quote").toObject();
                quote.insert(QStringLiteral("bid"), quote.value(u"bid").toDouble() * 1.001);
                quote.insert(QStringLiteral("ask"), quote.value(u"ask").toDouble() * 1.001);
                market.insert(QStringLiteral("quote"), quote);
                frame.insert(QStringLiteral("market"), market);
                frame.insert(QStringLiteral("sequence"), ++m_sequence);
            } else {
                continue;
            }
            socket->sendJson(frame);
            ++sent;
        }
    }
    return sent;
}

void ScreensInPlaceTest::noticesMoveNothingButWhatTheyChange_data()
{
    screens();
}

void ScreensInPlaceTest::noticesMoveNothingButWhatTheyChange()
{
    QFETCH(int, place);
    QFETCH(QString, title);
    QFETCH(QString, route);
    QFETCH(int, tab);
    const QPointer<QWidget> screen = open(Place(place), title, route, tab);
    auto closing = qScopeGuard([this] { closeDialog(); });
    QVERIFY(screen);
    // The demo's feeds take turns on a socket: first the frames the test repeats, so that they are
    // the last the screen heard.
    sameQuote();
    settle(screen);
    takePlace(screen);
    settle(screen);
    if (showsPrices(Place(place), title)) {
        waitForQuotes();
        sameQuote();
        settle(screen);
    }
    // The workspace's own sockets are open under every screen it shows; a notice they carry
    // must reach the screen, or the row proves nothing.
    const bool workspace = m_home->shown() == AccountWorkspace::Shown::accountPage;
    const bool prices = showsPrices(Place(place), title);
    struct Notice {
        const char *name;
        std::function<int()> send;
        bool mustBeHeard;
    };
    const QList<Notice> notices{
        {"the store's notice", [this] { return storeNotice(); }, workspace},
        {"a typing frame", [this] { return typingFrame(); }, workspace},
        {"a read receipt", [this] { return sameReadReceipt(); }, workspace},
        {"a clock tick", [this, screen] { return clockTick(screen); }, false},
        {"a quote at the same price", [this] { return sameQuote(); }, prices},
        {"a lobby frame repeated", [this] { return sameLobbyFrame(); }, false},
    };
    QStringList faults;
    for (const auto &[name, notice, mustBeHeard] : notices) {
        const ScreenPlace before = ScreenPlace::of(screen);
        if (notice() == 0 && mustBeHeard)
            faults << QString::fromUtf8(name) + QStringLiteral(" → nothing carried it to the screen");
        settle(screen);
        if (!screen) {
            faults << QString::fromUtf8(name) + QStringLiteral(" → the screen itself was made anew");
            break;
        }
        ScreenPlace::Changes changes = ScreenPlace::of(screen).since(before);
        // A tick may end what shows for a while (a notice of a large trade, a toast).
        if (QByteArray(name) == "a clock tick")
            changes.dropped.clear();
        if (!changes.untouched())
            faults << QString::fromUtf8(name) + QStringLiteral(" → ") + changes.sentence();
    }
    // Then one value changes: only the widgets that show it may change.
    const QList<Notice> changes{
        {"a quote at a new price", [this] { return newQuotePrice(); }, prices},
        {"a conversation read further", [this] { return newReadState(); }, false},
        {"the account's insights read again", [this] { return insightsAgain(); }, workspace},
        // A snapshot again takes the place of the book, and may show its newest large trade again.
        {"an order-flow frame repeated", [this] { return sameFlowFrame(); }, title == u"Order Flow Studio"},
    };
    for (const auto &[name, change, mustBeHeard] : changes) {
        const ScreenPlace before = ScreenPlace::of(screen);
        if (change() == 0 && mustBeHeard)
            faults << QString::fromUtf8(name) + QStringLiteral(" → nothing carried it to the screen");
        settle(screen);
        if (!screen) {
            faults << QString::fromUtf8(name) + QStringLiteral(" → the screen itself was made anew");
            break;
        }
        const ScreenPlace::Changes seen = ScreenPlace::of(screen).since(before);
        const bool memberValueLost = std::any_of(seen.resetWidgets.cbegin(), seen.resetWidgets.cend(),
                                                 [this](const QPointer<QWidget> &w) { return m_touched.contains(w); });
        if (!seen.onlyTheValue() || memberValueLost)
            faults << QString::fromUtf8(name) + QStringLiteral(" → ") + seen.sentence();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
}


DEZ_TEST_MAIN(ScreensInPlaceTest)
#include "screens_in_place_test.moc"
