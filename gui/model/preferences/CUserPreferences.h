#pragma once

#include "utils/CUnit.h"

#include <QLoggingCategory>
#include <QObject>
#include <QSettings>
#include <QString>

#include <limits>

class CSystemPreferences;

// The user's values: operation parameters, storage options, display units, connection choices
// and version-check choices. Held in the user-scope INI file "<organisation>/<application>.ini";
// MaintenanceModeEnabled, PresetFcentral and PresetRelativeRange live in memory only and
// DisplayAppLogDebug (key Log/AppLogDebug) is read but never written. Frequencies in MHz, relative
// values in ppm, durations in hours, periods in minutes, angles in degrees. A write stores and
// signals only a real change (a NaN always counts as one). GUI thread only.
class CUserPreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Scenario READ Scenario WRITE setScenario NOTIFY ScenarioChanged)
    Q_PROPERTY(bool MaintenanceModeEnabled READ MaintenanceModeEnabled WRITE setMaintenanceModeEnabled NOTIFY MaintenanceModeEnabledChanged)
    Q_PROPERTY(bool UseProbeArray READ UseProbeArray WRITE setUseProbeArray NOTIFY UseProbeArrayChanged)
    Q_PROPERTY(int SelectedProbeNumber READ SelectedProbeNumber WRITE setSelectedProbeNumber NOTIFY SelectedProbeNumberChanged)
    Q_PROPERTY(double Target READ Target WRITE setTarget NOTIFY TargetChanged)
    Q_PROPERTY(double Fcentral READ Fcentral WRITE setFcentral NOTIFY FcentralChanged)
    Q_PROPERTY(double RelativeRange READ RelativeRange WRITE setRelativeRange NOTIFY RelativeRangeChanged)
    Q_PROPERTY(int AveragingKVB5130 READ AveragingKVB5130 WRITE setAveragingKVB5130 NOTIFY AveragingKVB5130Changed)
    Q_PROPERTY(int AveragingRQ7310 READ AveragingRQ7310 WRITE setAveragingRQ7310 NOTIFY AveragingRQ7310Changed)
    Q_PROPERTY(double PresetFcentral READ PresetFcentral WRITE setPresetFcentral NOTIFY PresetFcentralChanged)
    Q_PROPERTY(double PresetRelativeRange READ PresetRelativeRange WRITE setPresetRelativeRange NOTIFY PresetRelativeRangeChanged)
    Q_PROPERTY(double MinimalPresetRelativeRange READ MinimalPresetRelativeRange WRITE setMinimalPresetRelativeRange NOTIFY MinimalPresetRelativeRangeChanged)
    Q_PROPERTY(double StdDevMarginPpm READ StdDevMarginPpm WRITE setStdDevMarginPpm NOTIFY StdDevMarginPpmChanged)
    Q_PROPERTY(bool StepByStepMode READ StepByStepMode WRITE setStepByStepMode NOTIFY StepByStepModeChanged)
    Q_PROPERTY(bool StopCondition READ StopCondition WRITE setStopCondition NOTIFY StopConditionChanged)
    Q_PROPERTY(bool StopConditionIsDuration READ StopConditionIsDuration WRITE setStopConditionIsDuration NOTIFY StopConditionIsDurationChanged)
    Q_PROPERTY(double MeasurementDuration READ MeasurementDuration WRITE setMeasurementDuration NOTIFY MeasurementDurationChanged)
    Q_PROPERTY(int MeasurementCount READ MeasurementCount WRITE setMeasurementCount NOTIFY MeasurementCountChanged)
    Q_PROPERTY(double MinimalPeriod READ MinimalPeriod WRITE setMinimalPeriod NOTIFY MinimalPeriodChanged)
    Q_PROPERTY(int SlopeCalculationSamples READ SlopeCalculationSamples WRITE setSlopeCalculationSamples NOTIFY SlopeCalculationSamplesChanged)
    Q_PROPERTY(int PositionsCount READ PositionsCount WRITE setPositionsCount NOTIFY PositionsCountChanged)
    Q_PROPERTY(double AngleIncrement READ AngleIncrement WRITE setAngleIncrement NOTIFY AngleIncrementChanged)
    Q_PROPERTY(bool RepeatFirstPosition READ RepeatFirstPosition WRITE setRepeatFirstPosition NOTIFY RepeatFirstPositionChanged)
    Q_PROPERTY(bool LegacyExportFormatEnabled READ LegacyExportFormatEnabled WRITE setLegacyExportFormatEnabled NOTIFY LegacyExportFormatEnabledChanged)
    Q_PROPERTY(bool RecoveryEnabled READ RecoveryEnabled WRITE setRecoveryEnabled NOTIFY RecoveryEnabledChanged)
    Q_PROPERTY(int RecoveryMaxUnsavedMeasurements READ RecoveryMaxUnsavedMeasurements WRITE setRecoveryMaxUnsavedMeasurements NOTIFY RecoveryMaxUnsavedMeasurementsChanged)
    Q_PROPERTY(QString RecoveryPath READ RecoveryPath WRITE setRecoveryPath NOTIFY RecoveryPathChanged)
    Q_PROPERTY(QString ExportPath READ ExportPath WRITE setExportPath NOTIFY ExportPathChanged)
    Q_PROPERTY(CUnit::UnitType PlotUnit READ PlotUnit WRITE setPlotUnit NOTIFY PlotUnitChanged)
    Q_PROPERTY(CUnit::UnitType FieldUnit READ FieldUnit WRITE setFieldUnit NOTIFY FieldUnitChanged)
    Q_PROPERTY(QString SerialPort READ SerialPort WRITE setSerialPort NOTIFY SerialPortChanged)
    Q_PROPERTY(int Baudrate READ Baudrate WRITE setBaudrate NOTIFY BaudrateChanged)
    Q_PROPERTY(QString DefaultInstrument READ DefaultInstrument WRITE setDefaultInstrument NOTIFY DefaultInstrumentChanged)
    Q_PROPERTY(bool AngularSensorEnabled READ AngularSensorEnabled WRITE setAngularSensorEnabled NOTIFY AngularSensorEnabledChanged)
    Q_PROPERTY(bool CheckForNewVersion READ CheckForNewVersion WRITE setCheckForNewVersion NOTIFY CheckForNewVersionChanged)
    Q_PROPERTY(QString IgnoreSpecificVersion READ IgnoreSpecificVersion WRITE setIgnoreSpecificVersion NOTIFY IgnoreSpecificVersionChanged)
    Q_PROPERTY(bool DisplayAppLogDebug READ DisplayAppLogDebug WRITE setDisplayAppLogDebug NOTIFY DisplayAppLogDebugChanged)

