/*
 * Edits a strategy's rules on one scrolling page and hands a copy to the caller on saving. The
 * page is built from the editor's own document, m_rules, and a control writes back by a path such
 * as trend/0/2: a stage key, then child positions. Picks, switches and added or removed nodes go
 * through change, which builds the page again; typed numbers update the document and the review
 * alone, so the field in use survives. Saving checks the rules, locks the page, awaits the
 * caller's callback and closes on success. showStrategyRuleEditor pushes the page and waits for
 * that outcome.
 */
#include "kelvaro_workspace/ui/research/strategy_rule_editor.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/strategy_rules.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/outlined_box.h"
#include "platform/clipboard_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

// Limits the column of cards, not the page, which may be wider.
constexpr int kMaxWidth = 1050;
// Compared with the width of one condition's own field area, so deeply nested conditions, which
// have less room, fall back to one column sooner than those at the top.
constexpr int kTwoColumnsAbove = 620;
constexpr int kNoticeMs = 4000;
constexpr char32_t kBackGlyph = 0xE5C4;   // arrow_back
constexpr char32_t kRemoveGlyph = 0xE872; // delete

// Makes object names that stay unique across nested nodes by adding the node's path: role "op" and
// path "trend/0" give "rules-op:trend/0". Without a path it is the plain "rules-op".
QString keyed(const char *role, const QString &path = {})
{
    const QString key = QStringLiteral("rules-") + QString::fromLatin1(role);
    return path.isEmpty() ? key : key + u':' + path;
}

DezText *text(const QString &content, TextRole role, bool muted = false)
{
    auto *t = new DezText(content, role);
    if (muted)
        t->setMuted(true);
    return t;
}

QPushButton *button(const QString &label, KitButtonLook look, const QString &key)
{
    auto *b = new QPushButton(label);
    setKitButtonLook(b, look);
    b->setObjectName(key);
    return b;
}

GlassCard *card(QWidget *content)
{
    auto *c = new GlassCard(content);
    c->setPadding(GlassCard::kDefaultPadding);
    c->setRadius(GlassCard::kDefaultRadius);
    return c;
}

// A switch with its title and, when given, a subtitle below it.
QWidget *switchRow(const QString &title, const QString &subtitle, bool on, const QString &key, std::function<void(bool)> onToggle)
{
    auto *box = new QCheckBox(title);
    box->setObjectName(key);
    // The state is set before the signal is connected. The other way round, building a switch that
    // is on would call onToggle, which changes the document and starts another build.
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, box, [onToggle](bool checked) { onToggle(checked); });
    if (subtitle.isEmpty())
        return box;
    return kitColumn({box, text(subtitle, TextRole::bodySmall, true)}, 4);
}

// Pairs hold the visible label first and the stored value second; onChoose receives the stored
// value.
QComboBox *choice(const QList<std::pair<QString, QString>> &items, const QString &current, const QString &key,
                  std::function<void(QString)> onChoose)
{
    auto *combo = new QComboBox;
    combo->setObjectName(key);
    for (const auto &[label, value] : items)
        combo->addItem(label, value);
    // findData gives -1 for a value that is not among the items, and the box then shows no choice.
    // The document keeps that value until the user picks another.
    combo->setCurrentIndex(combo->findData(current));
    // activated comes from a user's pick and not from setCurrentIndex, so building the box does
    // not write to the document.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, onChoose](int index) {
        onChoose(combo->itemData(index).toString());
    });
    return combo;
}

QLineEdit *field(const QJsonValue &stored, Qt::InputMethodHints hints, const QString &key, std::function<void(QString)> onEdit)
{
    // A stored value that is missing or not a number shows as an empty field.
    auto *edit = new QLineEdit(number(stored) ? textValue(stored) : QString());
    edit->setObjectName(key);
    edit->setInputMethodHints(hints);
    // textEdited reports typing but not text set by code, so filling the field does not count as
    // an edit.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [onEdit](const QString &t) { onEdit(t); });
    return edit;
}

QWidget *labelled(const QString &label, QWidget *control)
{
    return kitColumn({text(label, TextRole::labelLarge, true), control}, 4);
}

// The box of a nested group: a 1 px divider-coloured outline with rounded corners.
class GroupBox : public OutlinedBox {
public:
    GroupBox()
        : OutlinedBox(12)
    {
    }
};

