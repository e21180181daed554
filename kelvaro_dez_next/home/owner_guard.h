#pragma once

#include "kelvaro_dez_next/auth/auth_failure.h"

#include <QPointer>
#include <QString>

namespace dez {

// The clients of an account home go with it at a change of member and at sign-out, while their
// answers may still be on the way. A coroutine of such a client holds a QPointer to it and calls
// this after every await, before it reads anything of the client: once the client is gone it
// ends with the client's own refusal and touches nothing more.
template <class Client>
void stopIfGone(const QPointer<Client> &client, const QString &sentence)
{
    if (!client)
        throw AuthFailure(sentence, QString(), 0);
}

} // namespace dez