public:
    // The averaging counts before the factory reset; every start-up replaces it.
    static constexpr int kUnsetAveraging = std::numeric_limits<int>::min();

    // Opens (does not read) the user-scope INI file of the two names.
    CUserPreferences(const QString& organization, const QString& application, QObject* parent = nullptr);
    ~CUserPreferences() override;

    // Sets the factory values (from the system defaults, the documents folder and
    // defaultRecoveryPath()) and creates the export folder; the operation parameters, serial
    // settings and default instrument are left as they are.
    void restoreFactorySettings(const CSystemPreferences* systemPreferences);
    // The recovery folder when RecoveryPath is empty, and its factory value: outside Windows the
    // user's own cache folder + "/Vorquell/KVBTool/recovery" (never the shared temporary folder);
    // on Windows the user's temporary folder + "/KVBTool/recovery". Not created here.
    static QString defaultRecoveryPath();
    // Reads the keys present in the file over the current values; creates the export folder.
    void loadSettings();
    // Writes the 33 stored keys (not Log/AppLogDebug) and flushes the file. False when the file
    // could not be written (its folder is a file or read-only, the disk is full): the file keeps
    // what it held, the values stay in memory, a warning is logged and saveError() says why.
    bool saveSettings();
    // Why the last saveSettings failed, in the system's words ("Not a directory", "Permission
    // denied"); empty after a success.
    QString saveError() const;
    // The INI file's path.
    QString fileName() const;

    // stored and exposed only
    int Scenario() const;
    void setScenario(int value);
    // memory only: maintenance mode of the running application
    bool MaintenanceModeEnabled() const;
    void setMaintenanceModeEnabled(bool value);
    // the whole array (true) or one probe
    bool UseProbeArray() const;
    void setUseProbeArray(bool value);
    // the chosen probe
    int SelectedProbeNumber() const;
    void setSelectedProbeNumber(int value);
    // MHz; ramping threshold
    double Target() const;
    void setTarget(double value);
    // MHz; central frequency of the range
    double Fcentral() const;
    void setFcentral(double value);
    // ppm; half width of the range
    double RelativeRange() const;
    void setRelativeRange(double value);
    // averaging count for a KVB5130 main unit (factory)
    int AveragingKVB5130() const;
    void setAveragingKVB5130(int value);
    // averaging count for an RQ7310 main unit (factory)
    int AveragingRQ7310() const;
    void setAveragingRQ7310(int value);
    // MHz; memory only: the field search's preset central frequency
    double PresetFcentral() const;
    void setPresetFcentral(double value);
    // ppm; memory only: the preset relative range
    double PresetRelativeRange() const;
    void setPresetRelativeRange(double value);
    // ppm; lower bound of a preset's relative range
    double MinimalPresetRelativeRange() const;
    void setMinimalPresetRelativeRange(double value);
    // ppm; margin added to the search's deviation for a preset
    double StdDevMarginPpm() const;
    void setStdDevMarginPpm(double value);
    // duration parameters
    bool StepByStepMode() const;
    void setStepByStepMode(bool value);
    // duration parameters
    bool StopCondition() const;
    void setStopCondition(bool value);
    // duration parameters
    bool StopConditionIsDuration() const;
    void setStopConditionIsDuration(bool value);
    // hours; duration parameters
    double MeasurementDuration() const;
    void setMeasurementDuration(double value);
    // duration parameters
    int MeasurementCount() const;
    void setMeasurementCount(int value);
    // minutes; duration parameters
    double MinimalPeriod() const;
    void setMinimalPeriod(double value);
    // drift parameters
    int SlopeCalculationSamples() const;
    void setSlopeCalculationSamples(int value);
    // positions parameters
    int PositionsCount() const;
    void setPositionsCount(int value);
    // degrees; positions parameters
    double AngleIncrement() const;
    void setAngleIncrement(double value);
    // positions parameters
    bool RepeatFirstPosition() const;
    void setRepeatFirstPosition(bool value);
    // also write the legacy text export (factory)
    bool LegacyExportFormatEnabled() const;
    void setLegacyExportFormatEnabled(bool value);
    // keep the recovery file during runs (factory)
    bool RecoveryEnabled() const;
    void setRecoveryEnabled(bool value);
    // batch size of recovery writes (factory)
    int RecoveryMaxUnsavedMeasurements() const;
    void setRecoveryMaxUnsavedMeasurements(int value);
    // folder of the recovery file (factory)
    QString RecoveryPath() const;
    void setRecoveryPath(const QString& value);
    // folder proposed for saving files (factory)
    QString ExportPath() const;
    void setExportPath(const QString& value);
    // unit of plotted field values (factory)
    CUnit::UnitType PlotUnit() const;
    void setPlotUnit(CUnit::UnitType value);
    // unit of shown and stored field values (factory)
    CUnit::UnitType FieldUnit() const;
    void setFieldUnit(CUnit::UnitType value);
    // serial port offered to the instrument side
    QString SerialPort() const;
    void setSerialPort(const QString& value);
    // baud rate of that port
    int Baudrate() const;
    void setBaudrate(int value);
    // resource of the instrument connected automatically
    QString DefaultInstrument() const;
    void setDefaultInstrument(const QString& value);
    // stored and exposed only
    bool AngularSensorEnabled() const;
    void setAngularSensorEnabled(bool value);
    // check for a newer version at start-up (factory)
    bool CheckForNewVersion() const;
    void setCheckForNewVersion(bool value);
    // version the user chose to skip (factory)
    QString IgnoreSpecificVersion() const;
    void setIgnoreSpecificVersion(const QString& value);
    // read from the file, never written: show all messages in the log list
    bool DisplayAppLogDebug() const;
    void setDisplayAppLogDebug(bool value);

