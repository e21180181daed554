#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace dez {

class DezStore;
class DezText;

// Where preset files are read from and written to: the desktop's file dialogs unless a test put
// other ones in place. Each gives the chosen path, or none when the member closed the dialog.
class BotPresetFiles {
public:
    virtual ~BotPresetFiles() = default;
    virtual QCoro::Task<std::optional<QString>> openPath(QWidget *context);
    virtual QCoro::Task<std::optional<QString>> savePath(QWidget *context, QString suggestedName);
};
BotPresetFiles &botPresetFiles();
// None gives the dialogs back; the caller keeps ownership.
void setBotPresetFiles(BotPresetFiles *files);

// The presets panel of a Tavio Bot's settings form: save the draft as a personal preset, load a
// personal or the company preset into the draft, import a settings code or file, share the draft,
// and publish it as the company default where the server allows it. Loading only fills the
// form's draft; nothing reaches the Bot from here.
class BotSettingsPresets : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString product;
        QString timeframe;
        QJsonObject defaults;
        QList<QJsonObject> fields;
        // The form's validated draft, or none when a field is invalid (the form shows it).
        std::function<std::optional<QJsonObject>()> readDraft;
        // Fills the form's draft with a preset's settings and hands on its timeframe.
        std::function<void(QJsonObject settings, QString timeframe)> load;
        bool enabled = true;
    };

    BotSettingsPresets(DezStore *store, Inputs inputs, QWidget *parent = nullptr);

    // The form's newer inputs at a rebuild; the panel's own state stays.
    void setInputs(Inputs inputs);

    const std::optional<QJsonObject> &company() const { return m_company; }
    bool canPublish() const { return m_canPublish; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &message() const { return m_message; }
    bool companyRead() const { return m_companyRead; }

    QCoro::Task<> save();
    QCoro::Task<> library();
    QCoro::Task<> import();
    QCoro::Task<> share();
    QCoro::Task<> publish();

Q_SIGNALS:
    void stateChanged();

private:
    enum class Action { save, library, import, share, publish };
    QCoro::Task<> run(Action action);
    QCoro::Task<> runAction(Action action);
    QCoro::Task<std::optional<QJsonObject>> capture();
    QCoro::Task<> loadPreset(QJsonObject preset);
    QCoro::Task<> refreshCompany();
    void refresh();
    QString owner() const;
    bool shown() const { return !m_gone; }

    QPointer<DezStore> m_store;
    Inputs m_inputs;
    std::optional<QJsonObject> m_company;
    bool m_canPublish = false;
    bool m_busy = false;
    bool m_companyRead = false;
    bool m_gone = false;
    std::optional<QString> m_message;

    QList<QPushButton *> m_buttons;
    QPushButton *m_publish = nullptr;
    DezText *m_busyLine = nullptr;
    DezText *m_messageLine = nullptr;

    friend class BotSettingsPresetsProbe;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace dez
