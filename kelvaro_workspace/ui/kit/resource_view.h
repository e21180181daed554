#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QPushButton>

#include "kelvaro_workspace/ui/kit/read_view_skeleton.h"
class QVBoxLayout;

namespace dez {

class DezText;
class GlassCard;

// The failure of a resource's last load: the member-facing sentence and the HTTP status (0 when
// the failure did not come from an answer).
struct ResourceError {
    QString sentence;
    int status = 0;
    friend bool operator==(const ResourceError &, const ResourceError &) = default;
};

// What a view reads of one resource of the workspace store.
struct ResourceState {
    std::optional<QJsonObject> data;
    std::optional<ResourceError> error;
    bool loading = false;
    bool stale = false;
    std::optional<QDateTime> loadedAt;
    friend bool operator==(const ResourceState &, const ResourceState &) = default;
};

// A resource as views hold it: they read its state and count themselves as its viewers, and the
// store keeps a resource that a view retains.
class ViewedResource {
public:
    virtual ~ViewedResource() = default;
    virtual ResourceState viewState() const = 0;
    virtual void retainView() = 0;
    virtual void releaseView() = 0;
};

// What ResourceView shows for a state.
struct ResourceViewLook {
    enum class Kind { content, contentWithStatus, skeleton, failed };
    enum class StatusForm { updating, retrying };

    Kind kind = Kind::content;
    StatusForm form = StatusForm::updating;
    QString statusText;  // label and suffix, such as "Saved view · updating…"
    bool statusEnabled = true;
    QString title;       // of the failed card
    QString sentence;

    static ResourceViewLook of(const ResourceState &state);
};

// Shows one resource with its loading, saved, retrying and failed states. It does not watch the
// store: the screen that owns it calls refresh() when the store changes.
class ResourceView : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const QJsonObject &data)>;
    // The part of the data, and of whatever else the builder reads, that the content shows.
    using ShownPart = std::function<QJsonValue(const QJsonObject &data)>;

    ResourceView(ViewedResource *resource, std::function<void()> retry, Builder builder, QWidget *parent = nullptr);
    // The content made in the view itself (its parent from the start): content moved in once
    // made is styled all over again.
    using PlacedBuilder = std::function<QWidget *(const QJsonObject &data, QWidget *view)>;
    ResourceView(ViewedResource *resource, std::function<void()> retry, QWidget *parent, PlacedBuilder builder);
    ~ResourceView() override;

    // Shows another resource; the old one loses this viewer and the new one gains it.
    void setResource(ViewedResource *resource);
    ViewedResource *resource() const { return m_resource; }
    void refresh();
    // The content is built again only when this part changes; without one, when the data does.
    // Content made before the part was given is kept while that part of its data is unchanged.
    void setShownPart(ShownPart part);
    // The data but the broker's check time, which a stamp beside the content shows.
    static QJsonValue withoutCheckTime(const QJsonObject &data);

    ResourceViewLook look() const { return m_look; }
    QWidget *content() const { return m_content; }
    QAbstractButton *statusButton() const { return m_status; }
    QPushButton *retryButton() const { return m_retryButton; }

private:
    ResourceView(ViewedResource *resource, std::function<void()> retry, Builder builder, PlacedBuilder placed, QWidget *parent);
    void clear();

    ViewedResource *m_resource = nullptr;
    std::function<void()> m_retry;
    Builder m_builder;
    PlacedBuilder m_placedBuilder;
    ShownPart m_shownPart;
    QVBoxLayout *m_layout;
    ResourceViewLook m_look;
    std::optional<QJsonValue> m_builtFrom;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_statusRow;
    QPointer<QAbstractButton> m_status;
    QPointer<QWidget> m_placeholder;
    QPointer<QPushButton> m_retryButton;
};

// The footer line under a resource's view.
QString dataStampText(const ResourceState &state, bool brokerDates);

// It takes the state as a value, read by the owner on each refresh, so it never outlives a resource.
class DataStamp : public QWidget {
    Q_OBJECT
public:
    DataStamp(const ResourceState &state, bool brokerDates, QWidget *parent = nullptr);
    void setState(const ResourceState &state);
    QString text() const;

private:
    bool m_brokerDates;
    DezText *m_text;
};

} // namespace dez
