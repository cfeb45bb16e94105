#pragma once

#include "CDate3DAxisFormatter.h"
#include "CPageDialogs.h"
#include "CSeriesFeeder.h"

#include "CApplicationCore.h"
#include "CServices.h"
#include "results/CDataset.h"
#include "CRatioReporter.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqml.h>

#include <benchmark/benchmark.h>

#include <cstdio>

// What a benchmark that shows the page components needs. Constructed before the application
// object: the preferences are read from and written to a folder of this run only.
// prepareQml(), once the application exists, loads them and registers the QML types.
class CPageBench
{
public:
    CPageBench()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_Settings.filePath(QStringLiteral("system")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Settings.filePath(QStringLiteral("user")));
    }

    void prepareQml()
    {
        CApplicationCore::instance()->loadPreferences();
        qmlRegisterType<CDate3DAxisFormatter>("KVBGUI.Component.CDate3DAxisFormatter", 1, 0, "Date3DAxisFormatter");
        qmlRegisterType<CUnit>("KVBGUI.CUnit", 1, 0, "Unit");
        CPageDialogs::registerQmlTypes();
    }

    // Creates the QML source in the context and shows it in the view at the given size; null
    // (and the errors printed) when it does not build.
    static QQuickItem* show(QQuickView& view, QQmlComponent& component, const QByteArray& source,
                            const QUrl& url, QQmlContext* context, const QSize& size)
    {
        component.setData(source, url);
        auto* root = qobject_cast<QQuickItem*>(component.create(context));
        if (!root)
        {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return nullptr;
        }
        view.setContent(QUrl(), &component, root);
        view.resize(size);
        view.show();
        return root;
    }

    // The view's root context with what every page component reads: the utilities, the services
    // and the active operation.
    static QQmlContext* pageContext(QQuickView& view, CUtils* utils, QObject* operation)
    {
        QQmlContext* context = view.engine()->rootContext();
        context->setContextProperty("Utils", utils);
        context->setContextProperty("Services", CApplicationCore::instance()->Services());
        context->setContextProperty("ActiveOperation", operation);
        return context;
    }

    // Runs the event loop for that long: timers fire, the window draws.
    static void processEventsFor(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The chart feeder's point limit from KVB_BENCH_MAXPOINTS (0: none) where that is set.
    static void limitFeeder(CSeriesFeeder* feeder)
    {
        if (feeder && qEnvironmentVariableIsSet("KVB_BENCH_MAXPOINTS"))
            feeder->setMaxPoints(qEnvironmentVariableIntValue("KVB_BENCH_MAXPOINTS"));
    }

private:
    QTemporaryDir m_Settings;
};

// Stands for the active operation of a 32-probe run in progress: what the components read.
class CBenchOperation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double OperationGyroRatio MEMBER m_Ratio CONSTANT)
    Q_PROPERTY(int OperationProbesCount MEMBER m_Probes CONSTANT)
    Q_PROPERTY(int TotalPositionsCount MEMBER m_Positions CONSTANT)
    Q_PROPERTY(bool SessionInProgress MEMBER m_Session CONSTANT)
    Q_PROPERTY(CDataset* Dataset MEMBER m_Dataset CONSTANT)

public:
    double m_Ratio = 42.577478;
    int m_Probes = 32;
    int m_Positions = 1;
    bool m_Session = true;
    CDataset* m_Dataset = nullptr;
};

// Runs the benchmarks in an application prepared for the page components, debug messages off.
// With offscreenByDefault and no platform named by the environment: the offscreen platform with
// the software scene graph (the chart views paint with QPainter, as without OpenGL).
inline void runPageBenchmarks(int& argc, char** argv, CRatioReporter& reporter, bool offscreenByDefault)
{
    if (offscreenByDefault && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    CPageBench bench;
    QApplication app(argc, argv);
    bench.prepareQml();
    runBenchmarks(argc, argv, reporter);
}
