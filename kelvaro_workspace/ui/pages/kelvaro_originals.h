#pragma once

#include <QPointer>
#include <QWidget>

namespace dez {

class DezStore;

// The maker's own chart indicators, each leading to the terminal, and, outside the indicator
// mode, Kelvaro Tressane for Life with its two next steps.
class KelvaroOriginals : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget *indicatorPanel = nullptr; // taken over; shown in place of the two fixed rows
        bool indicatorsOnly = false;
        bool embedded = false; // inside another page: no top bar, the heading leads the list
    };

    KelvaroOriginals(DezStore *store, Options options, QWidget *parent = nullptr);

private:
    void open(const QString &title, const QString &path);

    QPointer<DezStore> m_store;
};

// The Custom Dez entry page: the originals, passed through unchanged.
class CustomDezPage : public QWidget {
    Q_OBJECT
public:
    CustomDezPage(DezStore *store, bool indicatorMode, bool embedded, QWidget *indicatorList = nullptr,
                  QWidget *parent = nullptr);
};

// The Dez Assistant entry page: the originals without a list and outside the indicator mode.
class DezAssistantPage : public QWidget {
    Q_OBJECT
public:
    DezAssistantPage(DezStore *store, bool embedded, QWidget *parent = nullptr);
};

} // namespace dez