// Two fields side by side while the row is wider than 620 pixels, one per row otherwise.
class ConditionFields : public QWidget {
public:
    // The grid layout belongs to this widget, so adding the fields makes them its children. It
    // starts with one column, and the first resize decides whether there is room for two.
    explicit ConditionFields(QList<QWidget *> fields) : m_fields(std::move(fields)), m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(10);
        arrange(false);
    }
    bool wide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Exactly 620 pixels still means one column. The grid is rearranged only when the width
        // crosses that limit, not on every resize.
        const bool wide = event->size().width() > kTwoColumnsAbove;
        if (wide != m_wide)
            arrange(wide);
    }

private:
    void arrange(bool wide)
    {
        m_wide = wide;
        // The fields leave their old cells before they are placed again; removeWidget takes them
        // out of the layout but neither hides nor deletes them.
        for (QWidget *f : std::as_const(m_fields))
            m_grid->removeWidget(f);
        const int columns = wide ? 2 : 1;
        // The fourth field, index 3, goes to row 1, column 1 with two columns and to row 3, column
        // 0 with one.
        for (int i = 0; i < m_fields.size(); ++i)
            m_grid->addWidget(m_fields.at(i), i / columns, i % columns);
        m_grid->setColumnStretch(0, 1);
        // With one column the second must not stretch, or it would take half the width while
        // empty.
        m_grid->setColumnStretch(1, wide ? 1 : 0);
    }

    // Kept in reading order, because the grid's cells change with the width. The widgets are owned
    // by their Qt parent, not by this list.
    QList<QWidget *> m_fields;
    QGridLayout *m_grid;
    bool m_wide = false;
};

// "trend/0/2" becomes "trend", "0" and "2": the stage, its first child and that child's third
// child.
QStringList splitPath(const QString &path)
{
    return path.split(u'/');
}

// Returns a copy of the node with the mutation applied to the descendant that the remaining path
// names. With "1" and "0" left it takes child 1, calls itself with "0", takes child 0, and runs
// the mutation there because nothing is left.
QJsonObject updatedNode(QJsonObject node, QStringList rest, const StrategyRuleEditor::Mutation &mutation)
{
    if (rest.isEmpty()) {
        mutation(node);
        return node;
    }
    QJsonArray children = node.value(u"children").toArray();
    const int index = rest.takeFirst().toInt();
    // A position that no longer exists leaves the node as it was, and the mutation does not run.
    if (index < 0 || index >= children.size())
        return node;
    // JSON values are copies, so the changed child must go back into the array and the array into
    // the node, at each level on the way up. Without this the change would be lost.
    children[index] = updatedNode(children.at(index).toObject(), rest, mutation);
    node.insert(QStringLiteral("children"), children);
    return node;
}

// Applies a mutation to the node at a path and stores the whole stage again. The first part names
// the stage; a path with nothing after it changes the stage's root group. A stage missing from the
// document starts as an empty object.
void updateAt(QJsonObject &rules, const QString &path, const StrategyRuleEditor::Mutation &mutation)
{
    QStringList parts = splitPath(path);
    const QString stage = parts.takeFirst();
    rules.insert(stage, updatedNode(rules.value(stage).toObject(), parts, mutation));
}

QString kindHelp(const QString &kind)
{
    if (kind == u"signedDelta")
        return QStringLiteral("Delta is signed toward the trade: positive supports Buy or Sell. Multiple candles are summed.");
    if (kind == u"blockPressure")
        return QStringLiteral("Buy setups use buyers %, Sell setups use sellers %.");
    if (kind == u"rsi")
        return QStringLiteral("RSI uses its raw 0–100 value. Use Buy/Sell groups for separate directional thresholds.");
    return QStringLiteral("Trends and candle direction follow the trade side. Trends use the latest closed candle. Events match "
                          "within the chosen lookback; delta sums that window.");
}

// The last label serves whatever kind is not named above, so a new numeric kind needs its own case
// here if that wording does not fit it.
QString thresholdLabel(const QString &kind)
{
    if (kind == u"blockPressure")
        return QStringLiteral("Control threshold · %");
    if (kind == u"rsi")
        return QStringLiteral("RSI threshold");
    return QStringLiteral("Signed delta threshold");
}

