/*
 * Edits a plan that closes a trade at three R levels, and tells whether stored settings already
 * follow the indicator's levels. editDarevidExits() pushes a DarevidExitEditor page and awaits it;
 * the page fills five text fields from the saved plan or the indicator, and save() checks them.
 * Its close callback pops the page, and the popped value is what the coroutine goes on with.
 * Settings travel as QJsonObject copies, so the caller's own object is not altered.
 */
#include "kelvaro_workspace/ui/terminal/darevid_exit_editor.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

const QString kDarevidLevelsKey = QStringLiteral("partialLevels");

// The target's number is its own fallback: with {"tp1":1.2} the three targets are 1.2, 2 and 3.
double darevidIndicatorTarget(const QJsonObject &indicator, int n)
{
    return number(indicator.value(QStringLiteral("tp%1").arg(n))).value_or(double(n));
}

// The tolerance keeps a level equal after small floating-point differences; 2 against 2.2 still
// differs. A missing number matches nothing.
bool sameDarevidLevel(std::optional<double> a, double b)
{
    return a && std::fabs(*a - b) < 1e-9;
}

// Twelve significant digits in 'g' form drop trailing zeros and binary noise: 3.0 reads "3", and
// 0.1 + 0.2 reads "0.3".
QString exitNumberText(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

bool darevidTargetsMatch(const QJsonObject &strategy, const QJsonObject &indicator)
{
    // Only the JSON boolean true counts as on; a missing key, 1 or "true" does not.
    if (strategy.value(QStringLiteral("partialEnabled")) != QJsonValue(true))
        return false;
    const QJsonArray list = strategy.value(kDarevidLevelsKey).toArray();
    const QList<QJsonObject> levels = objects(strategy.value(kDarevidLevelsKey));
    // The raw array is counted as well as the objects read from it, so a third entry that is no
    // object, as in [{"rr":1},{"rr":2},5], also refuses the match. The test makes at(0) and at(1)
    // below valid too.
    if (levels.size() != 2 || list.size() != 2)
        return false;
    return sameDarevidLevel(number(levels.at(0).value(QStringLiteral("rr"))), darevidIndicatorTarget(indicator, 1))
        && sameDarevidLevel(number(levels.at(1).value(QStringLiteral("rr"))), darevidIndicatorTarget(indicator, 2))
        && sameDarevidLevel(number(strategy.value(QStringLiteral("rr"))), darevidIndicatorTarget(indicator, 3));
}

DarevidExitEditor::DarevidExitEditor(QJsonObject strategy, QJsonObject indicator,
                                     std::function<void(std::optional<QJsonObject>)> onClose, QWidget *parent)
    : QWidget(parent)
    , m_strategy(std::move(strategy))
    , m_indicator(std::move(indicator))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("darevid-exits"));
    // A saved plan of two partial closes is where the member left it; otherwise the indicator's.
    const QList<QJsonObject> levels = objects(m_strategy.value(kDarevidLevelsKey));
    // The size test also guards levels.at(0) and levels.at(1) below; a plan of one or three levels
    // opens from the indicator instead.
    const bool saved = m_strategy.value(QStringLiteral("partialEnabled")) == QJsonValue(true) && levels.size() == 2;
    QStringList texts;
    if (saved) {
        texts << textValue(levels.at(0).value(QStringLiteral("rr")), QString())
              << textValue(levels.at(1).value(QStringLiteral("rr")), QString())
              << textValue(m_strategy.value(QStringLiteral("rr")), exitNumberText(darevidIndicatorTarget(m_indicator, 3)))
              << textValue(levels.at(0).value(QStringLiteral("percent")), QString())
              << textValue(levels.at(1).value(QStringLiteral("percent")), QString());
    } else {
        // Shares of 33 and 33 leave 34% for TP3.
        texts << exitNumberText(darevidIndicatorTarget(m_indicator, 1)) << exitNumberText(darevidIndicatorTarget(m_indicator, 2))
              << exitNumberText(darevidIndicatorTarget(m_indicator, 3)) << QStringLiteral("33") << QStringLiteral("33");
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 28);
    column->setSpacing(14);

    auto *bar = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("darevid-exits-back"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_closed)
            return;
        // Set before the callback runs, so the editor already counts as closed if the callback
        // leads back here. Back and a successful save() share this flag, and the callback runs at
        // most once.
        m_closed = true;
        if (m_onClose)
            m_onClose(std::nullopt);
    });
    bar->addWidget(back);
    bar->addWidget(new DezText(QStringLiteral("TP1 / TP2 / TP3 partial closes"), TextStyle{20, 700}), 1);
    column->addLayout(bar);
    auto *intro = new DezText(QStringLiteral("Close part of the position at TP1 and TP2; the rest closes at TP3, the final "
                                             "target. Levels are in R, shares in percent of the original size."),
                              TextRole::bodyMedium);
    intro->setMuted(true);
    column->addWidget(intro);

    const QStringList labels{QStringLiteral("TP1 · R"), QStringLiteral("TP2 · R"), QStringLiteral("TP3 (final) · R"),
                             QStringLiteral("TP1 close · %"), QStringLiteral("TP2 close · %")};
    const QStringList keys{QStringLiteral("tp1"), QStringLiteral("tp2"), QStringLiteral("tp3"), QStringLiteral("tp1-percent"),
                           QStringLiteral("tp2-percent")};
    auto *fields = new QWidget;
    auto *grid = new QVBoxLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    // Index i means the same field in labels, keys and texts. m_fields keeps that order, and the
    // rest of the class reads it by number: 0 to 2 are targets, 3 and 4 shares.
    for (int i = 0; i < labels.size(); ++i) {
        auto *field = new SettingField(labels.at(i), texts.at(i), QStringLiteral("darevid-exits-") + keys.at(i));
        // The hints shape an on-screen keyboard but do not refuse typed text, so save() still has
        // to check each value.
        field->input()->setInputMethodHints(i < 3 ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
        // Connected only after the field has its first text: refreshRemainder() reads fields 3 and
        // 4 and m_remainder, which do not all exist while this loop runs.
        connect(field->input(), &QLineEdit::textChanged, this, &DarevidExitEditor::refreshRemainder);
        m_fields.append(field);
        grid->addWidget(field);
    }
    auto *remainder = new DezText(QString(), TextRole::bodyMedium);
    remainder->setObjectName(QStringLiteral("darevid-exits-remainder"));
    m_remainder = remainder;
    grid->addWidget(remainder);
    auto *copy = new QPushButton(QStringLiteral("Copy Darevid target levels"));
    copy->setObjectName(QStringLiteral("darevid-exits-copy"));
    connect(copy, &QPushButton::clicked, this, &DarevidExitEditor::copyIndicatorLevels);
    grid->addWidget(copy, 0, Qt::AlignLeft);
    column->addWidget(new GlassCard(fields));

    auto *errorLine = new DezText(QString(), TextRole::bodyMedium);
    errorLine->setObjectName(QStringLiteral("darevid-exits-error"));
    errorLine->setColour(argb(tone::lossRed), true);
    errorLine->hide();
    m_errorLine = errorLine;
    column->addWidget(errorLine);
    auto *saveButton = new QPushButton(QStringLiteral("Save exit plan"));
    saveButton->setObjectName(QStringLiteral("darevid-exits-save"));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton, 0, Qt::AlignLeft);
    column->addStretch(1);
    outer->addWidget(centredScrollArea(content, 720), 1);
    // The first fill of the remainder line, now that the five fields and the label exist.
    refreshRemainder();
}

