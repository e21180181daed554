// The conversation screen of a 1,000-message thread in a 460×640 window, on the UI thread: a
// typing frame, a read receipt and a new message, each from the frame's arrival to the screen
// laid out and painted. Beside them, the baseline: the screen with every row built anew for the
// same thread, which is what each of these frames cost when a change rebuilt the list.
// Budgets: a typing frame at most 2 ms, a read receipt and a new message at most 8 ms (half of a
// 60 Hz frame) of work on the UI thread, held on the median; the slowest frame is printed beside
// it. The work is the UI thread's own processor time, so that a machine busy with other programs
// does not count against the screen; the wall-clock time is printed beside it.
#include "bench/bench_ui_work.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <memory>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr int kMessages = 1000;
constexpr int kFrames = 60;
constexpr double kTypingBudgetMs = 2.0;
constexpr double kFrameBudgetMs = 8.0;
const QString kAna = QStringLiteral("peer:ana-lopez");

QJsonObject chatLine(qint64 seq, const QString &sender, const QString &body)
{
    return QJsonObject{{QStringLiteral("seq"), seq},
                       {QStringLiteral("at"), 1773000000000.0 + double(seq) * 60000},
                       {QStringLiteral("id"), QStringLiteral("msg-%1").arg(seq)},
                       {QStringLiteral("sender"), sender},
                       {QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("body"), body}};
}

QString lineText(qint64 seq)
{
    return seq % 5 == 0 ? QStringLiteral("Line %1: gold held the retest of 2,405 and London opened quiet, so the stop "
                                         "stays under the range until the close.")
                              .arg(seq)
                        : QStringLiteral("Line %1").arg(seq);
}

// The frame and everything it sets off on the UI thread: the posted layouts and the paint.
void timed(UiWork &figures, QWidget &window, const std::function<void()> &frame)
{
    figures.time([&] {
        frame();
        QCoreApplication::sendPostedEvents();
        window.repaint();
    });
}

bool report(const char *what, const UiWork &figures, double budget, const UiWork &baseline)
{
    const double held = figures.workMedian();
    std::printf("%-14s UI-thread work median %6.3f ms, slowest %6.3f ms (budget %.0f ms%s); wall clock median %6.3f ms, "
                "slowest %6.3f ms; every row built anew: work median %7.2f ms, slowest %7.2f ms\n",
                what, held, figures.workSlowest(), budget, held <= budget ? "" : ", OVER", figures.wallMedian(),
                figures.wallSlowest(), baseline.workMedian(), baseline.workSlowest());
    return held <= budget;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLifecycle::instance().reset();
    StoreFixture f;
    ChatRoutes &home = addDemoChat(f.server, QStringLiteral("m1"));
    QJsonArray lines;
    for (qint64 seq = 1; seq <= kMessages; ++seq)
        lines.append(chatLine(seq, seq % 3 ? QStringLiteral("ana-lopez") : QStringLiteral("m1"), lineText(seq)));
    QJsonObject page = home.pages.value(kAna);
    page.insert(QStringLiteral("messages"), lines);
    page.insert(QStringLiteral("more"), false);
    home.pages.insert(kAna, page);
    f.signIn();
    ChatController chat(f.store.get());
    runTask(chat.start());
    if (!spinUntil([&chat] { return chat.connected() && !chat.loading() && chat.item(kAna); })) {
        std::fprintf(stderr, "chat_thread_bench: the chat home did not arrive\n");
        return 2;
    }
    ChatThread *thread = chat.openItem(*chat.item(kAna));
    if (!thread || !spinUntil([thread] { return thread->loaded() && thread->messages().size() == kMessages; })) {
        std::fprintf(stderr, "chat_thread_bench: the conversation did not load\n");
        return 2;
    }
    thread->setTypingClearMs(1);

    QWidget window;
    window.resize(460, 640);
    auto *view = new ChatThreadView(thread, false, false, &window);
    view->resize(window.size());
    window.show();
    spinUntil([view] { return view->findChild<QWidget *>(QStringLiteral("chat-message-%1").arg(kMessages)); });
    QCoreApplication::processEvents();

    UiWork typing;
    UiWork receipt;
    UiWork message;
    qint64 seq = kMessages;
    for (int i = 0; i < kFrames; ++i) {
        // A message of the member's, then the peer seeing it, then the peer writing.
        ++seq;
        thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                 {QStringLiteral("message"), chatLine(seq, QStringLiteral("m1"), lineText(seq))}});
        QCoreApplication::processEvents();
        timed(receipt, window, [thread, seq] {
            thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("seen")},
                                     {QStringLiteral("seq"), seq},
                                     {QStringLiteral("member"), QStringLiteral("ana-lopez")}});
        });
        QCoreApplication::processEvents();
        timed(typing, window, [thread] { thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("typing")}}); });
        QCoreApplication::processEvents();
        timed(message, window, [thread, seq] {
            thread->hear(QJsonObject{{QStringLiteral("t"), QStringLiteral("message")},
                                     {QStringLiteral("message"), chatLine(seq + 1, QStringLiteral("ana-lopez"), lineText(seq + 1))}});
        });
        ++seq;
        // The typing line goes again before the next round.
        spinUntil([thread] { return !thread->peerTyping(); }, 2000);
        QCoreApplication::processEvents();
    }

    UiWork baseline;
    for (int i = 0; i < 5; ++i) {
        QWidget again;
        again.resize(460, 640);
        again.show();
        timed(baseline, again, [&again, thread] {
            auto *fresh = new ChatThreadView(thread, false, false, &again);
            fresh->resize(again.size());
            fresh->show();
        });
        QCoreApplication::processEvents();
    }

    bool within = report("typing frame", typing, kTypingBudgetMs, baseline);
    within = report("read receipt", receipt, kFrameBudgetMs, baseline) && within;
    within = report("new message", message, kFrameBudgetMs, baseline) && within;
    delete view;
    AppLifecycle::instance().reset();
    return within ? 0 : 1;
}
