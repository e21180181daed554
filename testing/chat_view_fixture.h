#pragma once

// The chat views' tests: the demo chat of member "m1" read into a controller, with the chat
// actions of the double. Header only: the views' test programs link chat, this library does not.

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QJsonArray>
#include <QMenu>
#include <QtTest>

#include <functional>
#include <memory>

namespace dez::testing {

struct ChatViewFixture {
    // `adjust` changes the demo chat before the first read.
    explicit ChatViewFixture(const std::function<void(ChatRoutes &)> &adjust = {})
    {
        AppLifecycle::instance().reset();
        home = &addDemoChat(f.server, QStringLiteral("m1"));
        if (adjust)
            adjust(*home);
        f.signIn();
        chat = std::make_unique<ChatController>(f.store.get());
        runTask(chat->start());
        if (!chat->enabled())
            return; // no links while chat is off
        // The hub's first connect reads the home again; the tests start once that is over.
        QTRY_VERIFY(chat->connected());
        QTRY_VERIFY(f.server.count(QStringLiteral("GET"), QStringLiteral("/api/chat")) >= 2 && !chat->loading());
        window.resize(380, 640);
    }
    ~ChatViewFixture()
    {
        chat.reset();
        AppLifecycle::instance().reset();
    }
    // Changes the chat home and reads it again.
    void change(const std::function<void(QJsonObject &)> &edit)
    {
        edit(home->home);
        runTask(chat->refresh());
    }
    QList<QJsonObject> posted(const char *action) const { return postedChatActions(f.server, QString::fromLatin1(action)); }
    // The texts of the member searches sent, in order.
    QStringList searches() const
    {
        QStringList out;
        for (const LoggedRequest &r : f.server.requests(QStringLiteral("/api/chat"))) {
            if (r.method == u"GET" && r.query.queryItemValue(QStringLiteral("view")) == u"members")
                out.append(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
        }
        return out;
    }
    // The entries of the menu on show.
    static QStringList menuTexts()
    {
        QStringList out;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                out.append(action->text());
        }
        return out;
    }
    // Picks a menu entry as the member would, and closes the menu.
    static void pick(const QString &text)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        menu->hide();
    }

    StoreFixture f;
    ChatRoutes *home = nullptr;
    std::unique_ptr<ChatController> chat;
    QWidget window;
};

// A profile as the chat server sends it.
inline QJsonObject chatProfileJson(const QString &id, const QString &name, bool team = false)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("alias"), QString(QStringLiteral("@") + id)},
                       {QStringLiteral("avatar"), QStringLiteral("blue")}, {QStringLiteral("team"), team}};
}

} // namespace dez::testing
