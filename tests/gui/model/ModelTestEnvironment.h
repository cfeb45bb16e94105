#pragma once

#include "CApplication.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"

#include "CModelTestEnvironment.h"

#include <QLoggingCategory>
#include <QtTest>

// The temporary settings and standard folders of this test process (see CModelTestEnvironment),
// with the preferences' start-up sequence run there. Call initModelTestEnvironment once, from
// initTestCase, before anything reaches CApplication::instance().
inline CModelTestEnvironment& modelTestEnvironment()
{
    static CModelTestEnvironment environment;
    return environment;
}

inline void initModelTestEnvironment()
{
    QVERIFY(modelTestEnvironment().isValid());
    // The slope and range code trace every value at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("KVBGUI.*.debug=false\ndefault.debug=false"));
    CApplication::instance()->loadPreferences();
}

inline CUserPreferences* testUserPreferences()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

inline CSystemPreferences* testSystemPreferences()
{
    return CApplication::instance()->Services()->Preferences()->SystemPreferences();
}
