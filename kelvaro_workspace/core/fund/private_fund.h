#pragma once

#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/fund/fund_picture.h"
#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace dez {

class DezApi;
class DezStore;

// The steps of the fund page, besides the screen of the fund state (`main`).
enum class FundStep { main, apply, addMoney, addPayment, takeOut, bank };

// Whether a step stays open once a read brought this fund state.
bool fundStepStays(FundStep step, const QString &state);

// Chooses a picture file: its bytes, or none when the member cancelled. Throws when the file could
// not be opened.
using FundPicker = std::function<QCoro::Task<std::optional<QByteArray>>()>;

// The state of the private fund page, which every fund screen reads and acts through: the last
// fund view read, the step on show, the failures to show, and the stored pictures read once per id.
// It lives as long as its page: answers that arrive after it went change nothing.
class PrivateFundState : public QObject {
    Q_OBJECT
public:
    static const QString kPath;         // "/api/fund"
    static const QString kUnreadable;   // the read failed without a sentence of its own
    static const QString kActionFailed; // an action failed without a sentence of its own

    explicit PrivateFundState(DezStore *store, QObject *parent = nullptr);

    // A signed-in member's own workspace, not the offline sample.
    bool offered() const;
    DezStore *store() const;

    const std::optional<FundView> &view() const { return m_view; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<QString> &actionError() const { return m_actionError; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool picking() const { return m_picking; }
    FundStep step() const { return m_step; }
    FundStep bankReturn() const { return m_bankReturn; }
    qint64 addCents() const { return m_addCents; }
    void setAddCents(qint64 cents);
    int fetchCount() const { return m_fetchCount; }

    // Reads the view again; nothing when the page is not offered.
    QCoro::Task<> load();
    // Posts one action and reads the view again; the server's answer, or none when it failed or
    // could not start (another action runs, or the page is not offered).
    QCoro::Task<std::optional<QJsonObject>> act(QJsonObject body, std::optional<FundStep> then = std::nullopt);
    void go(FundStep step);
    void openBank(FundStep after = FundStep::main);

    // The stored picture of an id, read at most once until a read of it fails.
    FundPictureRead picture(const QString &id);
    bool pictureFailed(const QString &id) const { return m_failedPictures.contains(id); }

    void setPicker(FundPicker picker) { m_picker = std::move(picker); }
    // Lets the member choose a picture and prepares it in a worker; none when nothing results,
    // with the reason in actionError when there is one.
    QCoro::Task<std::optional<FundPicture>> pickPrepared();
    // Reports a transfer with a chosen screenshot: kind "first" or "add".
    QCoro::Task<> sendScreenshot(qint64 amountCents, QString kind);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> read(QPointer<PrivateFundState> self, int number);
    static QCoro::Task<std::optional<FundStoredPicture>> readPicture(QPointer<PrivateFundState> self, QPointer<DezApi> api,
                                                                     QString id);
    void startRead();

    QPointer<DezStore> m_store;
    std::optional<FundView> m_view;
    std::optional<QString> m_loadError;
    std::optional<QString> m_actionError;
    bool m_loading = false;
    bool m_busy = false;
    bool m_picking = false;
    FundStep m_step = FundStep::main;
    FundStep m_bankReturn = FundStep::main;
    qint64 m_addCents = 0;
    int m_fetchCount = 0;
    QHash<QString, FundPictureRead> m_pictures;
    QSet<QString> m_failedPictures;
    FundPicker m_picker;
    // Money actions carry a request id that a resend keeps until the server answered, so an action
    // whose answer was lost is not counted twice.
    ResendIds m_requestIds;
};

} // namespace dez
