#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_overlays.h"
#include "kelvaro_workspace/core/native_chart/painters/native_price_painters.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_settings.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <span>

namespace dez {

namespace {
QCoro::Task<std::optional<NativeChartAppearance>> openSettings(QPointer<NativeChartCandidate> view,
                                                               NativeChartSettingsRequest request)
{
    if (!view)
        co_return std::nullopt;
    co_return co_await showNativeChartSettings(view, std::move(request));
}

QCoro::Task<bool> askChartQuestion(QPointer<NativeChartCandidate> view, NativeChartConfirmation question)
{
    if (!view)
        co_return false;
    co_return co_await confirmAction(view, question.title, question.text, question.confirmLabel);
}
} // namespace

NativeChartCandidate::NativeChartCandidate(NativeChartCandidateParams params, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("native-chart-candidate"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    NativeChartCandidateServices services;
    QPointer<NativeChartCandidate> self(this);
    services.settingsDialog = [self](NativeChartSettingsRequest request) {
        return openSettings(self, std::move(request));
    };
    services.confirm = [self](NativeChartConfirmation question) { return askChartQuestion(self, std::move(question)); };
    m_state = std::make_unique<NativeChartCandidateState>(std::move(params), std::move(services));
    connect(m_state.get(), &NativeChartCandidateState::rebuildRequested, this, qOverload<>(&QWidget::update));
    connect(m_state.get(), &NativeChartCandidateState::frameRequested, this, &NativeChartCandidate::frameRequested);
    // Countdowns move with the clock; update() does nothing while the chart is hidden.
    connect(m_state.get(), &NativeChartCandidateState::clockChanged, this, qOverload<>(&QWidget::update));
    connect(m_state.get(), &NativeChartCandidateState::focusRequested, this, [this] { setFocus(Qt::OtherFocusReason); });
    m_state->mount();
}

NativeChartCandidate::~NativeChartCandidate()
{
    m_state->dispose();
}

void NativeChartCandidate::setParams(NativeChartCandidateParams params)
{
    m_state->update(std::move(params));
}

void NativeChartCandidate::frameRequested()
{
    // A hidden chart draws no frame; its report goes after this turn of the event loop instead.
    if (isVisible()) {
        update();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            m_state->frameDrawn();
    });
}

void NativeChartCandidate::paintEvent(QPaintEvent *)
{
    const NativeChartCandidateParams &params = m_state->params();
    const NativeChartAppearance &stored = m_state->previewAppearance().value_or(m_state->appearance());
    const NativeChartAppearance appearance = stored.forRendering(params.dark);
    const bool dark = stored.dark(params.dark);
    QPainter canvas(this);
    paintNativeChartBackground(canvas, rect(), dark, appearance);
    if (!params.bars.isEmpty()) {
        const NativeViewGeometry geometry(params.bars, m_state->view(), size(), appearance, params.precision);
        canvas.save();
        canvas.translate(geometry.plotLeft(), 0);
        canvas.setClipRect(QRectF(0, 0, geometry.plotWidth(), geometry.plotHeight()));
        const NativeCompanyChartData *company = params.companyData.get();
        if (company)
            paintNativeCompanyBackgrounds(canvas, *company, dark, [&geometry](double time) { return geometry.x(time); },
                                          geometry.plotHeight(), geometry.plotWidth());
        paintNativeCandles(canvas, std::span<const Bar>(params.bars.constData(), std::size_t(params.bars.size())),
                           appearance, company ? company->barColors() : QHash<int, QColor>(), geometry.end(),
                           geometry.start(), geometry.barSpacing(), [&geometry](int i) { return geometry.xIndex(i); },
                           [&geometry](double price) { return geometry.y(price); });
        if (company) {
            // Company labels and order-block labels keep out of each other's way within one frame.
            QList<QRectF> placed;
            paintNativeCompanyData(canvas, *company, nativeCompanyGeometry(geometry), dark,
                                   nativeCompanyCountdownClock(params.realtimeAnalysis), placed,
                                   params.showLabels, appearance.companyVisibility(), &m_labels, geometry.layoutKey());
        }
        canvas.restore();
    }
    canvas.end();
    m_state->frameDrawn();
}

void NativeChartCandidate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_state->setChartSize(QSizeF(event->size()));
}

void NativeChartCandidate::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_state->setHovering(true);
}

void NativeChartCandidate::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_state->setHovering(false);
    m_state->setCrosshair(std::nullopt);
}

} // namespace dez

#include "moc_native_chart_candidate.cpp"
