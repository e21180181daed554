#pragma once
#include <QtCore>

#include <QtNetwork>
#include <QCoroTask>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