// What choosing a kind does to a condition.
void chooseKind(QJsonObject &node, const QString &kind)
{
    node.insert(QStringLiteral("kind"), kind);
    // The threshold of the former kind has another scale, so it is replaced, not kept: 800 fits a
    // summed delta but lies outside RSI's range of 0 to 100. Kinds without a threshold get 1.
    int value = 1;
    if (kind == u"blockPressure")
        value = 55;
    else if (kind == u"signedDelta")
        value = 800;
    else if (kind == u"rsi")
        value = 50;
    node.insert(QStringLiteral("value"), value);
    // Both sets of comparisons in condition() contain gte, while gt and lte exist for numeric
    // kinds alone. Going back to gte keeps the box from showing no choice after a switch of kind.
    node.insert(QStringLiteral("compare"), QStringLiteral("gte"));
    // The lookback field is disabled for these kinds, so a larger number left from the former kind
    // could not be corrected by the user.
    if (!windowedRule(kind))
        node.insert(QStringLiteral("lookback"), 1);
    // Block kinds offer the entry timeframe alone, in a disabled box, so a higher timeframe chosen
    // earlier has to be reset here.
    if (blockRule(kind)) {
        node.insert(QStringLiteral("frame"), QStringLiteral("chart"));
        node.insert(QStringLiteral("lookback"), 1);
    }
}

// Text that is not a whole number is stored as null. The key stays in the object, where an
// undefined value would remove it, and the field shows empty at the next build.
QJsonValue wholeOrNothing(const QString &t)
{
    const auto n = ruleWholeNumber(t);
    return n ? QJsonValue(*n) : QJsonValue();
}

} // namespace

// Works on its own clone of the document, so leaving without saving does not touch the caller's
// rules. The scroll area and the timer must exist before rebuild() runs, because it fills the one
// and reviewCard() asks the other whether a notice is still due.
StrategyRuleEditor::StrategyRuleEditor(const QJsonValue &document, QString timeframe, Save onSave,
                                       std::function<void(bool)> onClose, QWidget *parent)
    : QWidget(parent)
    , m_rules(cloneStrategyRules(document))
    , m_timeframe(std::move(timeframe))
    , m_onSave(std::move(onSave))
    , m_onClose(std::move(onClose))
    , m_scroll(new QScrollArea(this))
    , m_noticeTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("strategy-rule-editor"));
    markHasAppBar(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(titleBar());
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll, 1);
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(kNoticeMs);
    // The timer outlives the single builds of the page, so it looks up the current notice when it
    // fires instead of holding on to the one that was shown at the start.
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        if (m_notice)
            m_notice->hide();
    });
    rebuild();
}

// Sits above the scroll area and is made once, so a rebuild does not replace it.
QWidget *StrategyRuleEditor::titleBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 16, 6);
    auto *back = new QToolButton;
    back->setObjectName(keyed("back"));
    back->setAutoRaise(true);
    back->setIcon(glyphIcon(kBackGlyph, 20, dezThemeOf(this).primary(), IconFont::material));
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, [this] {
        // The bar is outside the column that applySaving() disables, so it has to check for a
        // running save itself. Leaving reports false, and unsaved changes go with the page.
        if (!m_saving && m_onClose)
            m_onClose(false);
    });
    row->addWidget(back);
    auto *title = text(QStringLiteral("Tressane · Advanced rules"), TextRole::titleLarge);
    title->setObjectName(keyed("title"));
    row->addWidget(title, 1);
    return bar;
}

// For changes that alter which controls exist or what they offer. The mutation receives the whole
// document, not one node; an error from an earlier attempt is dropped because it may no longer
// apply.
void StrategyRuleEditor::change(const Mutation &mutation)
{
    mutation(m_rules);
    m_error.reset();
    ++m_changeCount;
    rebuild();
}

// For typed values. It leaves the controls alone, because a rebuild would replace the field under
// the cursor at each keystroke. The mutation receives the node at the path, and an error already
// shown stays.
void StrategyRuleEditor::edit(const QString &path, const Mutation &mutation)
{
    updateAt(m_rules, path, mutation);
    refreshReview();
}

// Builds all cards from m_rules and swaps them in for the old page. Widgets carry no state of
// their own across builds, so whatever must survive has to be in the document or in a member.
void StrategyRuleEditor::rebuild()
{
    // Read before the old page goes and set again once the new one is in place, so that a change
    // far down does not send the user back to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto *host = new QWidget;
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(16, 16, 16, 24);
    auto *content = new QWidget;
    content->setMaximumWidth(kMaxWidth);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(introCard());
    layout->addWidget(sequenceCard());
    for (int i = 0; i < strategyRuleStages().size(); ++i)
        layout->addWidget(stageCard(i));
    layout->addWidget(reviewCard());
    layout->addStretch(1);
    centre->addWidget(content, 1, Qt::AlignHCenter | Qt::AlignTop);
    // The old page may hold the control whose signal asked for this build.
    if (QWidget *old = m_scroll->takeWidget()) {
        // setWidget would delete a page still in place at once. takeWidget passes its ownership
        // here, so it can be hidden now and deleted when control is back in the event loop.
        old->hide();
        old->deleteLater();
    }
    m_column = host;
    m_scroll->setWidget(host);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // reviewCard() has just pointed the members at new, still empty widgets. These two calls fill
    // in the summary and the error and carry a running save over to the new buttons.
    refreshReview();
    applySaving();
}

