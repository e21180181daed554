#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// The advanced rules document of the Tressane strategy: four stages of indicator conditions that
// the server's engine evaluates. The client only shapes, checks and describes it.

struct StrategyRuleKind {
    QString key;
    QString label;
};

struct StrategyRuleFrame {
    QString key;
    qint64 seconds;
};

struct StrategyRuleStage {
    QString key;
    QString label;
};

// The 23 kinds, the frame table and the four stages, each in the order every list offers them.
const QList<StrategyRuleKind> &strategyRuleKinds();
const QList<StrategyRuleFrame> &strategyRuleFrames();
const QList<StrategyRuleStage> &strategyRuleStages();

// Limits a document must keep.
constexpr int kStrategyRuleMaxChildren = 16;
constexpr int kStrategyRuleMaxDepth = 4;
// The longest rule preset the clipboard import reads.
constexpr int kRulePresetMaxLength = 32000;

QJsonObject defaultStrategyRules();
QJsonObject ruleCondition(const QString &kind, const QJsonValue &value = 1, const QString &compare = QStringLiteral("gte"));
// An independent copy through JSON text: null (or nothing) gives the default document, any other
// value that is not a map an empty map.
QJsonObject cloneStrategyRules(const QJsonValue &value);

// The first problem of the document for an entry timeframe such as "M5", as a sentence; none when valid.
std::optional<QString> strategyRulesError(const QJsonValue &rules, const QString &timeframe);
// The document in words, one line per stage and one on expiry; a single line while it is off.
QStringList strategyRuleSummary(const QJsonValue &rules);

// The length of a timeframe in seconds; 0 for the chart frame and for anything unreadable.
qint64 strategyRuleStep(const QString &timeframe);
bool numericRule(const QString &kind);
bool windowedRule(const QString &kind);
bool blockRule(const QString &kind);
// A node with "children" is a group, whatever else it holds.
bool ruleGroup(const QJsonObject &node);

// The whole number or number a member typed, none when the text is not one.
std::optional<qint64> ruleWholeNumber(const QString &text);
std::optional<QJsonValue> ruleNumber(const QString &text);

// Reads a copied rule preset: its size and nesting are bounded before the JSON is parsed, then it
// is copied and checked for the timeframe. Throws FormatError with the refusal.
QJsonObject readRulePreset(const QString &text, const QString &timeframe);
// The document as a copied rule preset: JSON indented by two spaces.
QString rulePresetText(const QJsonObject &rules);

} // namespace dez
