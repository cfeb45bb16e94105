#pragma once

#include "CModelTestEnvironment.h"

#include <QObject>
#include <QVariantList>

#include <memory>

class CInstrument;
class COperation;
class CUtils;
class QQmlEngine;

// What the controls and parameter boxes reach in a running application, for Qt Quick tests:
// the "Utils" object, "Services" (the real preferences in a temporary settings folder), an
// "InstrumentSupervisor" whose Instrument is a real instrument model without an endpoint (tests
// set its properties), "ActiveOperation" (a real advanced operation on that instrument), the
// "ActivePageViewModel" members the boxes use, and "TestObjects" to make fresh parameter objects.
// "ExpectedDecimalPoint" is the decimal separator the test run was started for (environment
// KVB_EXPECT_DECIMAL_POINT, "." when unset), so a locale run cannot pass in the wrong locale;
// "ScreenshotDir" the folder named by KVBTOOL_SCREENSHOT_DIR (empty: no screenshots).
class CQmlTestSetup : public QObject
{
    Q_OBJECT

public:
    CQmlTestSetup();
    ~CQmlTestSetup() override;

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    void cleanupTestCase();

private:
    CModelTestEnvironment m_Environment;
    std::unique_ptr<QObject> m_Supervisor;
    std::unique_ptr<QObject> m_PageViewModel;
    std::unique_ptr<QObject> m_Factory;
    std::unique_ptr<CUtils> m_Utils;
    CInstrument* m_Instrument = nullptr;
    COperation* m_Operation = nullptr;
};