// The switch is on for a JSON true alone: a text "true" or the number 1 reads as off. Toggling it
// changes just that flag, so the stages below keep their conditions while it is off.
QWidget *StrategyRuleEditor::introCard()
{
    auto *body = kitColumn({
        new Eyebrow(QStringLiteral("KELVARO TRESSANE FOR LIFE")),
        text(QStringLiteral("Build the sequence you want"), TextRole::titleLarge),
        text(QStringLiteral("Use Kelvaro Concept and Velmora conditions as filters, retests and confirmations. Entry timeframe: ")
                 + m_timeframe + QStringLiteral(". Rules calculate privately on the company engine."),
             TextRole::bodyMedium, true),
        switchRow(QStringLiteral("Use advanced condition workflow"),
                  QStringLiteral("Advanced mode replaces entry checks with the stages below. Off restores original logic. Risk, "
                                 "targets and exits keep their existing settings."),
                  m_rules.value(u"enabled").toBool(false) && m_rules.value(u"enabled").isBool(), keyed("enabled"),
                  [this](bool on) { change([on](QJsonObject &r) { r.insert(QStringLiteral("enabled"), on); }); }),
    }, 10);
    return card(body);
}

QWidget *StrategyRuleEditor::sequenceCard()
{
    // The lifetime lies at the top of the document and not in a stage, so it is written directly
    // instead of through edit(), which expects a path. As there, only the review is refreshed and
    // the field keeps its cursor.
    auto *expiry = field(m_rules.value(u"expiryBars"), Qt::ImhDigitsOnly, keyed("expiry"), [this](const QString &t) {
        m_rules.insert(QStringLiteral("expiryBars"), wholeOrNothing(t));
        refreshReview();
    });
    const QJsonValue retest = m_rules.value(u"entryOnRetestBar");
    auto *body = kitColumn({
        text(QStringLiteral("How the sequence runs"), TextRole::titleMedium),
        text(QStringLiteral("1. Trend must pass throughout the wait.\n2. Setup arms an existing, confirmed order block.\n3. A later "
                            "closed candle must satisfy the retest stage.\n4. Entry confirmation creates one signal per visit. "
                            "Leaving the block allows a fresh setup. An invalidated block cancels the wait."),
             TextRole::bodyMedium),
        text(QStringLiteral("Conditions mirror buy/sell direction unless you add Buy setup or Sell setup. Delta and control "
                            "percentages are estimates from candle data. Higher timeframes use complete UTC buckets; incomplete "
                            "or missing data never passes a condition."),
             TextRole::bodySmall, true),
        labelled(QStringLiteral("Setup lifetime · entry candles"), expiry),
        switchRow(QStringLiteral("Allow confirmation on the retest candle"), {}, retest.isBool() && retest.toBool(), keyed("retest-bar"),
                  [this](bool on) { change([on](QJsonObject &r) { r.insert(QStringLiteral("entryOnRetestBar"), on); }); }),
    }, 10);
    return card(body);
}

QWidget *StrategyRuleEditor::stageCard(int index)
{
    // Matched to strategyRuleStages() by position: a new stage needs its hint here, at the same
    // place, or at(index) goes out of range.
    static const QStringList hints{
        QStringLiteral("Optional. Every active setup must keep this filter."),
        QStringLiteral("Required. Decide which confirmed order block qualifies."),
        QStringLiteral("Optional. Leave empty to skip the waiting stage."),
        QStringLiteral("Required. Decide when the qualified setup becomes an entry."),
    };
    const StrategyRuleStage &stage = strategyRuleStages().at(index);
    auto *heading = text(QString::number(index + 1) + QStringLiteral(". ") + stage.label, TextRole::titleMedium);
    heading->setObjectName(keyed("stage", stage.key));
    // The stage key is the root of the paths below it. A stage missing from the document shows as
    // an empty group at depth 0.
    auto *body = kitColumn({heading, text(hints.at(index), TextRole::bodySmall, true),
                            group(m_rules.value(stage.key).toObject(), 0, stage.key)}, 10);
    return card(body);
}

