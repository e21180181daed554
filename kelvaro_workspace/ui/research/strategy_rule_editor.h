#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace dez {

class DezText;

// The full page on which a member builds the advanced rules of the Tressane strategy. It edits a
// private copy and hands a checked copy to its caller, who stores it; it stores nothing itself.
class StrategyRuleEditor : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<>(QJsonObject)>;
    using Mutation = std::function<void(QJsonObject &)>;

    // onClose hears true after a save went through, false when the member went back.
    StrategyRuleEditor(const QJsonValue &document, QString timeframe, Save onSave,
                       std::function<void(bool saved)> onClose = {}, QWidget *parent = nullptr);

    const QJsonObject &rules() const { return m_rules; }
    const QString &timeframe() const { return m_timeframe; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    int changeCount() const { return m_changeCount; }
    // The lines the review card shows now.
    QStringList reviewLines() const;

    // Applies a change to the working copy, clears the error line and builds the page anew.
    void change(const Mutation &mutation);
    QCoro::Task<> importRules();
    QCoro::Task<> save();
    QCoro::Task<> copyPreset();

private:
    void rebuild();
    void refreshReview();
    void applySaving();
    // Changes the node at a path without rebuilding: the edit of a text field.
    void edit(const QString &path, const Mutation &mutation);
    QWidget *titleBar();
    QWidget *introCard();
    QWidget *sequenceCard();
    QWidget *stageCard(int index);
    QWidget *reviewCard();
    QWidget *group(const QJsonObject &node, int depth, const QString &path);
    QWidget *condition(const QJsonObject &node, const QString &path);

    QJsonObject m_rules;
    QString m_timeframe;
    Save m_onSave;
    std::function<void(bool)> m_onClose;
    bool m_saving = false;
    std::optional<QString> m_error;
    int m_changeCount = 0;

    QScrollArea *m_scroll;
    QPointer<QWidget> m_column;
    QPointer<QVBoxLayout> m_reviewLines;
    QPointer<DezText> m_errorLine;
    QPointer<DezText> m_notice;
    QPointer<QPushButton> m_saveButton;
    QPointer<QPushButton> m_copyButton;
    QPointer<QPushButton> m_importButton;
    QTimer *m_noticeTimer;
};

// Pushes the editor over the context's page stack; true once a save went through, false when the
// member left without one.
QCoro::Task<bool> showStrategyRuleEditor(const QWidget *context, QJsonValue document, QString timeframe,
                                         StrategyRuleEditor::Save onSave);

} // namespace dez
