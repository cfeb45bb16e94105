#pragma once

#include "CServices.h"

#include <QObject>

// The part of the application object that every layer uses: the one instance per process and its
// services (the preferences). Code everywhere writes CApplication::instance()->Services(), which
// resolves here and links only this small library, so model and view-model code and their tests
// never pull in the whole application. A program that links the full CApplication gets a
// CApplication from instance(); any other program (the model tests) gets this core alone.
class CApplicationCore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CServices* Services READ Services CONSTANT)

public:
    using Factory = CApplicationCore* (*)();

    // The application object, built on first use (safe against concurrent first use) and
    // destroyed at process exit. Any thread.
    static CApplicationCore* instance();
    // Chooses what instance() builds; only takes effect before the first instance() call
    // (the full application registers itself during static initialisation). Returns true.
    static bool setFactory(Factory factory);

    ~CApplicationCore() override;

    // The services object, the first member of the application object; never null.
    CServices* Services() const;

    // The preferences' start-up sequence: the system file read and written back, factory values
    // for the user, the user file read over them and written back. GUI thread.
    void loadPreferences();

protected:
    CApplicationCore();

private:
    CServices* const m_Services;
};
