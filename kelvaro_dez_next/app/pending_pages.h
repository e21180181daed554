#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"

#include <QString>

#include <functional>

class QWidget;

namespace dez {

// The pages the front door opens that are not built yet. Each one is a plain page with one
// sentence and a way back; each function is the one place where the real page goes in.
namespace pending {

inline const QString kNotAvailable = QStringLiteral("This part of Kelvaro Dez is not available yet.");

// The Dez terminal of an account.
QWidget *terminalPage(DezAccountRef account, std::function<void()> onBack);
// The bot settings and selection page, opened on one bot.
QWidget *botSuitePage(DezAccountRef account, QString botId, std::function<void()> onBack);
// The Tressane page of an account.
QWidget *tressanePage(DezAccountRef account, std::function<void()> onBack);

// A workspace screen whose area is not built yet, with its title and a way back.
QWidget *workspacePage(const QString &title);

} // namespace pending
} // namespace dez