signals:
    void ScenarioChanged(int value);
    void MaintenanceModeEnabledChanged(bool value);
    void UseProbeArrayChanged(bool value);
    void SelectedProbeNumberChanged(int value);
    void TargetChanged(double value);
    void FcentralChanged(double value);
    void RelativeRangeChanged(double value);
    void AveragingKVB5130Changed(int value);
    void AveragingRQ7310Changed(int value);
    void PresetFcentralChanged(double value);
    void PresetRelativeRangeChanged(double value);
    void MinimalPresetRelativeRangeChanged(double value);
    void StdDevMarginPpmChanged(double value);
    void StepByStepModeChanged(bool value);
    void StopConditionChanged(bool value);
    void StopConditionIsDurationChanged(bool value);
    void MeasurementDurationChanged(double value);
    void MeasurementCountChanged(int value);
    void MinimalPeriodChanged(double value);
    void SlopeCalculationSamplesChanged(int value);
    void PositionsCountChanged(int value);
    void AngleIncrementChanged(double value);
    void RepeatFirstPositionChanged(bool value);
    void LegacyExportFormatEnabledChanged(bool value);
    void RecoveryEnabledChanged(bool value);
    void RecoveryMaxUnsavedMeasurementsChanged(int value);
    void RecoveryPathChanged(QString value);
    void ExportPathChanged(QString value);
    void PlotUnitChanged(CUnit::UnitType value);
    void FieldUnitChanged(CUnit::UnitType value);
    void SerialPortChanged(QString value);
    void BaudrateChanged(int value);
    void DefaultInstrumentChanged(QString value);
    void AngularSensorEnabledChanged(bool value);
    void CheckForNewVersionChanged(bool value);
    void IgnoreSpecificVersionChanged(QString value);
    void DisplayAppLogDebugChanged(bool value);