// Draws one group and calls itself for groups inside it, adding the child's position to the path
// at each level. Handlers keep the path and not the node, which is just a copy; the paths stay
// right because adding or removing a child builds the page again. The root group of a stage has no
// outline, as its card already frames it.
QWidget *StrategyRuleEditor::group(const QJsonObject &node, int depth, const QString &path)
{
    const QJsonArray children = node.value(u"children").toArray();
    QWidget *box = depth > 0 ? new GroupBox : new QWidget;
    box->setObjectName(keyed("group", path));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(depth > 0 ? QMargins(12, 12, 12, 12) : QMargins());
    layout->setSpacing(10);
    layout->addWidget(labelled(QStringLiteral("Match conditions"),
                               choice({{QStringLiteral("ALL · every condition"), QStringLiteral("all")},
                                       {QStringLiteral("ANY · at least one condition"), QStringLiteral("any")}},
                                      node.value(u"op").toString(), keyed("op", path), [this, path](const QString &op) {
                                          change([path, op](QJsonObject &r) {
                                              updateAt(r, path, [op](QJsonObject &n) { n.insert(QStringLiteral("op"), op); });
                                          });
                                      })));
    if (children.isEmpty())
        layout->addWidget(text(QStringLiteral("No conditions in this stage."), TextRole::bodySmall, true));
    for (int i = 0; i < children.size(); ++i) {
        const QJsonObject child = children.at(i).toObject();
        // Positions count from 0 in the path and from 1 in the heading: the second child of
        // "trend" is "trend/1" and reads "2."
        const QString childPath = path + u'/' + QString::number(i);
        const bool isGroup = ruleGroup(child);
        auto *header = new QWidget;
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(text(QString::number(i + 1) + QStringLiteral(". ")
                                + (isGroup ? QStringLiteral("Condition group") : QStringLiteral("Indicator condition")),
                            TextRole::titleSmall),
                       1);
        auto *remove = new QToolButton;
        remove->setObjectName(keyed("remove", childPath));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove condition"));
        remove->setIcon(glyphIcon(kRemoveGlyph, 18, dezThemeOf(this).mutedColour(), IconFont::material));
        connect(remove, &QToolButton::clicked, this, [this, path, i] {
            change([path, i](QJsonObject &r) {
                updateAt(r, path, [i](QJsonObject &n) {
                    QJsonArray list = n.value(u"children").toArray();
                    // Does nothing if the list has become too short for this position.
                    if (i < list.size())
                        list.removeAt(i);
                    n.insert(QStringLiteral("children"), list);
                });
            });
        });
        row->addWidget(remove);
        layout->addWidget(header);
        layout->addWidget(isGroup ? group(child, depth + 1, childPath) : condition(child, childPath));
    }
    // A full group disables both ways of adding, since conditions and groups share one limit.
    const bool room = children.size() < kStrategyRuleMaxChildren;
    auto *actions = new QHBoxLayout;
    auto *addCondition = button(QStringLiteral("Add condition"), KitButtonLook::outlined, keyed("add-condition", path));
    addCondition->setEnabled(room);
    connect(addCondition, &QPushButton::clicked, this, [this, path] {
        change([path](QJsonObject &r) {
            updateAt(r, path, [](QJsonObject &n) {
                QJsonArray list = n.value(u"children").toArray();
                list.append(ruleCondition(QStringLiteral("ax")));
                n.insert(QStringLiteral("children"), list);
            });
        });
    });
    actions->addWidget(addCondition);
    // A new group would sit one level deeper, so the deepest permitted level offers conditions
    // alone. With a limit of 3, depths 0 and 1 would show this button and depth 2 would not.
    if (depth < kStrategyRuleMaxDepth - 1) {
        auto *addGroup = button(QStringLiteral("Add group"), KitButtonLook::outlined, keyed("add-group", path));
        addGroup->setEnabled(room);
        connect(addGroup, &QPushButton::clicked, this, [this, path] {
            change([path](QJsonObject &r) {
                updateAt(r, path, [](QJsonObject &n) {
                    QJsonArray list = n.value(u"children").toArray();
                    // A new group starts with one condition, so it is not empty from the outset.
                    list.append(QJsonObject{{QStringLiteral("op"), QStringLiteral("any")},
                                            {QStringLiteral("children"), QJsonArray{ruleCondition(QStringLiteral("ax"))}}});
                    n.insert(QStringLiteral("children"), list);
                });
            });
        });
        actions->addWidget(addGroup);
    }
    actions->addStretch(1);
    layout->addLayout(actions);
    return box;
}

