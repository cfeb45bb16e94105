#include "CQmlTestSetup.h"

#include "CApplication.h"
#include "CQmlTypes.h"
#include "CServices.h"
#include "instrument/CInstrument.h"
#include "operations/CAdvancedOperation.h"
#include "parameters/CComment.h"
#include "parameters/CDriftParameters.h"
#include "parameters/CDurationParameters.h"
#include "parameters/CPositionsParameters.h"
#include "parameters/CProbeParameters.h"
#include "parameters/CRangeParameters.h"
#include "parameters/CReferenceParameters.h"
#include "parameters/CTargetParameters.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"
#include "results/CResult.h"
#include "utils/CUtils.h"

#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

// The instrument supervisor as the controls see it: only its connected instrument.
class CSupervisorStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CInstrument* Instrument READ Instrument CONSTANT)
public:
    // Stores the pointer only. applicationAvailable later makes this object the instrument's
    // parent, and with that its owner. The property is CONSTANT, so QML is never told of a change
    // and the pointer must stay the same.
    explicit CSupervisorStandIn(CInstrument* instrument) : m_Instrument(instrument) {}
    CInstrument* Instrument() const { return m_Instrument; }

private:
    CInstrument* m_Instrument;
};

// The members of an operation page view-model that the probe and drift boxes use.
class CPageViewModelStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> ProbeProperties READ ProbeProperties WRITE setProbeProperties NOTIFY ProbePropertiesChanged)
    Q_PROPERTY(int SelectedProbeIndex READ SelectedProbeIndex WRITE setSelectedProbeIndex NOTIFY SelectedProbeIndexChanged)
    Q_PROPERTY(int ChangeSlopeCalls READ ChangeSlopeCalls NOTIFY ChangeSlopeCallsChanged)
public:
    QList<QObject*> ProbeProperties() const { return m_Probes; }
    // Signals on every call, even for an equal list, so bindings are always evaluated again.
    void setProbeProperties(const QList<QObject*>& probes)
    {
        m_Probes = probes;
        emit ProbePropertiesChanged();
    }
    int SelectedProbeIndex() const { return m_SelectedProbeIndex; }
    void setSelectedProbeIndex(int index)
    {
        // Setting the same index sends no signal, which keeps two-way bindings from calling each
        // other endlessly.
        if (index == m_SelectedProbeIndex)
            return;
        m_SelectedProbeIndex = index;
        emit SelectedProbeIndexChanged();
    }
    int ChangeSlopeCalls() const { return m_ChangeSlopeCalls; }
    // Changes no slope: it counts the calls, so a test can compare the number before and after a
    // click.
    Q_INVOKABLE void changeSlope()
    {
        ++m_ChangeSlopeCalls;
        emit ChangeSlopeCallsChanged();
    }
    Q_INVOKABLE void reset()
    {
        // The list is emptied before the index changes, so a handler of the index signal already
        // sees no probes, while a handler of the list signal still sees the old index.
        setProbeProperties({});
        setSelectedProbeIndex(-1);
        // The counter has no setter, so its signal must be sent by hand; otherwise QML would keep
        // showing the old count.
        m_ChangeSlopeCalls = 0;
        emit ChangeSlopeCallsChanged();
    }

signals:
    void ProbePropertiesChanged();
    void SelectedProbeIndexChanged();
    void ChangeSlopeCallsChanged();

private:
    // Borrowed pointers: the probes made by the factory belong to the factory, and emptying the
    // list deletes nothing.
    QList<QObject*> m_Probes;
    int m_SelectedProbeIndex = -1;
    int m_ChangeSlopeCalls = 0;
};

