// The entry of the module that carries the browser engine: the application loads it when the
// first security challenge starts (see makeChallengeView).
#include "kelvaro_dez_next/webview/web_engine_challenge_view.h"

extern "C" Q_DECL_EXPORT dez::ChallengeView *dez_make_challenge_view()
{
    return new dez::WebEngineChallengeView;
}
