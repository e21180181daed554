#pragma once

#include "kelvaro_workspace/core/sound/dez_sound.h"

#include <QList>

namespace dez::testing {

// A sound player that only notes what it was asked to play.
class CountingSoundPlayer : public DezSoundPlayer {
public:
    QCoro::Task<> play(DezSound sound) override
    {
        played.append(sound);
        co_return;
    }
    QList<DezSound> played;
};

} // namespace dez::testing