// Builds the controls of one condition. Kind, timeframe and comparison rebuild the page when
// chosen, since the kind decides which other controls exist and are enabled; threshold and
// lookback go through edit() because they are typed.
QWidget *StrategyRuleEditor::condition(const QJsonObject &node, const QString &path)
{
    const QString kind = node.value(u"kind").toString();
    const bool block = blockRule(kind);
    const bool numeric = numericRule(kind);
    // Joins the two steps a pick needs: finding the node by its path and building the page again.
    const auto changeNode = [this, path](Mutation mutation) {
        change([path, mutation](QJsonObject &r) { updateAt(r, path, mutation); });
    };

    QList<std::pair<QString, QString>> kinds;
    for (const StrategyRuleKind &k : strategyRuleKinds())
        kinds.append({k.label, k.key});
    auto *kindChoice = choice(kinds, kind, keyed("kind", path), [changeNode](const QString &chosen) {
        changeNode([chosen](QJsonObject &n) { chooseKind(n, chosen); });
    });
    // Sizes the box by a fixed 12 characters instead of its longest label, so long kind names do
    // not force a narrow page wider.
    kindChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    kindChoice->setMinimumContentsLength(12);

    QList<std::pair<QString, QString>> frames{{QStringLiteral("Entry timeframe"), QStringLiteral("chart")}};
    const qint64 entry = strategyRuleStep(m_timeframe);
    // Offers timeframes that are whole multiples of the entry one. From 900 seconds, 3600 fits and
    // 300 is too short; from 2700, 3600 leaves a rest of 900 and is dropped. An entry step below 1
    // leaves just the entry timeframe and also keeps the remainder from dividing by zero.
    if (!block && entry >= 1) {
        for (const StrategyRuleFrame &frame : strategyRuleFrames()) {
            if (frame.key != u"chart" && frame.seconds >= entry && frame.seconds % entry == 0)
                frames.append({frame.key + QStringLiteral(" · closed UTC candle"), frame.key});
        }
    }
    auto *frameChoice = choice(frames, node.value(u"frame").toString(), keyed("frame", path), [changeNode](const QString &frame) {
        changeNode([frame](QJsonObject &n) { n.insert(QStringLiteral("frame"), frame); });
    });
    frameChoice->setEnabled(!block);

    // Kinds without a threshold store their yes or no in the same key: gte means the condition
    // must match and lt that it must not.
    const QList<std::pair<QString, QString>> compares =
        numeric ? QList<std::pair<QString, QString>>{{QStringLiteral("At least ≥"), QStringLiteral("gte")},
                                                      {QStringLiteral("Greater than >"), QStringLiteral("gt")},
                                                      {QStringLiteral("At most ≤"), QStringLiteral("lte")},
                                                      {QStringLiteral("Less than <"), QStringLiteral("lt")}}
                : QList<std::pair<QString, QString>>{{QStringLiteral("Must match"), QStringLiteral("gte")},
                                                      {QStringLiteral("Must not match"), QStringLiteral("lt")}};
    auto *compareChoice = choice(compares, node.value(u"compare").toString(), keyed("compare", path), [changeNode](const QString &c) {
        changeNode([c](QJsonObject &n) { n.insert(QStringLiteral("compare"), c); });
    });

    QList<QWidget *> fields{labelled(QStringLiteral("Timeframe"), frameChoice), labelled(QStringLiteral("Comparison"), compareChoice)};
    if (numeric) {
        auto *threshold = field(node.value(u"value"), Qt::ImhFormattedNumbersOnly, keyed("value", path), [this, path](const QString &t) {
            // Half-typed text such as a lone minus sign is no number yet, so the value is null
            // until the text can be read.
            const auto n = ruleNumber(t);
            edit(path, [n](QJsonObject &c) { c.insert(QStringLiteral("value"), n ? *n : QJsonValue()); });
        });
        fields.append(labelled(thresholdLabel(kind), threshold));
    }
    auto *lookback = field(node.value(u"lookback"), Qt::ImhDigitsOnly, keyed("lookback", path), [this, path](const QString &t) {
        edit(path, [t](QJsonObject &c) { c.insert(QStringLiteral("lookback"), wholeOrNothing(t)); });
    });
    // Kinds that look at a single candle still show the field, but disabled.
    lookback->setEnabled(windowedRule(kind));
    fields.append(labelled(QStringLiteral("Lookback / delta sum · candles"), lookback));

    auto *help = text(kindHelp(kind), TextRole::bodySmall, true);
    help->setObjectName(keyed("help", path));
    auto *view = kitColumn({labelled(QStringLiteral("Indicator condition"), kindChoice), new ConditionFields(fields), help}, 10);
    view->setObjectName(keyed("condition", path));
    return view;
}

