#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class DezApi;

// The number texts of the planner: "$1,234.50", "12.5%", lots "0.00#"; "—" for a value that is
// not a number.
QString scaleUpMoney(const QJsonValue &value);
QString scaleUpPercent(const QJsonValue &value);
QString scaleUpLots(const QJsonValue &value);
// The text an input starts with: 5 for 5.0, the shortest form of another number, a text as it is.
QString scaleUpFieldText(const QJsonValue &value);
// A typed number: the number when the text is a finite number, else null.
QJsonValue scaleUpNumber(const QString &text);

// The Scale Up planner: four phases toward a balance target, each with a log of trades whose
// outcomes the member records. The server keeps the plan and computes its projection; the page
// only shows the projection, edits the working plan and sends it back.
class ScaleUpPage : public QWidget {
    Q_OBJECT
public:
    explicit ScaleUpPage(DezApi *api, QWidget *parent = nullptr);
    ~ScaleUpPage() override;

    // A request cycle: "load", "preview", "save" or "reset-preview". Dropped while one runs.
    void request(const QString &action);

    const std::optional<QJsonObject> &plan() const { return m_plan; }
    const QJsonObject &projection() const { return m_projection; }
    int phase() const { return m_phase; }
    int revision() const { return m_revision; }
    int planGeneration() const { return m_planGeneration; }
    bool busy() const { return m_busy; }
    bool unsaved() const { return m_unsaved; }
    bool projectionStale() const { return m_projectionStale; }
    bool compare() const { return m_compare; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    // The status line under the list; empty when none is shown.
    QString statusText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Mutation = std::function<void(QJsonObject &plan)>;

    static QCoro::Task<> run(QPointer<ScaleUpPage> self, QString action);
    void change(const Mutation &mutation, bool affectsProjection = true);
    void scheduleRebuild();
    void rebuild();
    QWidget *header(const QJsonObject &phasePlan, const QJsonObject &phaseProjection);
    QWidget *progress(const QJsonObject &phasePlan, const QJsonObject &phaseProjection);
    QWidget *settingsCard(const QJsonObject &phasePlan);
    QWidget *equityCard(const QJsonObject &phasePlan, const QJsonObject &phaseProjection);
    QWidget *tradeCard(int index, const QJsonObject &trade, const QJsonObject &row, const QJsonObject &phaseProjection);
    QWidget *actionBar();
    // An input bound to one key of the plan (path "", a phase "p1" or a trade "p1.t3").
    QWidget *field(const QString &owner, const QJsonObject &map, const QString &key, const QString &label, bool decimal = true,
                   int length = 0);
    QWidget *fields(const QList<QWidget *> &inputs);
    QJsonObject phasePlan() const;
    QJsonObject phaseProjection() const;
    int pendingCount() const;
    bool canAdd() const;

    QPointer<DezApi> m_api;
    std::optional<QJsonObject> m_plan;
    QJsonObject m_projection;
    int m_phase = 0;
    int m_revision = 0;
    int m_planGeneration = 0;
    bool m_busy = false;
    bool m_unsaved = false;
    bool m_projectionStale = false;
    bool m_compare = false;
    bool m_instrumentOpen = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_rebuildPending = false;
    // The margin and column count the shown list was built for.
    int m_builtSide = 0;
    int m_builtColumns = 0;

    QVBoxLayout *m_outer;
    QPointer<QWidget> m_body;
    QPointer<QScrollArea> m_scroll;
    // The inputs of the shown plan by key and generation: a rebuild keeps what the member is typing.
    QHash<QString, QPointer<QLineEdit>> m_inputs;
    QWidget *m_inputHome;
};

} // namespace dez