// Fresh model objects for each test; they live until the factory is destroyed.
class CTestObjectFactory : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QObject* rangeParameters()
    {
        // The parent matters for more than clean-up: the QML engine takes ownership of a
        // parentless object returned from an invokable and may collect it while a test still uses
        // it.
        auto* range = new CRangeParameters(VQL::CInstrumentCatalog::kRQ7310, false, this);
        return range;
    }
    Q_INVOKABLE QObject* durationParameters() { return new CDurationParameters(this); }
    Q_INVOKABLE QObject* probeParameters() { return new CProbeParameters(this); }
    Q_INVOKABLE QObject* driftParameters() { return new CDriftParameters(this); }
    Q_INVOKABLE QObject* positionsParameters() { return new CPositionsParameters(this); }
    Q_INVOKABLE QObject* referenceParameters() { return new CReferenceParameters(this); }
    Q_INVOKABLE QObject* targetParameters() { return new CTargetParameters(this); }
    Q_INVOKABLE QObject* comment() { return new CComment(this); }
    // A probe entry as an operation page view-model lists it (MHz limits).
    Q_INVOKABLE QObject* probe(int number, double freqMin, double freqMax)
    {
        auto* probe = new CProbeProperties(this);
        probe->setProbeNumber(number);
        probe->setFreqMin(freqMin);
        probe->setFreqMax(freqMax);
        return probe;
    }
    Q_INVOKABLE QObject* userPreferences()
    {
        // This is the application's own object and not a fresh one, so a test that changes a
        // preference should put it back for those that follow.
        return CApplication::instance()->Services()->Preferences()->UserPreferences();
    }
};

} // namespace

CQmlTestSetup::CQmlTestSetup() = default;

// Defined here, where CUtils is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it. Members go in reverse order of declaration, so
// m_Environment outlasts all the models.
CQmlTestSetup::~CQmlTestSetup() = default;

void CQmlTestSetup::applicationAvailable()
{
    QLoggingCategory::setFilterRules(QStringLiteral("KVBGUI.*.debug=false\ndefault.debug=false"));
    CApplication::instance()->loadPreferences();
    m_Utils = std::make_unique<CUtils>();
    m_Instrument = new CInstrument(nullptr);
    // The supervisor needs the instrument when it is constructed, so the instrument is made first
    // and gets its parent afterwards. From then on, destroying the supervisor deletes the
    // instrument, and m_Instrument must not be deleted separately.
    m_Supervisor = std::make_unique<CSupervisorStandIn>(m_Instrument);
    m_Instrument->setParent(m_Supervisor.get());
    m_Operation = new CAdvancedOperation(m_Instrument, m_Supervisor.get());
    m_PageViewModel = std::make_unique<CPageViewModelStandIn>();
    m_Factory = std::make_unique<CTestObjectFactory>();
    // Has to happen before an engine loads QML that uses these types.
    CQmlTypes::registerTypes();
}

void CQmlTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    // Properties of the root context are visible to every component the engine loads. The context
    // does not take ownership of the objects.
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("Utils"), m_Utils.get());
    context->setContextProperty(QStringLiteral("Services"), CApplication::instance()->Services());
    context->setContextProperty(QStringLiteral("InstrumentSupervisor"), m_Supervisor.get());
    context->setContextProperty(QStringLiteral("ActiveOperation"), m_Operation);
    context->setContextProperty(QStringLiteral("ActivePageViewModel"), m_PageViewModel.get());
    context->setContextProperty(QStringLiteral("TestObjects"), m_Factory.get());
    context->setContextProperty(QStringLiteral("ScreenshotDir"), qEnvironmentVariable("KVBTOOL_SCREENSHOT_DIR"));
    // A variable that is set but empty counts as unset and gives ".". UTF-8 decoding allows a
    // separator outside ASCII.
    const QByteArray point = qgetenv("KVB_EXPECT_DECIMAL_POINT");
    context->setContextProperty(QStringLiteral("ExpectedDecimalPoint"),
                                point.isEmpty() ? QStringLiteral(".") : QString::fromUtf8(point));
}

// Nothing is released here; the objects stay valid for QML until the destructor runs.
void CQmlTestSetup::cleanupTestCase()
{
}

#include "CQmlTestSetup.moc"
