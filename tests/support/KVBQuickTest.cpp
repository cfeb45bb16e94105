#include "KVBQuickTest.h"

#include "KVBQmlWarnings.h"

#include <QApplication>
#include <QQmlEngine>
#include <QStringList>
#include <QtQuickTest/quicktest.h>

#include <cstdio>

namespace {

// Stands between quick_test_main and the test's own set-up object: every engine's warnings
// (binding errors, unknown types and properties, reference errors) is recorded. Quick Test
// starts and stops Qt Test's logging between the files, so no handler of ours is put on top.
class SetupProxy : public QObject
{
    Q_OBJECT
public:
    explicit SetupProxy(QObject* setup) : m_Setup(setup) {}

public slots:
    void applicationAvailable() { forward("applicationAvailable"); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        kvbWatchQmlEngine(engine);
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

    return kvbFailOnQmlWarnings(result);
}

#include "KVBQuickTest.moc"
