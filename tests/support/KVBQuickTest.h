#pragma once

class QObject;

// Runs the Qt Quick tests (tst_*.qml) under sourceDir in a QApplication, which Qt Charts needs.
// setup, when given, receives quick_test_main_with_setup's calls (qmlEngineAvailable(QQmlEngine*)
// and the others) to set context properties and register types; it is not owned.
// A QML warning (unknown type, binding error, undefined property) is a failure: the run's result
// is non-zero when any was logged, and the warnings are listed at the end.
int kvbQuickTestMain(int argc, char** argv, const char* name, const char* sourceDir, QObject* setup = nullptr);
