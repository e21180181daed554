#pragma once
// What nearly every test file includes, on top of the libraries' own precompiled header.
#include "cmake/dez_pch.h"

#include <QSignalSpy>
#include <QtTest>
#include <QtWidgets>