// Makes the summary, the messages and the buttons, and replaces the members that pointed into the
// former page. The summary and error are left empty here for refreshReview() to fill.
QWidget *StrategyRuleEditor::reviewCard()
{
    auto *lines = new QWidget;
    m_reviewLines = new QVBoxLayout(lines);
    m_reviewLines->setContentsMargins(0, 0, 0, 0);
    m_reviewLines->setSpacing(6);
    auto *errorLine = text(QString(), TextRole::bodyMedium);
    errorLine->setObjectName(keyed("error"));
    errorLine->setColour(argb(dezThemeOf(this).scheme.error));
    m_errorLine = errorLine;
    auto *notice = text(QStringLiteral("Rule preset copied. Indicator source is not included."), TextRole::bodySmall, true);
    notice->setObjectName(keyed("notice"));
    // A rebuild within the four seconds after a copy must not cut the notice short, so the running
    // timer decides whether the new one is visible.
    notice->setVisible(m_noticeTimer->isActive());
    m_notice = notice;

    m_saveButton = button(QStringLiteral("Save research rules"), KitButtonLook::filled, keyed("save"));
    // The tasks run detached, with nobody awaiting them, so each handles its own failures and
    // checks that the editor still exists after waiting.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(save()); });
    m_copyButton = button(QStringLiteral("Copy rule preset"), KitButtonLook::outlined, keyed("copy"));
    connect(m_copyButton, &QPushButton::clicked, this, [this] { startDetached(copyPreset()); });
    m_importButton = button(QStringLiteral("Import from clipboard"), KitButtonLook::outlined, keyed("import"));
    connect(m_importButton, &QPushButton::clicked, this, [this] { startDetached(importRules()); });
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_saveButton);
    row->addWidget(m_copyButton);
    row->addWidget(m_importButton);
    row->addStretch(1);

    auto *body = kitColumn({
        text(QStringLiteral("Review your rules"), TextRole::titleMedium),
        lines,
        text(QStringLiteral("Saving changes research rules only. Run the historical test again. An account keeps its reviewed "
                            "strategy revision until you save the new rules to that account and review Start."),
             TextRole::bodySmall, true),
        errorLine,
        buttons,
        notice,
    }, 10);
    return card(body);
}

// Brings the summary and the error line in step with m_rules and m_error. It runs at each
// keystroke in a number field, so it touches nothing outside the review card.
void StrategyRuleEditor::refreshReview()
{
    if (m_reviewLines) {
        while (QLayoutItem *item = m_reviewLines->takeAt(0)) {
            // takeAt hands over the layout item alone; the label would stay a child of the card
            // and remain visible if it were not deleted too.
            delete item->widget();
            delete item;
        }
        for (const QString &line : strategyRuleSummary(m_rules)) {
            auto *t = text(line, TextRole::bodyMedium);
            t->setObjectName(keyed("summary-line"));
            m_reviewLines->addWidget(t);
        }
    }
    if (m_errorLine) {
        m_errorLine->setText(m_error.value_or(QString()));
        m_errorLine->setVisible(m_error.has_value());
    }
}

// Shows m_saving on the current widgets. It must run after each change of that flag and after each
// rebuild, since new widgets start out enabled.
void StrategyRuleEditor::applySaving()
{
    // Disables the fields and buttons inside as well. Those disabled for a reason of their own,
    // such as a block condition's timeframe, stay so when the column is enabled again.
    if (m_column)
        m_column->setEnabled(!m_saving);
    if (m_saveButton) {
        m_saveButton->setText(m_saving ? QStringLiteral("Saving rules…") : QStringLiteral("Save research rules"));
        m_saveButton->setEnabled(!m_saving);
    }
    if (m_copyButton)
        m_copyButton->setEnabled(!m_saving);
    if (m_importButton)
        m_importButton->setEnabled(!m_saving);
}

// Reads the summary back from the labels on the page, so it returns what is displayed and not a
// newly worked out text. It is empty before the review card exists.
QStringList StrategyRuleEditor::reviewLines() const
{
    QStringList out;
    if (!m_reviewLines)
        return out;
    for (int i = 0; i < m_reviewLines->count(); ++i) {
        if (auto *t = qobject_cast<DezText *>(m_reviewLines->itemAt(i)->widget()))
            out.append(t->text());
    }
    return out;
}

