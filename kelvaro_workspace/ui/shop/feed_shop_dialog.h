#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/shop/feed_shop.h"
#include "kelvaro_workspace/core/shop/membership_payment.h"

#include <QCoroTask>
#include <QDialog>
#include <QMap>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;
class FeedDecorMotion;

// Spaces the payment checks of one shop: a check waits until 5 s after the one before went out.
class ShopCheckPace : public QObject {
    Q_OBJECT
public:
    static constexpr int kGapMs = 5000;
    ShopCheckPace();

    // Completes when the gate is open; at once when no check went out in the last 5 s.
    QCoro::Task<> wait();
    // A check goes out now: the gate closes for the next 5 s.
    void asked();
    // Opens a waiting gate for good; later checks pass at once.
    void dispose();
    bool closed() const { return m_closed; }

Q_SIGNALS:
    void opened();

private:
    void open();

    QTimer m_timer;
    bool m_closed = false;
    bool m_disposed = false;
};

// The decorations shop: try looks on, take free ones, wear them, gather paid ones in a basket and
// pay for it by KHQR. Every request goes to "/api/kelvaro-feed/shop" through the store's client; an
// answer that comes after the dialog closed or the member changed is dropped.
class FeedShopDialog : public QDialog {
    Q_OBJECT
public:
    using OnWear = std::function<void(std::optional<FeedWear>)>;
    enum class Tab { frame, tag, skin, set };

    static const QString kPath;
    static const QString kUnavailable;
    static const QString kPaymentUnreadable;
    static const QString kPriceChanged;
    static const QString kBeingPrepared;
    static const QString kConfirmed;
    static const QString kWindowClosed;

    FeedShopDialog(DezStore *store, QString alias, bool owner, QString photo, OnWear onWear, QWidget *parent = nullptr);
    ~FeedShopDialog() override;

    // What the dialog holds now.
    const std::optional<FeedShop> &shop() const { return m_shop; }
    const QStringList &basket() const { return m_basket; }
    const QMap<FeedDecorKind, FeedLook> &tried() const { return m_tried; }
    const QString &busy() const { return m_busy; }
    const QString &notice() const { return m_notice; }
    bool retry() const { return m_retry; }
    bool confirming() const { return m_confirming; }
    const QStringList &bought() const { return m_bought; }
    const QString &showing() const { return m_showing; }
    Tab currentTab() const;
    QList<Tab> tabs() const;
    ShopCheckPace *pace() const { return m_pace.get(); }
    // The clock the payment dialog counts down on (the server-corrected one unless a test sets another).
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

    // The member's operations, as the views call them.
    void read();
    // One load of the shop; read() starts one without waiting.
    QCoro::Task<> load();
    void tryOn(const FeedLook &look, FeedDecorKind kind);
    void trySet(const FeedShopSet &set);
    void untry();
    void toggle(const QString &id);
    void chooseTab(Tab tab);
    void run(const QString &key, const QJsonObject &body, std::optional<FeedDecorKind> kind = std::nullopt);
    void take(const QString &id);
    void wear(const QString &id, bool on);
    void wearBought();
    void pay();
    void openPayment(const FeedShopPayment &payment, std::optional<qint64> quoted = std::nullopt);
    QCoro::Task<QJsonObject> check(QString invoiceId);

    // The wear request of an item; with more than one tag allowed a tag joins or leaves the worn list.
    static QJsonObject wearing(const FeedShop &shop, const FeedShopItem &item, bool on);
    // The bought items that can be put on now: how many, and the wear request's fields.
    std::pair<int, QJsonObject> toWear() const;
    // The KHQR record of a shop payment at the expected amount, or none.
    static std::optional<MembershipPayment> sheet(const FeedShopPayment &payment, qint64 expected);
    // Items shown in one tab, in shop order.
    static QList<FeedShopItem> itemsOf(const FeedShop &shop, FeedDecorKind kind);
    // The grid's column count for a width.
    static int columnsFor(double width, bool sets);
    // The preview's look of a kind and its tags.
    std::optional<FeedLook> shownLook(FeedDecorKind kind) const;
    QList<FeedLook> shownTags() const;

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool current();
    void showShop(FeedShop shop);
    void paid(const FeedShopPayment &payment);
    void redraw();
    void place();
    QWidget *topBlock();
    QWidget *listBlock();
    QWidget *basketBar();
    QWidget *preview(bool narrow);
    QWidget *tabRow();
    QWidget *grid(double width);
    QWidget *itemCard(const FeedShopItem &item);
    QWidget *setCard(const FeedShopSet &set);
    QWidget *art(const FeedLook &look, FeedDecorKind kind, bool small);
    QWidget *face(const std::optional<FeedLook> &look, double size);

    static QCoro::Task<> runRead(QPointer<FeedShopDialog> self);
    static QCoro::Task<> runAction(QPointer<FeedShopDialog> self, QString key, QJsonObject body,
                                   std::optional<FeedDecorKind> kind);
    static QCoro::Task<> runPay(QPointer<FeedShopDialog> self);
    static QCoro::Task<QJsonObject> runCheck(QPointer<FeedShopDialog> self, std::shared_ptr<ShopCheckPace> pace,
                                             QString invoiceId);
    static QCoro::Task<FeedShop> ask(QPointer<DezStore> store, std::optional<QJsonObject> body);

    QPointer<DezStore> m_store;
    QString m_alias;
    bool m_ownerFlag;
    QString m_photo;
    OnWear m_onWear;
    std::function<qint64()> m_now;

    std::optional<QString> m_owner;
    std::optional<FeedShop> m_shop;
    Tab m_tab = Tab::frame;
    QStringList m_basket;
    QMap<FeedDecorKind, FeedLook> m_tried;
    QString m_busy;
    QString m_notice;
    QString m_announced; // the notice last read out
    bool m_confirming = false;
    bool m_retry = false;
    QStringList m_bought;
    QString m_showing;
    int m_reads = 0;
    std::shared_ptr<ShopCheckPace> m_pace;
    bool m_open = true;
    bool m_started = false;
    bool m_tall = false;
    int m_columnsWidth = 0;

    FeedDecorMotion *m_motion;
    QVBoxLayout *m_body;
    QScrollArea *m_topScroll;
    QScrollArea *m_listScroll;
    QScrollArea *m_basketScroll;
};

// Opens the shop over the window of the context; completes once it has closed.
QCoro::Task<> showFeedShop(QWidget *context, QString alias, FeedShopDialog::OnWear onWear, bool owner, QString photo,
                           DezStore *store);

} // namespace dez
