#pragma once

#include "kelvaro_workspace/core/native_chart/model/profile_settings.h"
#include "kelvaro_workspace/core/native_chart/studies/native_calculation_queue.h"
#include "kelvaro_workspace/core/native_chart/studies/native_profile_data.h"
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace dez::chart {

using dez::NativeProfilePhase;

// The profile of a window's complete bars over its request's range, calculated in a background
// worker; an incomplete window fails with its reason before any worker starts.
QCoro::Task<NativeVolumeProfile> computeNativeProfile(NativeProfileBarWindow window, NativeProfileSettings settings);

// Keeps the volume profile of one chart up to date with its visible range and settings: reads the
// one-minute bars through its data cache, calculates in a worker, keeps recent profiles (12 and
// 2,000 rows) and calls back after every change of phase, profile or message. Only the latest load
// changes what is shown. Lives on the user-interface thread.
class NativeProfileController {
public:
    static constexpr int kMostProfiles = 12;
    static constexpr int kMostRows = 2000;
    static const QString kUnverified; // "Profile data could not be verified. Retry when the source is available."

    using Calculation = std::function<QCoro::Task<NativeVolumeProfile>(NativeProfileBarWindow, NativeProfileSettings)>;

    // Without a calculation, computeNativeProfile.
    NativeProfileController(std::unique_ptr<NativeProfileDataCache> cache, std::function<void()> onChanged,
                            NativeProfileSettings settings, NativeProfileDataRequest baseRequest,
                            Calculation calculation = {});
    ~NativeProfileController();
    NativeProfileController(const NativeProfileController &) = delete;
    NativeProfileController &operator=(const NativeProfileController &) = delete;

    // The completions never fail: every failure ends in the failed or incomplete phase.
    QCoro::Task<> setVisibleRange(const NativeChartTimeRange &range);
    QCoro::Task<> apply(const NativeProfileSettings &settings);
    QCoro::Task<> retry();
    void dispose();

    NativeProfilePhase phase() const { return m_state->phase; }
    const std::optional<NativeVolumeProfile> &profile() const { return m_state->profile; }
    const std::optional<QString> &message() const { return m_state->message; }
    const NativeProfileSettings &settings() const { return m_state->settings; }
    int keptProfiles() const { return int(m_state->profiles.size()); }
    int rowsHeld() const { return m_state->rowsHeld; }

private:
    struct Kept {
        QString key;
        NativeVolumeProfile profile;
    };
    struct State {
        State(std::unique_ptr<NativeProfileDataCache> c, std::function<void()> changed, NativeProfileSettings s,
              NativeProfileDataRequest base, Calculation calc)
            : cache(std::move(c))
            , onChanged(std::move(changed))
            , queue(4)
            , settings(std::move(s))
            , baseRequest(std::move(base))
            , calculation(std::move(calc))
        {
        }
        std::unique_ptr<NativeProfileDataCache> cache;
        std::function<void()> onChanged;
        NativeCalculationQueue queue;
        NativeProfileSettings settings;
        NativeProfileDataRequest baseRequest;
        Calculation calculation;
        std::optional<NativeChartTimeRange> visibleRange;
        NativeProfilePhase phase = NativeProfilePhase::idle;
        std::optional<NativeVolumeProfile> profile;
        std::optional<QString> message;
        bool disposed = false;
        quint64 generation = 0;
        std::optional<QString> currentKey;
        SharedTask<void> inFlight;
        std::list<Kept> profiles; // least recently used first
        int rowsHeld = 0;

        void changed() const;
        void keep(const QString &key, NativeVolumeProfile profile);
    };

    static QCoro::Task<> load(std::shared_ptr<State> state, bool force);
    static QCoro::Task<> backgroundLoad(std::shared_ptr<State> state, quint64 generation, QString key,
                                        NativeProfileDataRequest request, NativeProfileSettings settings);
    static QCoro::Task<NativeVolumeProfile> calculateIn(std::shared_ptr<State> state, quint64 generation,
                                                        QString key, NativeProfileBarWindow window,
                                                        NativeProfileSettings settings);

    std::shared_ptr<State> m_state;
};

} // namespace dez::chart
