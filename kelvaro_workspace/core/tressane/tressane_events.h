#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class DezStore;
class QuoteWatch;
struct TradingExecutionFrame;

// The live execution frames of one account's Tressane engine, for the Tressane page and its
// power pill: a pushed status goes to onPush, and a new activity mark (or a frame without one)
// asks for a status read. The subscription follows the account, login, server, instrument and
// symbol of the last answer, and is replaced only when one of them changes.
class TressaneEvents : public QObject {
    Q_OBJECT
public:
    TressaneEvents(DezStore *store, std::function<void()> onActivity, std::function<void(QJsonObject)> onPush,
                   QObject *parent = nullptr);
    ~TressaneEvents() override;

    // Subscribes for the answer's engine; nothing in the sample workspace or without an engine.
    void update(const QJsonObject &answer);
    // Leaves the stream; the next update subscribes again.
    void dispose();

    const QString &key() const { return m_key; }
    bool subscribed() const { return m_watch != nullptr; }

    // One frame as the subscription made for `forKey` on `forAccount` hears it.
    void hear(const TradingExecutionFrame &frame, const QString &forKey, const QString &forAccount);

private:
    QPointer<DezStore> m_store;
    std::function<void()> m_onActivity;
    std::function<void(QJsonObject)> m_onPush;
    std::unique_ptr<QuoteWatch> m_watch;
    QString m_key;
    std::optional<QJsonValue> m_activity;
};

} // namespace dez
