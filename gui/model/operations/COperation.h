#pragma once

#include "instrument/CInstrument.h"

#include <CInstrumentCatalog.h>

#include <QObject>
#include <QString>

class CSystemPreferences;
class CUserPreferences;

// Base of the measurement operations: one operation drives the connected instrument for the page
// the user has opened, receives its status, errors and results, and holds what the page shows.
// The QML pages enable their buttons from SessionInProgress (a run is open),
// MeasurementInProgress (the instrument works for this operation; results are taken only then)
// and ReadyToOperate (the instrument is Ready). GUI thread only.
class COperation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE setName NOTIFY NameChanged)
    Q_PROPERTY(bool SessionInProgress READ SessionInProgress WRITE setSessionInProgress NOTIFY SessionInProgressChanged)
    Q_PROPERTY(bool MeasurementInProgress READ MeasurementInProgress WRITE setMeasurementInProgress NOTIFY MeasurementInProgressChanged)
    Q_PROPERTY(bool ReadyToOperate READ ReadyToOperate WRITE setReadyToOperate NOTIFY ReadyToOperateChanged)
    Q_PROPERTY(CInstrument* Instrument READ Instrument CONSTANT)
    Q_PROPERTY(int ProgressPercent READ ProgressPercent WRITE setProgressPercent NOTIFY ProgressPercentChanged)
    Q_PROPERTY(int OperationProbesCount READ OperationProbesCount WRITE setOperationProbesCount NOTIFY OperationProbesCountChanged)
    Q_PROPERTY(double OperationGyroRatio READ OperationGyroRatio WRITE setOperationGyroRatio NOTIFY OperationGyroRatioChanged)

public:
    using sError = VQL::CInstrumentCatalog::sError;
    using sInstrumentStatus = VQL::CInstrumentCatalog::sInstrumentStatus;

    // The instrument (not owned) must outlive the operation. Operations are made without a parent
    // and handed to COperationsManager.
    explicit COperation(CInstrument* instrument, QObject* parent = nullptr);
    ~COperation() override;

    QString Name() const { return m_Name; }
    void setName(const QString& name);
    bool SessionInProgress() const { return m_SessionInProgress; }
    void setSessionInProgress(bool on);
    bool MeasurementInProgress() const { return m_MeasurementInProgress; }
    void setMeasurementInProgress(bool on);
    bool ReadyToOperate() const { return m_ReadyToOperate; }
    void setReadyToOperate(bool on);
    CInstrument* Instrument() const { return m_Instrument; }
    // Search progress, percent.
    int ProgressPercent() const { return m_ProgressPercent; }
    void setProgressPercent(int percent);
    int OperationProbesCount() const { return m_OperationProbesCount; }
    void setOperationProbesCount(int count);
    // MHz per tesla.
    double OperationGyroRatio() const { return m_OperationGyroRatio; }
    void setOperationGyroRatio(double ratio);

    // A start without an open run clears the results and the previous run's recovery file: when
    // they are not saved, the user is asked first (the leave question). True when the start may
    // go on: a run is open, nothing is unsaved, or the user chose Ok.
    bool confirmStartOfNewRun();

public slots:
    // Connects the instrument signals the operation needs and sets ReadyToOperate.
    virtual void initialize() = 0;
    // Disconnects them and clears ReadyToOperate.
    virtual void uninitialize() = 0;
    // Discards what the operation shows.
    virtual void resetResults() = 0;
    // Begins a run or continues the open one.
    virtual void start() = 0;
    // Idle to the instrument (always sent), then no measurement and no session.
    virtual void stop();
    // Whether leaving would lose measured data.
    virtual bool hasUnsavedResults() const;
    // Errors -1 and -2 stop a running measurement; anything else passes.
    virtual void onNewError(VQL::CInstrumentCatalog::sError error);
    // Progress and ReadyToOperate from the instrument's status.
    virtual void onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status);
    // The remote box's start: acted on only when the page could start the operation (ready, no
    // measurement running, canStartRemotely); otherwise ignored.
    void onRemoteTrigerred();

signals:
    void NameChanged(const QString& name);
    void SessionInProgressChanged(bool on);
    void MeasurementInProgressChanged(bool on);
    void ReadyToOperateChanged(bool on);
    void ProgressPercentChanged(int percent);
    void OperationProbesCountChanged(int count);
    void OperationGyroRatioChanged(double ratio);

protected:
    // The application's preferences.
    static CUserPreferences* userPreferences();
    static CSystemPreferences* systemPreferences();
    // The operation's own precondition for a start (the page's Start button would be enabled).
    virtual bool canStartRemotely() const;
    // ReadyToOperate := the instrument is Ready (end of every initialize).
    void updateReadyToOperate();
    // Error codes that end the running measurement.
    static bool isStoppingError(const VQL::CInstrumentCatalog::sError& error);

private:
    QString m_Name;
    bool m_SessionInProgress = false;
    bool m_MeasurementInProgress = false;
    bool m_ReadyToOperate = false;
    CInstrument* const m_Instrument;
    int m_ProgressPercent = 0;
    int m_OperationProbesCount = 0;
    double m_OperationGyroRatio;
    // The start question is open (its nested event loop may deliver another remote start).
    bool m_AskingToStart = false;
};
