#pragma once

#include "kelvaro_workspace/core/social/trader_follows.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class QPlainTextEdit;
class QTimer;

namespace dez {

class DezStore;

// Offers traders while the member types "@" and the start of a name in one text field, writes
// the chosen name into the text and remembers whose it is, so that the names still in the text
// go with it as its mentions.
class FeedMentioner : public QObject {
    Q_OBJECT
public:
    static const QString kPath;      // "/api/kelvaro-feed"
    static constexpr int kDelayMs = 300;
    static constexpr int kMost = 5;

    FeedMentioner(DezStore *store, QPlainTextEdit *field, bool enabled, QObject *parent = nullptr);
    ~FeedMentioner() override;

    bool enabled() const { return m_enabled; }
    const QList<TraderBrief> &results() const { return m_results; }
    // The member ids of the names still in the text, in the order first inserted, at most five.
    QStringList ids() const;
    void pick(const TraderBrief &trader);
    // After a send: forgets the inserted names and what found nobody.
    void forget();
    void dispose();

    // The word to complete before the caret: the position of its "@" and the word; none when the
    // caret does not follow an "@" that starts a word, or the word is a name already inserted.
    static std::optional<std::pair<int, QString>> wordBefore(const QString &text, int caret, const QStringList &names);
    // A search is waiting for the member to stop typing, and the word it will ask for.
    bool searchPending() const;
    const QString &pendingQuery() const { return m_pending; }

Q_SIGNALS:
    // The suggestions changed.
    void changed();

private:
    void typed();
    void clear();
    bool current() const;
    QStringList names() const;
    static QCoro::Task<> search(QPointer<FeedMentioner> self, QString query);

    QPointer<DezStore> m_store;
    QPointer<QPlainTextEdit> m_field;
    bool m_enabled;
    QString m_owner;
    QList<TraderBrief> m_results;
    QList<std::pair<QString, QString>> m_names; // inserted name -> member id, first insertion first
    QTimer *m_timer;
    QString m_pending;
    qint64 m_searchNumber = 0;
    bool m_disposed = false;
    bool m_writing = false;
    QString m_dead;
    int m_at = -1;
};

// The suggestions under the field; nothing while there are none.
class FeedMentionList : public QWidget {
    Q_OBJECT
public:
    explicit FeedMentionList(FeedMentioner *mentioner, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QPointer<FeedMentioner> m_mentioner;
    QWidget *m_rows;
};

} // namespace dez
