/*
 * Builds the chart's panels and runs each as a coroutine that ends in an answer, or in none when
 * the panel is dismissed. The show functions hand a factory to panelAnswer, which creates the
 * widget inside the panel, stores the value its signal carries and closes the panel. The settings
 * widgets turn their fields into a fresh value and let the chart's own types check it; a Failure
 * becomes a sentence in the error label and the panel stays open. The objects list instead acts at
 * once through the callbacks in its request and then rebuilds its rows. The popup menu does not go
 * through panelAnswer and answers through a relay object of its own.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_panels.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_drawing.h"
#include "kelvaro_workspace/core/native_chart/model/chart_json.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace dez {

namespace {

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    font.setBold(true);
    title->setFont(font);
    return title;
}

// Starts hidden, so it takes no room in the column until tellRefusal shows it. The widgets hide it
// again once their input is accepted.
QLabel *errorLabel(QWidget *parent)
{
    auto *error = new QLabel(parent);
    error->setObjectName(QStringLiteral("dialog-error"));
    error->setTextFormat(Qt::PlainText); // the server's sentence
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: #BA3452;"));
    error->hide();
    return error;
}

// The tools whose projection draws the drawing's levels; every other tool only carries them.
bool drawsLevels(const QString &tool)
{
    // Built once, on the first call. A tool that is not listed gets no level fields in its
    // settings panel, and editing it there leaves its levels as they are.
    static const QStringList tools = {
        QStringLiteral("fib_retracement"),  QStringLiteral("fib_trend_ext"),        QStringLiteral("fib_channel"),
        QStringLiteral("fib_timezone"),     QStringLiteral("fib_trend_time"),       QStringLiteral("fib_speed_resist_fan"),
        QStringLiteral("fib_circles"),      QStringLiteral("fib_speed_resist_arcs"), QStringLiteral("gannbox"),
        QStringLiteral("gannbox_square"),   QStringLiteral("gannbox_fixed"),        QStringLiteral("gannbox_fan"),
        QStringLiteral("pitchfork"),        QStringLiteral("schiff_pitchfork"),     QStringLiteral("schiff_pitchfork_modified"),
        QStringLiteral("inside_pitchfork"), QStringLiteral("pitchfan"),
    };
    return tools.contains(tool);
}

// Writes each number in the shortest form that reads back to the same double, so applying the
// settings without touching the field does not alter the levels. The list 0, 0.618, 1 becomes "0,
// 0.618, 1", which levelsOf accepts.
QString levelsText(const QList<double> &levels)
{
    QStringList out;
    for (double level : levels)
        out.append(QString::number(level, 'g', QLocale::FloatingPointShortest));
    return out.join(QStringLiteral(", "));
}

// Numbers separated by commas; none when one of them does not read.
std::optional<QList<double>> levelsOf(const QString &text)
{
    // An empty text gives an empty list, which is different from no value: it clears the levels.
    // "0, , 1" gives 0 and 1 because blank parts are skipped, while "0, x" gives no value at all.
    QList<double> out;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        bool ok = false;
        const double level = part.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        out.append(level);
    }
    return out;
}

// "valuesFontSize" reads Values Font Size.
QString settingLabel(const QString &key)
{
    QString out;
    for (const QChar c : key) {
        // Each ASCII capital starts a new word, so "ticksPerRow" reads Ticks Per Row.
        if (c >= u'A' && c <= u'Z')
            out += u' ';
        out += c;
    }
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

// Writes a setting in the form typedSetting reads back. Arrays are joined item by item through the
// same function, and a null or an object gives an empty text, which typedSetting turns into null
// again.
QString settingText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items.append(settingText(item));
        return items.join(QStringLiteral(", "));
    }
    return {};
}

// A typed value read as the kind of its default (whole: a count, which a real may not stand for);
// an empty text is no value, and a text that is no number stays a text, so the settings' own
// checks refuse it.
QJsonValue typedSetting(const QString &typed, const QJsonValue &kind, bool whole)
{
    const QString text = typed.trimmed();
    if (kind.isArray()) {
        // The first item of the default decides the kind for every typed item; an empty default
        // array makes them texts. With a default of numbers, "1, 2.5" becomes the numbers 1 and
        // 2.5. A part of spaces between two commas becomes null, whereas two adjacent commas add
        // nothing.
        const QJsonValue item = kind.toArray().isEmpty() ? QJsonValue(QString()) : kind.toArray().first();
        QJsonArray out;
        for (const QString &part : text.split(u',', Qt::SkipEmptyParts))
            out.append(typedSetting(part, item, whole));
        return out;
    }
    if (text.isEmpty())
        return QJsonValue::Null;
    // Just these two lower-case spellings become a bool. Any other word falls through to the end
    // and is returned as text.
    if (kind.isBool() && (text == u"true" || text == u"false"))
        return text == u"true";
    if (kind.isDouble()) {
        // Fifteen digits stay well inside both a 64-bit integer and the whole numbers a double
        // holds exactly. For a count, "12" becomes the integer 12, while "12.5" and "1e3" do not
        // match and stay texts.
        static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,15}")));
        if (whole && digits.match(text).hasMatch())
            return text.toLongLong();
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number) && !whole)
            return number;
    }
    return text;
}

// Shows why the answer was refused.
void tellRefusal(QLabel *error, const QString &sentence)
{
    error->setText(sentence);
    error->show();
}

QPushButton *applyButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("dialog-apply"));
    // In a dialog, the default button is the one that Enter presses.
    button->setDefault(true);
    return button;
}

// A panel whose widget signals its answer; none when dismissed.
template<typename Widget, typename Value, typename Signal>
QCoro::Task<std::optional<Value>> panelAnswer(QWidget *context, std::function<Widget *()> make, Signal signal)
{
    // The answer is shared between this coroutine and the signal handler, because the handler
    // belongs to the widget and the widget may be gone when the coroutine resumes. It stays empty
    // unless the signal fires, and that is how a dismissed panel gives none.
    auto answer = std::make_shared<std::optional<Value>>();
    PanelBuilder builder = [make, answer, signal]() -> QWidget * {
        Widget *widget = make();
        // The widget is both sender and context, so the connection ends with it. The handler
        // stores the value before it closes the panel; in the other order the coroutine could
        // resume and read an empty answer.
        QObject::connect(widget, signal, widget, [widget, answer](const Value &value) {
            *answer = value;
            closeDezPanel(widget, QVariant(true));
        });
        return widget;
    };
    const DezPanelOptions options{true, std::nullopt, false};
    // The panel's own result is dropped, so the true passed to closeDezPanel carries no meaning
    // for the caller. Just the stored answer counts.
    co_await showDezPanel(std::move(builder), context, options);
    co_return *answer;
}

} // namespace

// ---- go to date and time ----

NativeChartTimeJump::NativeChartTimeJump(NativeChartTimeZone zone, qint64 initialMs, QWidget *parent)
    : QWidget(parent)
    , m_zone(std::move(zone))
{
    setObjectName(QStringLiteral("native-chart-time-jump"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(titleLabel(QStringLiteral("Go to date and time"), this));
    // The offset is the one in force at the initial instant, because a zone with daylight saving
    // time has different offsets over the year.
    auto *zoneLine = new QLabel(m_zone.name() + QStringLiteral(" \u00b7 ")
                                    + m_zone.offsetLabel(QDateTime::fromMSecsSinceEpoch(initialMs, QTimeZone::utc())),
                                this);
    column->addWidget(zoneLine);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("time-jump-field"));
    m_field->setPlaceholderText(QStringLiteral("YYYY-MM-DD HH:mm"));
    QString initial = nativeChartWallTimeInput(m_zone.at(QDateTime::fromMSecsSinceEpoch(initialMs, QTimeZone::utc())));
    initial.replace(u'T', u' ');
    // The pattern YYYY-MM-DD HH:mm is 16 characters long, so whatever follows the minutes is cut
    // off. A text such as 2024-03-05T14:30:00 ends up as 2024-03-05 14:30.
    m_field->setText(initial.left(16));
    column->addWidget(m_field);
    m_error = errorLabel(this);
    column->addWidget(m_error);
    QPushButton *go = applyButton(QStringLiteral("Go to"), this);
    column->addWidget(go, 0, Qt::AlignRight);
    column->addStretch(1);
    // The button and the Return key share this step. Without a valid time nothing is emitted, so
    // the panel stays open with the reason showing.
    auto choose = [this] {
        if (const std::optional<qint64> seconds = chosen())
            Q_EMIT picked(*seconds);
    };
    connect(go, &QPushButton::clicked, this, choose);
    connect(m_field, &QLineEdit::returnPressed, this, choose);
}

// Reads the field as wall time in the panel's zone. A text that parseWallTime refuses arrives as a
// Failure, whose sentence is shown, and the result is then empty.
std::optional<qint64> NativeChartTimeJump::chosen()
{
    try {
        const QDateTime instant = m_zone.parseWallTime(m_field->text().trimmed());
        m_error->hide();
        // The panel is opened with milliseconds but answers in seconds: an initial 1700000400000
        // corresponds to an answer of 1700000400.
        return instant.toSecsSinceEpoch();
    } catch (const Failure &failure) {
        tellRefusal(m_error, failure.sentence());
        return std::nullopt;
    }
}

// ---- pickers ----

NativeChartNamePicker::NativeChartNamePicker(QStringList names, const QString &hint, const QString &current,
                                             QWidget *parent)
    : QWidget(parent)
    , m_names(std::move(names))
{
    setObjectName(QStringLiteral("native-chart-name-picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("picker-search"));
    m_search->setPlaceholderText(hint);
    m_search->addAction(glyphIcon(0xE8B6, 18, QColor(0x6B, 0x77, 0x85), IconFont::material), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("picker-list"));
    column->addWidget(m_list, 1);
    // The field narrows the list on each change of its text. For the list, itemClicked covers a
    // single click and itemActivated covers Enter on the keyboard, and both answer with the item's
    // text.
    connect(m_search, &QLineEdit::textChanged, this, &NativeChartNamePicker::filter);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { Q_EMIT picked(item->text()); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { Q_EMIT picked(item->text()); });
    // An empty query matches every name, so this call fills the list. It has to come before the
    // search for the current name, which would otherwise look through an empty list.
    filter(QString());
    if (!current.isEmpty()) {
        const QList<QListWidgetItem *> found = m_list->findItems(current, Qt::MatchExactly);
        // A current name that is not in the list leaves nothing selected.
        if (!found.isEmpty())
            m_list->setCurrentItem(found.constFirst());
    }
    // The widget is not yet part of a shown panel while it is being constructed, so taking the
    // focus waits for the next turn of the event loop. With the search field as context, the
    // timer's call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(Qt::OtherFocusReason); });
}

// Matches the typed text anywhere in a name without regard to case, so "york" finds
// America/New_York. The list is rebuilt from m_names each time, which keeps the names in order but
// deletes the old items and the selection with them; no item pointer may be kept across a call.
void NativeChartNamePicker::filter(const QString &typed)
{
    const QString query = typed.toLower();
    m_list->clear();
    for (const QString &name : std::as_const(m_names)) {
        if (name.toLower().contains(query))
            m_list->addItem(name);
    }
}

// With a height share set, the picker asks for that part of its window's height: 0.75 of an 800
// pixel window gives 600. When the picker is itself the window there is nothing to take a share
// of, so the layout's own size is used.
QSize NativeChartNamePicker::sizeHint() const
{
    const QSize own = QWidget::sizeHint();
    if (m_heightShare <= 0 || !window() || window() == this)
        return own;
    return QSize(own.width(), qRound(window()->height() * m_heightShare));
}

// Returns the names that pass the current filter, in list order.
QStringList NativeChartNamePicker::shownNames() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->item(i)->text());
    return out;
}

// ---- indicator settings ----

NativeStudySettings::NativeStudySettings(chart::NativeStudyConfiguration configuration, QWidget *parent)
    : QWidget(parent)
    , m_configuration(std::move(configuration))
{
    setObjectName(QStringLiteral("native-study-settings"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(titleLabel(m_configuration.name(), this));
    auto *form = new QFormLayout;
    column->addLayout(form);
    const chart::NativeStudyDefinition *definition = m_configuration.definition();
    for (const auto &[key, value] : m_configuration.inputs()) {
        // A configuration may have no definition, or an input its definition does not know. Such
        // an input is labelled with its key, and a text input then offers its present value as the
        // sole choice.
        const chart::NativeInputDefinition *input = definition ? definition->input(key) : nullptr;
        const QString label = input ? input->label : key;
        QWidget *field = nullptr;
        // The kind of the stored value chooses the field: a text gets a list of choices, a whole
        // or real number gets a line to type in. The value must be one of these three kinds, or
        // std::get would throw.
        if (const auto *text = std::get_if<QString>(&value)) {
            auto *choices = new QComboBox(this);
            choices->addItems(input ? input->choices : QStringList{*text});
            choices->setCurrentText(*text);
            field = choices;
        } else {
            auto *number = new QLineEdit(this);
            const double shown = std::holds_alternative<qint64>(value) ? double(std::get<qint64>(value)) : std::get<double>(value);
            number->setText(QString::number(shown));
            field = number;
        }
        field->setObjectName(u"study-input:" + key);
        form->addRow(label, field);
        // Keeps the key next to its widget so that edited() can go through the same inputs later.
        // The widget's class tells it there whether to read a choice or a typed number.
        m_fields.append({key, field});
    }
    // The look of each plot, the smoothing line's among them.
    if (!m_configuration.appearance().isEmpty()) {
        column->addWidget(new QLabel(QStringLiteral("Appearance"), this));
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("study-appearance"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(160);
        auto *rows = new QWidget;
        auto *looks = new QFormLayout(rows);
        for (const auto &[plot, look] : m_configuration.appearance()) {
            PlotFields f;
            f.plot = plot;
            const QString name = plot; // a structured binding cannot be captured in C++20
            const auto named = [&name](QWidget *field, const char *kind) {
                field->setObjectName(QLatin1String(kind) + u':' + name);
                return field;
            };
            f.visible = new QCheckBox(plot, rows);
            f.visible->setChecked(look.visible());
            looks->addRow(QString(), named(f.visible, "plot-visible"));
            f.color = new QLineEdit(look.color(), rows);
            looks->addRow(QStringLiteral("Colour"), named(f.color, "plot-color"));
            f.width = new QLineEdit(QString::number(look.width()), rows);
            looks->addRow(QStringLiteral("Line width"), named(f.width, "plot-width"));
            f.opacity = new QLineEdit(QString::number(look.opacity()), rows);
            looks->addRow(QStringLiteral("Opacity"), named(f.opacity, "plot-opacity"));
            f.type = new QComboBox(rows);
            // Each entry carries its plot type as data, and edited() reads that data back. The
            // order and wording of the entries can therefore change without changing which type is
            // chosen.
            for (NativePlotType type : {NativePlotType::line, NativePlotType::histogram, NativePlotType::dots})
                f.type->addItem(nativePlotTypeName(type), int(type));
            f.type->setCurrentIndex(f.type->findData(int(look.type())));
            looks->addRow(QStringLiteral("Style"), named(f.type, "plot-type"));
            f.dashed = new QCheckBox(QStringLiteral("Dashed"), rows);
            f.dashed->setChecked(look.dashed());
            looks->addRow(QString(), named(f.dashed, "plot-dashed"));
            f.negativeColor = new QLineEdit(look.negativeColor(), rows);
            looks->addRow(QStringLiteral("Negative colour"), named(f.negativeColor, "plot-negative-color"));
            f.colorByChange = new QCheckBox(QStringLiteral("Colour by change"), rows);
            f.colorByChange->setChecked(look.colorByChange());
            looks->addRow(QString(), named(f.colorByChange, "plot-color-by-change"));
            m_plots.append(f);
        }
        // The scroll area takes ownership of the rows here, which is why they were created without
        // a parent. Qt wants the content's layout in place before this call.
        scroll->setWidget(rows);
        column->addWidget(scroll, 1);
    }
    if (m_configuration.auxiliaryPlots()) {
        auto *hint = new QLabel(
            QStringLiteral("Enable Smoothed MA in Appearance to show the optional smoothing line."), this);
        hint->setObjectName(QStringLiteral("study-smoothing-hint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
    m_error = errorLabel(this);
    column->addWidget(m_error);
    QPushButton *apply = applyButton(QStringLiteral("Apply"), this);
    column->addWidget(apply, 0, Qt::AlignRight);
    column->addStretch(1);
    // Emits just when edited() accepts the whole form, so the receiver does not see a half-checked
    // configuration.
    connect(apply, &QPushButton::clicked, this, [this] {
        if (const std::optional<chart::NativeStudyConfiguration> done = edited())
            Q_EMIT applied(*done);
    });
}

// Builds a new configuration from the fields in three steps: the inputs, the look of each plot,
// then the whole. m_configuration is not changed, so a refused edit can be corrected and applied
// again. The id, the name, the label setting and the visibility have no fields here and are
// carried over.
std::optional<chart::NativeStudyConfiguration> NativeStudySettings::edited()
{
    QJsonObject inputs;
    for (const auto &[key, field] : std::as_const(m_fields)) {
        if (auto *choices = qobject_cast<QComboBox *>(field)) {
            inputs.insert(key, choices->currentText());
            continue;
        }
        bool ok = false;
        const double number = qobject_cast<QLineEdit *>(field)->text().trimmed().toDouble(&ok);
        // A text that is no number goes to the configuration's checks, which say why.
        inputs.insert(key, ok && std::isfinite(number) ? QJsonValue(number) : QJsonValue(qobject_cast<QLineEdit *>(field)->text()));
    }
    QHash<QString, NativePlotAppearance> looks;
    for (const auto &[plot, look] : m_configuration.appearance())
        looks.insert(plot, look);
    // A number that does not read is no number, which the plot's own check refuses.
    const auto real = [](const QLineEdit *field) {
        bool ok = false;
        const double n = field->text().trimmed().toDouble(&ok);
        return ok ? n : std::numeric_limits<double>::quiet_NaN();
    };
    try {
        // The plot's constructor throws on the first look it refuses, which ends the loop. One
        // sentence is shown at a time, and a second faulty plot is reported on the next attempt.
        for (const PlotFields &f : std::as_const(m_plots)) {
            NativePlotAppearance::Fields fields;
            fields.visible = f.visible->isChecked();
            fields.color = f.color->text().trimmed();
            fields.width = real(f.width);
            fields.opacity = real(f.opacity);
            fields.type = NativePlotType(f.type->currentData().toInt());
            fields.dashed = f.dashed->isChecked();
            fields.negativeColor = f.negativeColor->text().trimmed();
            fields.colorByChange = f.colorByChange->isChecked();
            looks.insert(f.plot, NativePlotAppearance(fields));
        }
    } catch (const Failure &failure) {
        tellRefusal(m_error, failure.sentence());
        return std::nullopt;
    }
    try {
        // The configuration checks the inputs and looks together. The old error is hidden after
        // this line rather than before it, so it disappears just when everything has been
        // accepted.
        chart::NativeStudyConfiguration next(m_configuration.id(), m_configuration.name(), inputs, looks,
                                             m_configuration.showLabel(), m_configuration.visible());
        m_error->hide();
        return next;
    } catch (const Failure &failure) {
        tellRefusal(m_error, failure.sentence());
        return std::nullopt;
    }
}

// ---- drawing settings ----

NativeDrawingSettings::NativeDrawingSettings(NativeDrawingSettingsRequest request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("native-drawing-settings"));
    const NativeDrawing &drawing = m_request.drawing;
    auto *column = new QVBoxLayout(this);
    column->addWidget(titleLabel(QStringLiteral("Drawing settings"), this));
    auto *form = new QFormLayout;
    column->addLayout(form);
    m_text = new QLineEdit(drawing.text(), this);
    m_text->setObjectName(QStringLiteral("drawing-text"));
    // The field keeps at most 2000 characters; a longer text is cut at that point.
    m_text->setMaxLength(2000);
    form->addRow(QStringLiteral("Text"), m_text);
    m_color = new QLineEdit(drawing.color(), this);
    m_color->setObjectName(QStringLiteral("drawing-color"));
    form->addRow(QStringLiteral("Colour"), m_color);
    m_width = new QLineEdit(QString::number(drawing.lineWidth()), this);
    m_width->setObjectName(QStringLiteral("drawing-line-width"));
    form->addRow(QStringLiteral("Line width"), m_width);
    // The tools that draw levels keep two lists, the price levels and the time levels.
    if (drawsLevels(drawing.tool())) {
        // Both level fields are created together, so edited() needs to test just m_levels to know
        // whether the tool has them.
        m_levels = new QLineEdit(levelsText(drawing.levels()), this);
        m_levels->setObjectName(QStringLiteral("drawing-levels"));
        form->addRow(QStringLiteral("Levels"), m_levels);
        m_timeLevels = new QLineEdit(levelsText(drawing.timeLevels()), this);
        m_timeLevels->setObjectName(QStringLiteral("drawing-time-levels"));
        form->addRow(QStringLiteral("Time levels"), m_timeLevels);
    }
    m_visible = new QCheckBox(QStringLiteral("Visible"), this);
    m_visible->setChecked(drawing.visible());
    form->addRow(QString(), m_visible);
    m_locked = new QCheckBox(QStringLiteral("Locked"), this);
    m_locked->setChecked(drawing.locked());
    form->addRow(QString(), m_locked);
    if (isNativeVolumeTool(drawing.tool())) {
        column->addWidget(new QLabel(QStringLiteral("Volume settings"), this));
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("volume-settings"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(220);
        auto *rows = new QWidget;
        auto *volumeForm = new QFormLayout(rows);
        const NativeJsonObject defaults = NativeVolumeDrawingSettings().toJson();
        const NativeJsonObject current = drawing.volumeSettings().toJson();
        // The keys come from the defaults, not from the drawing, so each setting gets a row even
        // if the drawing's own JSON does not have it. The schema is no setting for the member;
        // edited() puts it back.
        for (const QString &key : defaults.keys()) {
            if (key == u"schema")
                continue;
            QWidget *field = nullptr;
            // The kind of the default decides the field: a bool becomes a check box, and anything
            // else is typed as text and converted back by typedSetting.
            if (defaults.value(key).isBool()) {
                auto *box = new QCheckBox(settingLabel(key), rows);
                box->setChecked(current.value(key).toBool());
                volumeForm->addRow(QString(), box);
                field = box;
            } else {
                auto *line = new QLineEdit(settingText(current.value(key)), rows);
                volumeForm->addRow(settingLabel(key), line);
                field = line;
            }
            field->setObjectName(u"volume-setting:" + key);
            m_volumeFields.append({key, field});
        }
        scroll->setWidget(rows);
        column->addWidget(scroll, 1);
    }
    // A drawing of the old construction keeps it until the member moves it on here.
    if (nativeDrawingNeedsGeometryUpgrade(drawing)) {
        // The box starts unticked, so applying other edits does not change the construction of the
        // drawing by itself.
        m_updatedGeometry = new QCheckBox(QStringLiteral("Use updated geometry"), this);
        m_updatedGeometry->setObjectName(QStringLiteral("drawing-updated-geometry"));
        form->addRow(QString(), m_updatedGeometry);
    }
    m_error = errorLabel(this);
    column->addWidget(m_error);
    QPushButton *apply = applyButton(QStringLiteral("Apply"), this);
    column->addWidget(apply, 0, Qt::AlignRight);
    column->addStretch(1);
    connect(apply, &QPushButton::clicked, this, [this] {
        if (const std::optional<NativeDrawing> done = edited())
            Q_EMIT applied(*done);
    });
}

std::optional<NativeDrawing> NativeDrawingSettings::edited()
{
    bool ok = false;
    const double width = m_width->text().trimmed().toDouble(&ok);
    NativeDrawing::Changes changes;
    changes.text = m_text->text();
    changes.color = m_color->text().trimmed();
    changes.visible = m_visible->isChecked();
    changes.locked = m_locked->isChecked();
    // The version is set just when the box exists and is ticked; otherwise it stays unset among
    // the changes.
    if (m_updatedGeometry && m_updatedGeometry->isChecked())
        changes.geometryVersion = 2;
    // An empty or unreadable width makes ok false, and "inf" reads but is not finite. Whether a
    // finite width lies within the permitted range is left to copyWith.
    if (!ok || !std::isfinite(width)) {
        tellRefusal(m_error, QStringLiteral("Enter a line width in pixels."));
        return std::nullopt;
    }
    changes.lineWidth = width;
    if (m_levels) {
        const std::optional<QList<double>> levels = levelsOf(m_levels->text());
        const std::optional<QList<double>> timeLevels = levelsOf(m_timeLevels->text());
        // Both lists must read, or neither is taken. An empty field does read, as a list without
        // levels, so clearing the field clears the levels.
        if (!levels || !timeLevels) {
            tellRefusal(m_error, QStringLiteral("Enter the levels as numbers separated by commas."));
            return std::nullopt;
        }
        changes.levels = *levels;
        changes.timeLevels = *timeLevels;
    }
    if (!m_volumeFields.isEmpty()) {
        // The line edits hold just text, so the defaults are needed again to tell which kind each
        // value has to be.
        const NativeJsonObject defaults = NativeVolumeDrawingSettings().toJson();
        QJsonObject typed{{QStringLiteral("schema"), 1}};
        // rows and ticksPerRow are read as counts: "24" becomes the integer 24, while "2.5" stays
        // a text for the settings reader to judge.
        for (const auto &[key, field] : std::as_const(m_volumeFields)) {
            if (auto *box = qobject_cast<QCheckBox *>(field))
                typed.insert(key, box->isChecked());
            else
                typed.insert(key, typedSetting(qobject_cast<QLineEdit *>(field)->text(), defaults.value(key),
                                               key == u"rows" || key == u"ticksPerRow"));
        }
        try {
            changes.volumeSettings = NativeVolumeDrawingSettings::read(typed);
        } catch (const Failure &failure) {
            tellRefusal(m_error, failure.sentence());
            return std::nullopt;
        }
    }
    try {
        NativeDrawing next = m_request.drawing.copyWith(changes);
        m_error->hide();
        return next;
    } catch (const Failure &) {
        // The style alone tells which of the two rules the edit broke.
        NativeDrawing::Changes style = changes;
        // Tries the same edit again without the levels. If that copy succeeds, the levels were the
        // cause: a good colour and a width of 2 with a level of 20000 gives the sentence about
        // levels. If the width is 20 as well, the second copy fails too and the sentence about
        // colour and width comes first.
        style.levels.reset();
        style.timeLevels.reset();
        bool styleFits = true;
        try {
            m_request.drawing.copyWith(style);
        } catch (const Failure &) {
            styleFits = false;
        }
        tellRefusal(m_error, styleFits && m_levels
                                 ? QStringLiteral("Use at most 64 levels, each from -10000 to 10000.")
                                 : QStringLiteral("Use a colour such as #5679ef and a line width from 0.5 to 12."));
        return std::nullopt;
    }
}

// ---- chart objects ----

NativeChartObjects::NativeChartObjects(NativeChartObjectsRequest request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("native-chart-objects"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(titleLabel(QStringLiteral("Chart objects"), this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_rows = new QWidget;
    // The layout installs itself on m_rows, where refresh() finds it again. refresh() runs last in
    // the constructor because it needs this layout.
    new QVBoxLayout(m_rows);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);
    refresh();
}

// Asks for 70 percent of the window's height, so an 800 pixel window gives 560. When the list is
// itself the window, the layout's own size is used.
QSize NativeChartObjects::sizeHint() const
{
    const QSize own = QWidget::sizeHint();
    if (!window() || window() == this)
        return own;
    return QSize(own.width(), qRound(window()->height() * 0.7));
}

// Clears all rows and builds them anew from the request's current drawings. It runs once from the
// constructor and again after each change of visibility or lock, so icons and texts follow the new
// state.
void NativeChartObjects::refresh()
{
    QLayout *rows = m_rows->layout();
    // takeAt hands the layout item over, so it is deleted here, apart from its widget. The old row
    // is hidden at once because deleteLater leaves it in place until the event loop runs, where it
    // would show among the new rows. The stretch at the end has no widget and is simply deleted.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater(); // a click on it may still be in delivery
        }
        delete item;
    }
    // Asks the callback each time instead of keeping a list, so a change made a moment ago is
    // included. A request without this callback counts as having no drawings.
    const QList<NativeDrawing> drawings = m_request.drawings ? m_request.drawings() : QList<NativeDrawing>();
    if (drawings.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No drawings yet. Choose a tool to begin."), m_rows);
        empty->setObjectName(QStringLiteral("objects-empty"));
        rows->addWidget(empty);
    }
    const QColor ink(0x26, 0x34, 0x42);
    // The pointer becomes null when the panel is destroyed, so a click that arrives after that
    // does nothing.
    QPointer<NativeChartObjects> self(this);
    for (const NativeDrawing &drawing : drawings) {
        const QString id = drawing.id();
        auto *row = new QWidget(m_rows);
        row->setObjectName(u"object-row:" + id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        // Wraps one of the request's callbacks for a button. The wrapper owns copies of the
        // callback and of the id, because the list being looped over is gone by the time of a
        // click. An empty callback makes the button do nothing.
        const auto after = [self](std::function<void(const QString &)> act, QString which) {
            return [self, act, which] {
                if (!self || !act)
                    return;
                act(which);
                self->refresh();
            };
        };
        // The icon shows the present state and the text says what a click will do, so a visible
        // drawing has the visible icon with the text Hide drawing. The lock button below works the
        // same way.
        QToolButton *eye = nativeDrawingIconButton(drawing.visible() ? chart_glyph::visible : chart_glyph::hide,
                                                   after(m_request.toggleVisible, id),
                                                   drawing.visible() ? QStringLiteral("Hide drawing") : QStringLiteral("Show drawing"),
                                                   ink, 18, row);
        eye->setObjectName(QStringLiteral("object-visibility"));
        line->addWidget(eye);
        QString title = drawing.text();
        // A drawing without text is listed by its tool, so trend_line reads trend line. The
        // replacement works on a copy since it changes the string in place.
        if (title.isEmpty())
            title = QString(drawing.tool()).replace(u'_', u' ');
        auto *pick = new QPushButton(row);
        pick->setObjectName(QStringLiteral("object-pick"));
        pick->setFlat(true);
        pick->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px; }"));
        const QString status = m_request.status ? m_request.status(drawing) : QString();
        const QFontMetrics metrics(pick->font());
        // The title is shortened to 360 pixels, with the status on a second line. The accessible
        // name below keeps the full title, so nothing is lost to a screen reader.
        pick->setText(metrics.elidedText(title, Qt::ElideRight, 360) + u'\n' + status);
        pick->setAccessibleName(title);
        connect(pick, &QPushButton::clicked, this, [this, id] { Q_EMIT picked(id); });
        line->addWidget(pick, 1);
        QToolButton *lock = nativeDrawingIconButton(drawing.locked() ? chart_glyph::lock : chart_glyph::unlock,
                                                    after(m_request.toggleLocked, id),
                                                    drawing.locked() ? QStringLiteral("Unlock drawing") : QStringLiteral("Lock drawing"),
                                                    ink, 18, row);
        lock->setObjectName(QStringLiteral("object-lock"));
        line->addWidget(lock);
        rows->addWidget(row);
    }
    // The stretch takes up the space left over and keeps the rows at the top. The cast holds
    // because the constructor gives m_rows a QVBoxLayout.
    static_cast<QVBoxLayout *>(rows)->addStretch(1);
}

// ---- the panels ----

QCoro::Task<std::optional<qint64>> showNativeChartTimeJump(QWidget *context, NativeChartTimeZone zone, qint64 initialMs)
{
    // The factory keeps its own copies of the zone and the time, since the widget is created when
    // the panel is built. The answer is in seconds since the epoch.
    std::function<NativeChartTimeJump *()> make = [zone, initialMs] { return new NativeChartTimeJump(zone, initialMs); };
    co_return co_await panelAnswer<NativeChartTimeJump, qint64>(context, std::move(make), &NativeChartTimeJump::picked);
}

// Offers "exchange" ahead of the named zones. It comes back as that plain word, so a caller has to
// handle it apart from real zone names.
QCoro::Task<std::optional<QString>> showNativeChartTimezonePicker(QWidget *context, QString current)
{
    std::function<NativeChartNamePicker *()> make = [current] {
        QStringList zones{QStringLiteral("exchange")};
        zones.append(nativeChartTimeZones());
        return new NativeChartNamePicker(zones, QStringLiteral("Find a time zone"), current);
    };
    co_return co_await panelAnswer<NativeChartNamePicker, QString>(context, std::move(make), &NativeChartNamePicker::picked);
}

QCoro::Task<std::optional<QString>> showNativeStudyPicker(QWidget *context, QStringList names)
{
    std::function<NativeChartNamePicker *()> make = [names] {
        auto *picker = new NativeChartNamePicker(names, QStringLiteral("Find an indicator"));
        // Set before the picker is returned, so the panel already gets the larger size hint when
        // it first asks.
        picker->setHeightShare(0.75);
        return picker;
    };
    co_return co_await panelAnswer<NativeChartNamePicker, QString>(context, std::move(make), &NativeChartNamePicker::picked);
}

// Answers with a new configuration that has passed its checks, or none when dismissed. The
// caller's own configuration is not touched, so the caller has to put the answer to use.
QCoro::Task<std::optional<chart::NativeStudyConfiguration>> showNativeStudySettings(
    QWidget *context, chart::NativeStudyConfiguration configuration)
{
    std::function<NativeStudySettings *()> make = [configuration] { return new NativeStudySettings(configuration); };
    co_return co_await panelAnswer<NativeStudySettings, chart::NativeStudyConfiguration>(context, std::move(make),
                                                                                          &NativeStudySettings::applied);
}

// The answer is an edited copy of the drawing in the request. Storing it is left to the caller.
QCoro::Task<std::optional<NativeDrawing>> showNativeDrawingSettings(QWidget *context, NativeDrawingSettingsRequest request)
{
    std::function<NativeDrawingSettings *()> make = [request] { return new NativeDrawingSettings(request); };
    co_return co_await panelAnswer<NativeDrawingSettings, NativeDrawing>(context, std::move(make),
                                                                         &NativeDrawingSettings::applied);
}

// Answers with the id of the drawing that was picked. Changes of visibility and lock are made
// through the request's callbacks while the panel is open, so they have already happened even when
// the answer is none.
QCoro::Task<std::optional<QString>> showNativeChartObjects(QWidget *context, NativeChartObjectsRequest request)
{
    std::function<NativeChartObjects *()> make = [request] { return new NativeChartObjects(request); };
    co_return co_await panelAnswer<NativeChartObjects, QString>(context, std::move(make), &NativeChartObjects::picked);
}

// Shows the items as a popup menu at a global position and answers with the chosen item's value,
// or none when the menu is closed without a choice. An item with an empty label becomes a
// separator, and its value is ignored.
QCoro::Task<std::optional<QString>> showNativeChartMenu(QWidget *context, QList<NativeChartMenuItem> items, QPointF global)
{
    auto *menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("native-chart-menu"));
    kitTallMenu(menu);
    // The relay lives in the coroutine's frame and is the context of each connection below. When
    // the coroutine ends, the relay goes with it, and an answer still waiting in the timer is
    // dropped.
    auto relay = std::make_unique<DezPanelResult>();
    DezPanelResult *done = relay.get();
    for (const NativeChartMenuItem &item : items) {
        if (item.label.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        const QString value = item.value;
        QObject::connect(action, &QAction::triggered, done, [done, value] { Q_EMIT done->done(value); });
    }
    // A choice is delivered before the menu closes; a close without one answers none after it.
    QObject::connect(menu, &QMenu::aboutToHide, done, [done] {
        // Qt can signal aboutToHide before triggered for the same click. Putting the empty answer
        // off by one turn of the event loop lets the choice arrive first; emitted directly, it
        // could turn a choice into a dismissal.
        QTimer::singleShot(0, done, [done] { Q_EMIT done->done(QVariant()); });
    });
    // The menu deletes itself once closed, so it must not be used after the wait below.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global.toPoint());
    // popup() returns at once and the menu's signals come later from the event loop, so waiting
    // begins in time to catch the answer.
    const QVariant chosen = co_await qCoro(done, &DezPanelResult::done);
    // An invalid variant stands for a dismissal. An item whose value is an empty string still
    // gives a valid variant and so counts as a choice.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}

} // namespace dez

#include "moc_native_chart_panels.cpp"
