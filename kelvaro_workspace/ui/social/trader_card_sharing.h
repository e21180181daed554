#pragma once

#include "kelvaro_workspace/core/social/trader_card_parts.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class DezStore;

// The panel in the member's own trader card: whether the card is published and with which
// parts, "Publish", or "Change" and "View as others".
class TraderCardSharing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowFrom = 460;

    TraderCardSharing(DezStore *store, QJsonObject trader, std::function<void()> onChanged,
                      std::function<void()> onPreview, QWidget *parent = nullptr);

    // A different record drops the answer of the panel's last save.
    void setTrader(const QJsonObject &trader);
    const std::optional<QJsonObject> &saved() const { return m_saved; }
    bool published() const;
    QSet<QString> shows() const;
    QString sentence() const;
    // The buttons stand beside the text rather than under it.
    bool inRow() const { return m_inRow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeButtons();
    static QCoro::Task<> openSettings(QPointer<TraderCardSharing> self);

    QPointer<DezStore> m_store;
    QJsonObject m_trader;
    std::function<void()> m_onChanged;
    std::function<void()> m_onPreview;
    std::optional<QJsonObject> m_saved;
    bool m_opening = false;
    bool m_inRow = true;
    QVBoxLayout *m_outer;
    QWidget *m_content = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_buttons = nullptr;
};

// The card settings page: private or published, the open account, the optional parts, and one
// save. Answers are taken only while the page is open, the store is signed in and its member is
// still the one the page was opened for.
class TraderCardSettingsPage : public QWidget {
    Q_OBJECT
public:
    TraderCardSettingsPage(DezStore *store, bool windowed, QWidget *parent = nullptr);

    const std::optional<QJsonObject> &settings() const { return m_settings; }
    const QString &readError() const { return m_readError; }
    const QString &saveError() const { return m_saveError; }
    bool reading() const { return m_reading; }
    bool saving() const { return m_saving; }
    bool publishedChosen() const { return m_published; }
    const QSet<QString> &shows() const { return m_shows; }
    TraderCardChoice choice() const;

    void choosePublished(bool published);
    void setShown(const QString &key, bool on);
    // The page is closed: later answers are dropped.
    void markClosed() { m_closed = true; }

    QCoro::Task<> read();
    QCoro::Task<> save();

Q_SIGNALS:
    // The server's answer to a save; the opener closes the page with it.
    void answered(const QJsonObject &answer);
    // Closed without an answer.
    void closeRequested();

private:
    bool current() const;
    void rebuild();
    QWidget *buildForm();
    QWidget *buildBar();
    static QCoro::Task<> reading(QPointer<TraderCardSettingsPage> self);
    static QCoro::Task<> saving(QPointer<TraderCardSettingsPage> self);

    QPointer<DezStore> m_store;
    bool m_windowed;
    QString m_owner;
    bool m_closed = false;
    std::optional<QJsonObject> m_settings;
    QString m_readError;
    QString m_saveError;
    bool m_reading = true;
    bool m_saving = false;
    bool m_published = false;
    QSet<QString> m_shows;
    QVBoxLayout *m_body;
    QWidget *m_shown = nullptr;
    QScrollArea *m_scroll = nullptr;
};

// Opens the card settings over the context's window: a dialog on the desktop, else a full page.
// Gives the server's answer to a save, none when the member closed it without saving.
QCoro::Task<std::optional<QJsonObject>> openTraderCardSettings(QWidget *context, DezStore *store);

} // namespace dez
