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
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/demo_routes.h"
#include "testing/routes/chart_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/screen_place.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QAbstractSpinBox>
#include <QDate>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QJsonObject>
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

    // The notices of normal use that change nothing on show.
    void storeNotice();
    void typingFrame();
    void sameReadReceipt();
    void clockTick(QWidget *screen);
    void sameQuote();
    // The notices that change one value.
    void newQuotePrice();
    void newReadState();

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
    row(QStringLiteral("chat list"), Place::chatList, QString(), QString(), -1);
    row(QStringLiteral("conversation window"), Place::conversation, QString(), QString(), -1);
    row(QStringLiteral("compact terminal"), Place::compactTerminal, QString(), QString(), -1);
    // The dialogs with a field to type in that stay open over a workspace that goes on living.
    for (const char *dialog : {"jump list", "share to chat", "chat profile", "new chat room", "day review", "text prompt",
                               "post composer", "quote composer", "account removal", "strategy rules",
                               "position protection"})
        row(QString::fromUtf8(dialog), Place::dialog, QString::fromUtf8(dialog), QString(), -1);
}

QWidget *ScreensInPlaceTest::openDialog(const QString &name)
{
    OriginalDezShell *shell = m_hosted->shell();
    // The composers read what the feed offers: they open over the feed, as its buttons open them.
    if (name.endsWith(u"composer"))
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
    } else if (name == u"strategy rules")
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
            runTask(std::move(m_dialog), kWait);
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
        m_dialogStarted = title != u"jump list" && title != u"position protection";
        screen = m_dialogWindow = openDialog(title);
        if (!screen)
            return nullptr;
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
    settle(screen);
    stopDemoTimers();
    settle(screen);
    return screen;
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
    for (QWidget *widget : area->findChildren<QWidget *>()) {
        const bool input = (qobject_cast<QLineEdit *>(widget) && !static_cast<QLineEdit *>(widget)->isReadOnly())
                           || (qobject_cast<QTextEdit *>(widget) && !static_cast<QTextEdit *>(widget)->isReadOnly())
                           || (qobject_cast<QPlainTextEdit *>(widget) && !static_cast<QPlainTextEdit *>(widget)->isReadOnly());
        if (!input || !widget->isVisible() || !widget->isEnabled() || widget->visibleRegion().isEmpty())
            continue;
        widget->setFocus(Qt::MouseFocusReason);
        // Figures typed (a number field takes them too) and the cursor set inside them: a field
        // rebuilt or refilled loses either.
        QTest::keyClicks(widget, QStringLiteral("17"));
        QTest::keyClick(widget, Qt::Key_Left);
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

void ScreensInPlaceTest::storeNotice()
{
    if (!m_hosted)
        return;
    Q_EMIT m_hosted->store()->changed();
    if (ChatController *chat = m_hosted->chat())
        Q_EMIT chat->changed();
}

void ScreensInPlaceTest::typingFrame()
{
    if (!m_hosted || !m_hosted->chat() || m_hosted->chat()->inbox().isEmpty())
        return;
    const ChatInboxItem &first = m_hosted->chat()->inbox().constFirst();
    for (DoubleSocket *socket : m_server->sockets(kChatHub))
        socket->sendJson(QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}, {QStringLiteral("conversation"), first.id}});
}

void ScreensInPlaceTest::sameReadReceipt()
{
    if (!m_hosted || !m_hosted->chat() || m_hosted->chat()->inbox().isEmpty())
        return;
    const ChatController *chat = m_hosted->chat();
    const ChatInboxItem &first = chat->inbox().constFirst();
    for (DoubleSocket *socket : m_server->sockets(kChatHub))
        socket->sendJson(QJsonObject{{QStringLiteral("t"), QStringLiteral("read")}, {QStringLiteral("conversation"), first.id},
                                     {QStringLiteral("unread"), first.unread}, {QStringLiteral("seq"), first.readSeq},
                                     {QStringLiteral("total"), chat->total()}});
}

void ScreensInPlaceTest::newReadState()
{
    if (!m_hosted || !m_hosted->chat() || m_hosted->chat()->inbox().isEmpty())
        return;
    const ChatController *chat = m_hosted->chat();
    for (const ChatInboxItem &item : chat->inbox()) {
        if (item.unread <= 0)
            continue;
        for (DoubleSocket *socket : m_server->sockets(kChatHub))
            socket->sendJson(QJsonObject{{QStringLiteral("t"), QStringLiteral("read")}, {QStringLiteral("conversation"), item.id},
                                         {QStringLiteral("unread"), item.unread - 1}, {QStringLiteral("seq"), item.readSeq + 1},
                                         {QStringLiteral("total"), std::max<qint64>(0, chat->total() - 1)}});
        return;
    }
}

void ScreensInPlaceTest::clockTick(QWidget *screen)
{
    if (!screen)
        return;
    // Every clock the screen runs ticks once, as it would a second or a minute later.
    for (QTimer *timer : screen->findChildren<QTimer *>()) {
        if (timer->isActive() && !timer->isSingleShot() && timer->interval() >= 200)
            QMetaObject::invokeMethod(timer, "timeout");
    }
}

void ScreensInPlaceTest::sameQuote()
{
    // The last quote of every price socket again, under a newer sequence.
    for (const QString &path : {kTradingStream, kChartPrice}) {
        for (DoubleSocket *socket : m_server->sockets(path)) {
            if (!socket->isOpen() || socket->lastSent().isEmpty())
                continue;
            QJsonObject frame = QJsonDocument::fromJson(socket->lastSent().toUtf8()).object();
            if (frame.contains(u"sequence"))
                frame.insert(QStringLiteral("sequence"), ++m_sequence);
            socket->sendJson(frame);
        }
    }
}

void ScreensInPlaceTest::newQuotePrice()
{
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
        }
    }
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
    const QList<std::pair<const char *, std::function<void()>>> notices{
        {"the store's notice", [this] { storeNotice(); }},
        {"a typing frame", [this] { typingFrame(); }},
        {"a read receipt", [this] { sameReadReceipt(); }},
        {"a clock tick", [this, screen] { clockTick(screen); }},
        {"a quote at the same price", [this] { sameQuote(); }},
    };
    QStringList faults;
    for (const auto &[name, notice] : notices) {
        const ScreenPlace before = ScreenPlace::of(screen);
        notice();
        settle(screen);
        if (!screen) {
            faults << QString::fromUtf8(name) + QStringLiteral(" → the screen itself was made anew");
            break;
        }
        const ScreenPlace::Changes changes = ScreenPlace::of(screen).since(before);
        if (!changes.untouched())
            faults << QString::fromUtf8(name) + QStringLiteral(" → ") + changes.sentence();
    }
    // Then one value changes: only the widgets that show it may change.
    const QList<std::pair<const char *, std::function<void()>>> changes{
        {"a quote at a new price", [this] { newQuotePrice(); }},
        {"a conversation read further", [this] { newReadState(); }},
    };
    for (const auto &[name, change] : changes) {
        const ScreenPlace before = ScreenPlace::of(screen);
        change();
        settle(screen);
        if (!screen) {
            faults << QString::fromUtf8(name) + QStringLiteral(" → the screen itself was made anew");
            break;
        }
        const ScreenPlace::Changes seen = ScreenPlace::of(screen).since(before);
        if (!seen.onlyTheValue())
            faults << QString::fromUtf8(name) + QStringLiteral(" → ") + seen.sentence();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
}


DEZ_TEST_MAIN(ScreensInPlaceTest)
#include "screens_in_place_test.moc"
