#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QString>
#include <QStringList>
#include <QtTest>

// A QML warning is a fault of the test or of the QML under test. Messages at warning level or
// above from a QML location (a "qrc:" or "file:" URL: type errors, reference errors, binding
// loops, "Unable to assign", unknown method parameter types, console.warn) are recorded here,
// from two sources:
// - a message handler that hands every message on to the one installed before it. Qt Test
//   installs its own handler when qExec starts, passes nothing on and restores its predecessor
//   when qExec ends: a Qt Test installs this one from initTestCase, on top of Qt Test's (never
//   before qExec, which would leave Qt Test's handler called after its end);
// - the warnings signal of an engine (kvbWatchQmlEngine), which reaches the test whatever
//   handler is installed.
// A warning seen through both is recorded once.

// Whether a message is such a QML warning.
bool kvbIsQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Installs the recording handler on top of the current one (again after another handler
// replaced it; once otherwise). From a running Qt Test (initTestCase).
void kvbInstallQmlWarningHandler();

// Records a QML warning (thread-safe); a text already recorded since the last take is not
// recorded again.
void kvbRecordQmlWarning(const QString& warning);

// The warnings recorded since the last call, which are then forgotten.
QStringList kvbTakeQmlWarnings();

// Records the warnings the engine reports, for as long as it exists.
inline void kvbWatchQmlEngine(QQmlEngine* engine)
{
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            if (warning.messageType() != QtInfoMsg && warning.messageType() != QtDebugMsg)
                kvbRecordQmlWarning(warning.toString());
    });
}

// Fails the current test function when a QML warning was recorded since the last check (from
// cleanup(), the failure goes to the test function that caused it).
#define KVB_VERIFY_NO_QML_WARNINGS()                                                                                   \
    do {                                                                                                               \
        const QStringList kvbQmlWarnings = kvbTakeQmlWarnings();                                                       \
        QVERIFY2(kvbQmlWarnings.isEmpty(),                                                                             \
                 qPrintable(QStringLiteral("QML warning(s) were logged:\n  ") + kvbQmlWarnings.join(QStringLiteral("\n  ")))); \
    } while (false)

// A test program's result made a failure when QML warnings are still recorded at its end
// (they are listed on the standard error); the result unchanged otherwise.
int kvbFailOnQmlWarnings(int result);