// Checks, locks, saves and closes, in that order. A failure at either step leaves the page open
// with its sentence in the error line and the rules as they were typed.
QCoro::Task<> StrategyRuleEditor::save()
{
    if (m_saving)
        co_return;
    // Ends an edit in progress before the document is read.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // Checked before the lock is set, so refused rules leave the page usable and the callback is
    // not called.
    if (const auto sentence = strategyRulesError(m_rules, m_timeframe)) {
        m_error = sentence;
        refreshReview();
        co_return;
    }
    m_saving = true;
    m_error.reset();
    refreshReview();
    applySaving();
    // The page can be destroyed while the save is awaited. The pointer detects that, and the local
    // copy keeps the callback alive until it has finished.
    QPointer<StrategyRuleEditor> self(this);
    const Save onSave = m_onSave;
    std::exception_ptr failure;
    try {
        if (onSave) {
            // The callback gets a clone, so it does not share a document with the editor. Without
            // a callback this step is skipped and the page closes as saved.
            auto saving = onSave(cloneStrategyRules(m_rules));
            co_await std::move(saving);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is held until here, so that no member is touched before the editor is known to
    // exist.
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = failureSentence(failure);
        refreshReview();
        applySaving();
        co_return;
    }
    applySaving();
    // Comes last because closing may destroy this page; nothing of the editor is used afterwards.
    if (m_onClose)
        m_onClose(true);
}

// Replaces the rules with a preset from the clipboard. Reading the clipboard and reading the
// preset share one try block, so a failure in either leaves m_rules untouched and shows its
// reason.
QCoro::Task<> StrategyRuleEditor::importRules()
{
    if (m_saving)
        co_return;
    QPointer<StrategyRuleEditor> self(this);
    // Copied because the member may be gone once the clipboard answers.
    const QString timeframe = m_timeframe;
    std::optional<QString> refusal;
    QJsonObject copy;
    try {
        auto reading = clipboardText().read();
        const QString clip = co_await std::move(reading);
        copy = readRulePreset(clip, timeframe);
    } catch (...) {
        refusal = failureSentence(std::current_exception());
    }
    if (!self)
        co_return;
    if (refusal) {
        m_error = QStringLiteral("Could not import rules: ") + *refusal;
        refreshReview();
        co_return;
    }
    // The preset takes the place of the whole document, including the switches and the lifetime,
    // so nothing of the former rules is mixed in.
    change([copy](QJsonObject &r) { r = copy; });
}

// Copies the rules as they stand, without the check that saving makes, so an unfinished set can be
// copied too.
QCoro::Task<> StrategyRuleEditor::copyPreset()
{
    QPointer<StrategyRuleEditor> self(this);
    std::optional<QString> failed;
    try {
        // The text is made before the first wait, so it holds the rules as they were when the
        // button was pressed.
        auto writing = clipboardText().write(rulePresetText(m_rules));
        co_await std::move(writing);
    } catch (...) {
        failed = failureSentence(std::current_exception());
    }
    if (!self)
        co_return;
    if (failed) {
        m_error = *failed;
        refreshReview();
        co_return;
    }
    if (m_notice)
        m_notice->show();
    // Starting a running timer begins its time again, so a second copy keeps the notice for a full
    // four seconds more.
    m_noticeTimer->start();
}

// Opens the editor as a page and resumes when that page is popped; true means the rules were
// saved. The document, timeframe and callback are taken by value, because they must outlast the
// wait. With no page stack around the context it returns false, the same as leaving without
// saving.
QCoro::Task<bool> showStrategyRuleEditor(const QWidget *context, QJsonValue document, QString timeframe,
                                         StrategyRuleEditor::Save onSave)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack)
        co_return false;
    // Held weakly, since the page's close handler may run after the stack is gone, and it then
    // does nothing.
    QPointer<DezPageStack> held(stack);
    PageBuilder builder = [held, document, timeframe, onSave]() -> QWidget * {
        return new StrategyRuleEditor(document, timeframe, onSave, [held](bool saved) {
            if (held)
                held->pop(saved ? QVariant(true) : QVariant());
        });
    };
    auto pushed = stack->push(workspacePageRoute(context, std::move(builder)));
    const QVariant result = co_await std::move(pushed);
    // Leaving without a save pops an empty QVariant, which reads as false.
    co_return result.toBool();
}

} // namespace dez

#include "moc_strategy_rule_editor.cpp"
