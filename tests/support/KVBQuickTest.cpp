#include "KVBQuickTest.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>
#include <QtQuickTest/quicktest.h>

#include <cstdio>

namespace {

QMutex g_WarningsLock;
QStringList g_QmlWarnings;

void recordWarnings(const QList<QQmlError>& warnings)
{
    QMutexLocker lock(&g_WarningsLock);
    for (const QQmlError& warning : warnings)
        g_QmlWarnings << warning.toString();
}

// Stands between quick_test_main and the test's own set-up object: every engine's warnings
// (binding errors, unknown types and properties, reference errors) are recorded. Qt Test's own
// message handler does not pass messages on, so they are taken from the engine's signal.
class SetupProxy : public QObject
{
    Q_OBJECT
public:
    explicit SetupProxy(QObject* setup) : m_Setup(setup) {}

public slots:
    void applicationAvailable() { forward("applicationAvailable"); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        connect(engine, &QQmlEngine::warnings, engine, &recordWarnings);
        if (m_Setup && m_Setup->metaObject()->indexOfSlot("qmlEngineAvailable(QQmlEngine*)") >= 0)
            QMetaObject::invokeMethod(m_Setup, "qmlEngineAvailable", Qt::DirectConnection,
                                      Q_ARG(QQmlEngine*, engine));
    }
    void cleanupTestCase() { forward("cleanupTestCase"); }

private:
    void forward(const char* slot)
    {
        if (m_Setup && m_Setup->metaObject()->indexOfSlot((QByteArray(slot) + "()").constData()) >= 0)
            QMetaObject::invokeMethod(m_Setup, slot, Qt::DirectConnection);
    }

    QObject* m_Setup;
};

} // namespace

int kvbQuickTestMain(int argc, char** argv, const char* name, const char* sourceDir, QObject* setup)
{
    QApplication app(argc, argv);
    SetupProxy proxy(setup);
    int result = quick_test_main_with_setup(argc, argv, name, sourceDir, &proxy);

    QMutexLocker lock(&g_WarningsLock);
    if (!g_QmlWarnings.isEmpty()) {
        std::fprintf(stderr, "FAIL: %d QML warning(s) were logged:\n", int(g_QmlWarnings.size()));
        for (const QString& warning : qAsConst(g_QmlWarnings))
            std::fprintf(stderr, "  %s\n", qPrintable(warning));
        if (result == 0)
            result = 1;
    }
    return result;
}

#include "KVBQuickTest.moc"
