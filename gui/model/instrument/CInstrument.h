#pragma once

#include "instrument/CInstrumentProperties.h"
#include "instrument/CatalogMetaTypes.h"
#include "instrument/CProbeProperties.h"
#include "results/CMeasurement.h"

#include <CInstrumentCatalog.h>

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVector>

#include <vector>

class CGUICatalogInterfaceManager;

// The user interface's model of the one connected instrument: turns the catalog endpoint's
// signals into properties and signals for QML, the operations and the plug-in bridge, builds a
// CMeasurement from every set of results, and forwards the operations' commands to the
// endpoint. GUI thread only.
//
// Measurements: each one is emitted by newMeasResults without a parent. A receiver keeps it by
// appending it to a CDataset during the emission; a measurement that no dataset holds when the
// emission returns is deleted, so nobody else may keep a pointer to it.
class CInstrument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double Angle READ Angle WRITE setAngle NOTIFY AngleChanged)
    Q_PROPERTY(StatusType Status READ Status WRITE setStatus NOTIFY StatusChanged)
    Q_PROPERTY(QString StatusString READ StatusString WRITE setStatusString NOTIFY StatusStringChanged)
    Q_PROPERTY(CInstrumentProperties* InstrumentProperties READ InstrumentProperties CONSTANT)
    Q_PROPERTY(QVector<CProbeProperties*>* ProbeProperties READ ProbeProperties CONSTANT)

public:
    enum StatusType
    {
        kWaitingForPA = 1,
        kReady = 2,
        kSearching = 3,
        kMeasuring = 4
    };
    Q_ENUM(StatusType)

    using sInstrumentInformation = VQL::CInstrumentCatalog::sInstrumentInformation;
    using sInstrumentConfiguration = VQL::CInstrumentCatalog::sInstrumentConfiguration;
    using sProbeArrayInformation = VQL::CInstrumentCatalog::sProbeArrayInformation;
    using sInstrumentStatus = VQL::CInstrumentCatalog::sInstrumentStatus;
    using sSearchResult = VQL::CInstrumentCatalog::sSearchResult;
    using sMeasurementResults = VQL::CInstrumentCatalog::sMeasurementResults;
    using sNormalization = VQL::CInstrumentCatalog::sNormalization;
    using sError = VQL::CInstrumentCatalog::sError;
    using eRemoteBoxTrigger = VQL::CInstrumentCatalog::eRemoteBoxTrigger;

    // Connects the endpoint's nine instrument signals; the endpoint must outlive this object.
    CInstrument(CGUICatalogInterfaceManager* endpoint, QObject* parent);
    // Without an endpoint (QML type registration only): connects nothing and ignores commands.
    explicit CInstrument(QObject* parent = nullptr);
    ~CInstrument() override;

    // Degrees; NaN while unknown (the instrument side reports no angle).
    double Angle() const { return m_Angle; }
    void setAngle(double degrees);
    StatusType Status() const { return m_Status; }
    void setStatus(StatusType status);
    QString StatusString() const { return m_StatusString; }
    void setStatusString(const QString& text);
    CInstrumentProperties* InstrumentProperties() const { return m_InstrumentProperties; }
    // One entry per probe of the array, in the instrument side's order; owned by the instrument.
    QVector<CProbeProperties*>* ProbeProperties() { return &m_ProbeProperties; }
    const QVector<CProbeProperties*>* ProbeProperties() const { return &m_ProbeProperties; }

    // The last information records taken over.
    const sInstrumentInformation& instrumentInformation() const { return m_InstrumentInformation; }
    const sProbeArrayInformation& probeArrayInformation() const { return m_ProbeArrayInformation; }

    // ---- commands, passed to the endpoint (frequencies in MHz) ----
    Q_INVOKABLE void measureProbeArray(bool continuous, double fmin, double fmax, int averaging);
    Q_INVOKABLE void measureSingleProbe(bool continuous, int probe, double fmin, double fmax, int averaging);
    Q_INVOKABLE void search(double fmin, double fmax);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void readNormalization();
    // toRAM: the array's RAM (true) or its EEPROM (false); one correction per probe, MHz.
    void writeNormalization(bool toRAM, std::vector<double> corrections);

signals:
    void AngleChanged(double degrees);
    void StatusChanged(CInstrument::StatusType status);
    void StatusStringChanged(const QString& text);
    void newInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status);
    void newSearchResult(VQL::CInstrumentCatalog::sSearchResult result);
    void remoteTriggered();
    void newMeasResults(CMeasurement* measurement);
    void newMeasurement(float angle, const VQL::CInstrumentCatalog::sMeasurementResults& results);
    void newNormalization(VQL::CInstrumentCatalog::sNormalization normalization);
    void newInstrumentInformation(VQL::CInstrumentCatalog::sInstrumentInformation instrumentInfo,
                                  VQL::CInstrumentCatalog::sProbeArrayInformation paInfo);
    void newPAinformation(VQL::CInstrumentCatalog::sProbeArrayInformation paInfo);
    void newError(VQL::CInstrumentCatalog::sError error);

public slots:
    void onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status);
    void onNewInstrumentInfo(VQL::CInstrumentCatalog::sInstrumentInformation info);
    void onNewInstrumentConf(VQL::CInstrumentCatalog::sInstrumentConfiguration configuration);
    void onNewPAInfo(VQL::CInstrumentCatalog::sProbeArrayInformation info);
    void onNewError(VQL::CInstrumentCatalog::sError error);
    void onNewRemoteBoxTrigger(VQL::CInstrumentCatalog::eRemoteBoxTrigger trigger);
    void onNewSearchResult(VQL::CInstrumentCatalog::sSearchResult result);
    void onNewMeasResults(VQL::CInstrumentCatalog::sMeasurementResults results);
    void onNewNormalization(VQL::CInstrumentCatalog::sNormalization normalization);

public:
    // The six digits of a main unit's calibration text read as two-digit year (2000 to 2099),
    // month and day, at local midnight; an invalid date-time for anything else.
    static QDateTime parseCalibrationDate(const QString& text);

private:
    void l_ClearProbeProperties();
    const QLoggingCategory& l_Category() const { return m_Category(); }

    double m_Angle;
    StatusType m_Status = kWaitingForPA;
    QString m_StatusString = QStringLiteral("-");
    CInstrumentProperties* m_InstrumentProperties;
    QVector<CProbeProperties*> m_ProbeProperties;
    CGUICatalogInterfaceManager* m_Endpoint = nullptr;
    sProbeArrayInformation m_ProbeArrayInformation;
    sInstrumentInformation m_InstrumentInformation;
    const QLoggingCategory& (*m_Category)();
    QVector<QMetaObject::Connection> m_Connections;
};

Q_DECLARE_METATYPE(QVector<CProbeProperties*>*)
