/*
 * Puts a private fund page on show against the server double and reads or clicks it as a test
 * needs. The constructor signs in, sets the fund routes on the server, then builds and shows the
 * page, and returns once settle has seen the first read and rebuild through. Later reads go
 * through reload, which waits the same way, so lookups by object name meet the rebuilt screen.
 */
#pragma once

// The private fund page on the server double, for the page's tests.
// Header only: the views' test programs link the screens, this library does not.

#include "kelvaro_workspace/ui/fund/private_fund_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/fund_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

namespace dez::fund_test {

using namespace dez::testing;

inline const QString kFundPagePath = QStringLiteral("/api/fund");
constexpr qint64 kFundPageNow = 1767225600000; // 2026-01-01 07:00 at UTC+7

inline QCoro::Task<std::optional<QByteArray>> fundPagePicture()
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return out;
}

struct FundPageFixture {
    // Members go in reverse order: the page first, then the routes, and last the store and server
    // both were built on.
    StoreFixture f;
    std::unique_ptr<FundRoutes> routes;
    std::unique_ptr<PrivateFundPage> page;

    explicit FundPageFixture(const QString &state, const std::function<void(QJsonObject &)> &adjust = {})
        : FundPageFixture(stateOf(state, adjust))
    {
    }
    explicit FundPageFixture(FundState fund, QSize size = QSize(900, 900))
    {
        f.signIn();
        // The routes are in place before the page exists, so whenever it first reads, the fund
        // answers.
        routes = std::make_unique<FundRoutes>(f.server, std::move(fund));
        page = std::make_unique<PrivateFundPage>(f.store.get());
        page->resize(size);
        page->show();
        settle();
    }
    static FundState stateOf(const QString &state, const std::function<void(QJsonObject &)> &adjust)
    {
        FundState fund = fundViewIn(state, QStringLiteral("2026-01-01"), kFundPageNow);
        // The edit lands in the view before the routes take it, so the first read already carries
        // it.
        if (adjust)
            adjust(fund.view);
        return fund;
    }
    // Reads the view again and waits for the rebuild after it.
    void reload()
    {
        runTask(page->state()->load());
        settle();
    }
    // Waits for the read and the rebuild after it.
    void settle()
    {
        // A finished read is not enough: the widgets are current only once no rebuild is pending.
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->view() && !page->state()->loading() && !page->state()->busy()
                                     && !page->rebuildPending(),
                                 30000);
    }
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        // Null means either no screen yet or no child of that type and name.
        return page->screen() ? page->screen()->findChild<T *>(key) : nullptr;
    }
    QString title() const { return page->screen()->property("fundTitle").toString(); }
    bool shows(const QString &text) const
    {
        // Compares the whole text, and counts hidden widgets too.
        for (DezText *words : page->screen()->findChildren<DezText *>())
            if (words->text() == text)
                return true;
        return false;
    }
    void tap(const QString &key) const
    {
        QWidget *button = find(key);
        QVERIFY2(button, qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
};


} // namespace dez::fund_test