private:
    // Reads the key into the property when the file holds it.
    template <typename Setter, typename Convert>
    void readKey(const char* key, Setter setter, Convert convert);
    // A field or plot unit: MHz or tesla. Any other stored text leaves the property at its value
    // (the factory MHz at start-up) with a warning; the start-up save then writes that unit back,
    // so the warning comes once.
    void readUnitKey(const char* key, void (CUserPreferences::*setter)(CUnit::UnitType));
    // Reads an int key as readKey does, except that a whole number beyond int's range is left
    // out (the property keeps its value) instead of being stored wrapped.
    void readIntKey(const char* key, void (CUserPreferences::*setter)(int));
    void createExportFolder() const;
    // The system's reason why the file cannot be replaced: a trial write beside it, made as the
    // settings library writes (a new file in its folder that would be renamed over it).
    QString writeFailureReason() const;

    QSettings m_Settings;
    QLoggingCategory m_Category;
    const QString m_ProductFolder;
    QString m_SaveError;

    int m_Scenario = 0;
    bool m_MaintenanceModeEnabled = false;
    bool m_UseProbeArray = true;
    int m_SelectedProbeNumber = 1;
    double m_Target = std::numeric_limits<double>::quiet_NaN();
    double m_Fcentral = std::numeric_limits<double>::quiet_NaN();
    double m_RelativeRange = std::numeric_limits<double>::quiet_NaN();
    int m_AveragingKVB5130 = kUnsetAveraging;
    int m_AveragingRQ7310 = kUnsetAveraging;
    double m_PresetFcentral = std::numeric_limits<double>::quiet_NaN();
    double m_PresetRelativeRange = std::numeric_limits<double>::quiet_NaN();
    double m_MinimalPresetRelativeRange = 100.0;
    double m_StdDevMarginPpm = 10.0;
    bool m_StepByStepMode = false;
    bool m_StopCondition = false;
    bool m_StopConditionIsDuration = false;
    double m_MeasurementDuration = 1.0;
    int m_MeasurementCount = 10;
    double m_MinimalPeriod = 0.0;
    int m_SlopeCalculationSamples = 10;
    int m_PositionsCount = 10;
    double m_AngleIncrement = 36.0;
    bool m_RepeatFirstPosition = false;
    bool m_LegacyExportFormatEnabled = false;
    bool m_RecoveryEnabled = true;
    int m_RecoveryMaxUnsavedMeasurements = 10;
    QString m_RecoveryPath = QString();
    QString m_ExportPath = QString();
    CUnit::UnitType m_PlotUnit = CUnit::MHZ;
    CUnit::UnitType m_FieldUnit = CUnit::MHZ;
    QString m_SerialPort = QString();
    int m_Baudrate = 115200;
    QString m_DefaultInstrument = QString();
    bool m_AngularSensorEnabled = false;
    bool m_CheckForNewVersion = true;
    QString m_IgnoreSpecificVersion = QString();
    bool m_DisplayAppLogDebug = false;
};
