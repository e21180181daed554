#include "platform/challenge_view.h"

namespace dez {

ChallengeView::~ChallengeView() = default;

} // namespace dez

#include "moc_challenge_view.cpp"
