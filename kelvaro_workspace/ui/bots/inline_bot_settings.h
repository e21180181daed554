#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class BotSettingsPresets;
class DezStore;
class DezText;

// The form's columns at a width: two from 600 px while the text scale keeps 14-point text at
// 20 points or less, else one.
int inlineSettingsColumns(double width, double textScale);
// Whether an input and its unit (and the two direction switches) fit side by side: from 220 px,
// a width that grows with the text scale.
bool inlineSettingsSideBySide(double width, double textScale);

// The settings editor of one hosted Bot: a working copy of the saved settings laid out from the
// schema (essentials for the Tavio Bots, the host's contract pickers, the presets panel, then the
// groups), every input checked, and Apply handing the validated draft to the host. It never
// talks to the server itself, and it notices when the saved settings move under the edits.
class InlineBotSettings : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<QCoro::Task<bool>(QJsonObject draft, qint64 revision)>;

    // What the host gives at every refresh.
    struct Inputs {
        QJsonObject settings;
        QJsonObject defaults;
        QList<QJsonObject> schema;
        qint64 revision = 0;
        bool allowed = false;
        bool applying = false;
        bool configurationPending = false;
        bool disasterStopReady = false;
        QString botId;
        QString timeframe;
        QString symbol;
        std::function<void(QString)> onTimeframe;
    };

    // The contract picker is the host's; the form shows it under its heading (one made apart is
    // placed by the first build, and owned by the form).
    InlineBotSettings(DezStore *store, Apply apply, QWidget *contractPicker, Inputs inputs, QWidget *parent = nullptr);
    ~InlineBotSettings() override;

    // A new host view: edits stay, and make the form stale when the revision moved under them.
    void setInputs(Inputs inputs);
    // From the next build, a folded Advanced section gets its sections after the form's first
    // paint, as the event loop next idles (or at once when opened or read before that).
    void setFoldedAfterPaint(bool later) { m_foldedLater = later; }

    // --- State ---
    const QJsonObject &values() const { return m_values; }
    bool edited() const { return m_edited; }
    bool stale() const { return m_edited && m_inputs.revision != m_editingRevision; }
    qint64 editingRevision() const { return m_editingRevision; }
    bool goldMode() const { return m_goldMode; }
    bool editable() const { return m_inputs.allowed && !m_inputs.applying; }
    BotSettingsPresets *presets() const { return m_presets; }
    // How many times the form was built (a new width only moves its inputs between columns).
    int builds() const { return m_builds; }
    // The text an input shows for a setting (the dollars text for "$gold").
    QString typedText(const QString &name) const;

    // --- Actions ---
    // The draft for the host, or none when an input is invalid (its section opens and scrolls into view).
    std::optional<QJsonObject> readDraft();
    QCoro::Task<bool> apply();
    void revert();
    void restoreDefaults();
    void loadPreset(const QJsonObject &settings, const QString &timeframe);

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Kind { quickScalp, semiAuto, other };
    // One text input of the current build: how it checks and saves its text.
    struct TextInput {
        QString name;
        QPointer<QLineEdit> edit;
        std::function<std::optional<QString>()> check;
        std::function<void()> save;
    };
    struct TextOptions {
        QString label;
        bool locked = false;
        bool dimmed = false;
        QString prefix;
        QString suffix;
        // The controller's name, when it is not the field's ("$gold" for the dollars).
        QString controller;
        std::function<void(const QString &)> onChanged;
        std::function<std::optional<QString>(const QString &)> validator;
        std::function<void()> onSaved;
    };

    Kind kind() const;
    void restore(const QJsonObject &map);
    void rebuild();
    void buildAgain();
    void scheduleRebuild();
    void arrangeColumns(int wanted);
    QWidget *buildBody();
    // A style sheet for a widget of the body being built, set once the body stands in the form.
    void styleInPlace(QWidget *widget, QString sheet);
    void placeShared();
    void markEdited();

    // --- Helpers shared with the essentials ---
    std::optional<QJsonObject> fieldFor(const QString &name) const;
    bool isNumber(const QString &name) const;
    bool isSwitch(const QString &name) const;
    std::optional<double> typed(const QString &name) const;
    QString label(const QJsonObject &field) const;
    std::optional<QString> textError(const QJsonObject &field, const QString &text) const;
    std::optional<QString> numberError(const QJsonObject &field, std::optional<double> n) const;
    bool wholeSetting(const QJsonObject &field) const;

    // --- Input builders ---
    QWidget *columns(const QList<QWidget *> &children);
    QWidget *valueWithUnit(QWidget *input, QWidget *unit);
    QWidget *unit(const QString &name);
    QWidget *essential(const QString &id, const QString &title, const QString &description, const QList<QWidget *> &children,
                       bool dimmed = false, const QList<QWidget *> &footer = {});
    QWidget *switchTile(const QString &name, const QString &label = {});
    QWidget *choice(const QString &name, const QList<QPair<double, QString>> &choices, const QString &label = {});
    QWidget *textField(const QJsonObject &field, TextOptions options);
    QWidget *groupField(const QJsonObject &field);
    QWidget *groupCard(const QString &group, const QList<QJsonObject> &fields);

    // --- Essentials and gold ---
    QList<QWidget *> quickScalpEssentials(QSet<QString> &taken);
    QList<QWidget *> semiAutoEssentials(QSet<QString> &taken);
    QWidget *layerLine();
    bool goldNow() const;
    void followGold();
    QString goldText() const;

    void openEverySection();
    void scrollToFirstInvalid();

    QPointer<DezStore> m_store;
    Apply m_apply;
    QPointer<QWidget> m_contractPicker;
    Inputs m_inputs;
    BotSettingsPresets *m_presets = nullptr;

    QJsonObject m_values;
    qint64 m_editingRevision = 0;
    bool m_edited = false;
    QHash<QString, QString> m_texts;
    QString m_goldDollars;
    bool m_goldMode = false;
    bool m_showErrors = false;
    QSet<QString> m_invalidShown;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QList<TextInput> m_textInputs;
    QString m_firstInvalid;
    int m_builtColumns = 0;
    // The column grids of this build with their inputs in order, for another width.
    struct ColumnGrid {
        QPointer<QWidget> box;
        QList<QPointer<QWidget>> cells;
    };
    QList<ColumnGrid> m_grids;
    // The body is built apart and placed whole: where the host's picker and the presets go in it,
    // and the style sheets its widgets take once there.
    int m_pickerAt = -1;
    int m_presetsAt = -1;
    QList<QPair<QPointer<QWidget>, QString>> m_sheets;
    int m_builds = 0;
    bool m_rebuildQueued = false;
    // The folded Advanced section of this build while its sections wait to be made.
    struct Folded {
        QPointer<QWidget> tile;
        QStringList groups;
        QHash<QString, QList<QJsonObject>> fields;
    };
    bool m_foldedLater = false;
    Folded m_folded;
    void fillFolded();
};

// Whether the setting counts whole numbers only when its schema field has no type.
bool wholeBotSettingByName(const QString &name);

} // namespace dez