void DarevidExitEditor::copyIndicatorLevels()
{
    // Only the R fields are overwritten; the shares stay as typed, and nothing leaves the page
    // before save().
    for (int i = 0; i < 3; ++i)
        m_fields.at(i)->input()->setText(exitNumberText(darevidIndicatorTarget(m_indicator, i + 1)));
}

void DarevidExitEditor::refreshRemainder()
{
    // This line only informs; the limits are checked in save(). Shares of 50 and 25 show 25%, and
    // a share that does not read as a number brings the general sentence back.
    const std::optional<double> a = typedNumber(m_fields.at(3)->text());
    const std::optional<double> b = typedNumber(m_fields.at(4)->text());
    m_remainder->setText(a && b ? QStringLiteral("TP3 closes the remaining %1% of the original size.")
                                      .arg(QString::number(100 - *a - *b, 'g', 12))
                                : QStringLiteral("TP3 closes what remains of the original size."));
}

void DarevidExitEditor::setError(const std::optional<QString> &sentence)
{
    // The stored sentence and the label change together, so error() agrees with what the page
    // shows; std::nullopt clears both.
    m_error = sentence;
    m_errorLine->setText(sentence.value_or(QString()));
    m_errorLine->setVisible(sentence.has_value());
}

bool DarevidExitEditor::save()
{
    if (m_closed)
        return false;
    // The checks below run in field order and stop at the first failure, which leaves the page
    // open with the typed texts intact.
    std::optional<double> values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = typedNumber(m_fields.at(i)->text());
    for (int i = 0; i < 3; ++i) {
        if (!values[i] || *values[i] <= 0) {
            setError(QStringLiteral("Enter each target as a number of R above 0."));
            return false;
        }
    }
    // The loop above has returned for any empty target, so these can be dereferenced. The order is
    // strict: 1, 2, 2 is refused.
    if (!(*values[0] < *values[1] && *values[1] < *values[2])) {
        setError(QStringLiteral("Each target must lie beyond the one before: TP1 below TP2, TP2 below TP3."));
        return false;
    }
    for (int i = 3; i < 5; ++i) {
        // Truncation finds a fraction: 33.5 becomes 33, which differs. Whole values also keep the
        // qint64 casts below exact.
        if (!values[i] || *values[i] < 1 || std::trunc(*values[i]) != *values[i]) {
            setError(QStringLiteral("Enter the TP1 and TP2 shares as whole percents of at least 1."));
            return false;
        }
    }
    // Shares of 60 and 40 make 100 and are refused; 60 and 39 pass and leave 1%.
    if (*values[3] + *values[4] >= 100) {
        setError(QStringLiteral("TP1 and TP2 together must close less than 100%, so TP3 has a share left."));
        return false;
    }
    setError(std::nullopt);
    // Starting from the full settings keeps the keys this page does not show. The level list is
    // replaced whole, so other keys inside an old level are not carried over.
    QJsonObject edited = m_strategy;
    edited.insert(QStringLiteral("partialEnabled"), true);
    edited.insert(kDarevidLevelsKey, QJsonArray{QJsonObject{{QStringLiteral("rr"), *values[0]}, {QStringLiteral("percent"), qint64(*values[3])}},
                                             QJsonObject{{QStringLiteral("rr"), *values[1]}, {QStringLiteral("percent"), qint64(*values[4])}}});
    edited.insert(QStringLiteral("rr"), *values[2]);
    m_closed = true;
    if (m_onClose)
        m_onClose(edited);
    return true;
}

QCoro::Task<std::optional<QJsonObject>> editDarevidExits(const QWidget *context, QJsonObject strategy, QJsonObject indicator)
{
    // Without a page stack nothing can be shown, and the caller gets the same answer as when the
    // member leaves without saving.
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack)
        co_return std::nullopt;
    // The close callback may run after the stack is gone; the QPointer is null by then, and the
    // pop is skipped.
    QPointer<DezPageStack> held(stack);
    PageBuilder builder = [held, strategy, indicator]() -> QWidget * {
        return new DarevidExitEditor(strategy, indicator, [held](std::optional<QJsonObject> result) {
            // An invalid QVariant stands for leaving without saving, which the isValid() test
            // after the await turns back into std::nullopt.
            if (held)
                held->pop(result ? QVariant::fromValue(*result) : QVariant());
        });
    };
    // The raw context pointer is used only before the await, so the widget behind it need not
    // outlive the open page.
    auto pushed = stack->push(workspacePageRoute(context, std::move(builder)));
    const QVariant result = co_await std::move(pushed);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.value<QJsonObject>();
}

} // namespace dez

#include "moc_darevid_exit_editor.cpp"
