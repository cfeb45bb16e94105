/*
 * Keeps the user's preferences in memory, moves them to and from an INI file and signals changes
 * to listeners. The factory reset, the file and outside callers all go through the same setters,
 * so a value signals in the same way wherever it comes from. At start-up the factory reset has to
 * come before the load: the load replaces just the values it finds keys for, and a reset
 * afterwards would wipe out what was read. Saving takes the values from the getters, and its group
 * and key names must match those of the load, or a value is written but not read back. When a save
 * fails, a trial write finds a readable reason for it.
 */
#include "CUserPreferences.h"

#include "CSystemPreferences.h"
#include "utils/CUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariant>

// No value is read here, so the properties hold the initial values from the class until
// restoreFactorySettings() and loadSettings() run. QSettings leaves its fallbacks on: a key
// missing from the user's own file is also looked up in the organisation-wide and system-wide INI
// files, while fileName() still names the user's file. The category keeps the pointer it is given,
// so its name has to outlive it, as a literal does.
CUserPreferences::CUserPreferences(const QString& organization, const QString& application, QObject* parent)
    : QObject(parent),
      m_Settings(QSettings::IniFormat, QSettings::UserScope, organization, application),
      m_Category("KVBGUI.Model.Preferences.CUserPreferences"),
      m_ProductFolder(QStringLiteral("KVBTool"))
{
    // Lets the unit type travel through queued signal connections. Done in the constructor, so it
    // is in place before PlotUnitChanged or FieldUnitChanged can be emitted.
    qRegisterMetaType<CUnit::UnitType>();
    qCDebug(m_Category) << "CUserPreferences()";
}

// Does not save: whatever changed since the last saveSettings() is lost, because m_Settings itself
// is only read from.
CUserPreferences::~CUserPreferences()
{
    qCDebug(m_Category) << "~CUserPreferences()";
}

// The pointer is used without a null test, so it must be valid, but it is not kept after the call.
// Properties that already hold their factory value do not signal. The file is not touched until
// saveSettings() is called.
void CUserPreferences::restoreFactorySettings(const CSystemPreferences* systemPreferences)
{
    setLegacyExportFormatEnabled(systemPreferences->DefaultLegacyExportFormatEnabled());
    setRecoveryEnabled(systemPreferences->DefaultRecoveryEnabled());
    setRecoveryMaxUnsavedMeasurements(systemPreferences->DefaultRecoveryMaxUnsavedMeasurements());

    // With a documents folder of /home/u/Documents this gives
    // /home/u/Documents/KVBTool/Measurements.
    setExportPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
                  + m_ProductFolder + QStringLiteral("/Measurements"));
    // Has to follow setExportPath(), since it works on the stored path and takes no argument.
    createExportFolder();
    setRecoveryPath(defaultRecoveryPath());

    // Replaces kUnsetAveraging at start-up. A count stored in the file then overrides this one
    // when loadSettings() runs.
    setAveragingKVB5130(systemPreferences->DefaultAveragingKVB5130());
    setAveragingRQ7310(systemPreferences->DefaultAveragingRQ7310());

    // A new object already starts with MHz, so these two calls signal only when a later reset
    // moves the user away from tesla.
    setPlotUnit(CUnit::MHZ);
    setFieldUnit(CUnit::MHZ);

    setCheckForNewVersion(true);
    // Qt compares a null and an empty string as equal, so this does not signal when no version was
    // being skipped.
    setIgnoreSpecificVersion(QString());
}

// Static, so it can be called without a preferences object; for that reason the folder name is
// spelled out here and not taken from m_ProductFolder. Renaming the product folder means changing
// both places. The generic cache location carries no application name, which is why the path adds
// its own subfolders.
QString CUserPreferences::defaultRecoveryPath()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/KVBTool/recovery");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/Vorquell/KVBTool/recovery");
#endif
}

// Each beginGroup() needs its endGroup(), otherwise the groups nest and later keys are looked up
// under the wrong name, such as Parameters/Storage/ExportPath. A key that is absent leaves its
// property alone, so a file written before a key existed still loads.
void CUserPreferences::loadSettings()
{
    m_Settings.beginGroup(QStringLiteral("Parameters"));
    readIntKey("Scenario", &CUserPreferences::setScenario);
    // Values read from an INI file arrive as text, hence a conversion for each type. For a bool,
    // Qt takes an empty text, "0" and "false" as false and any other text as true.
    readKey("UseProbeArray", &CUserPreferences::setUseProbeArray, [](const QVariant& v) { return v.toBool(); });
    readIntKey("SelectedProbeNumber", &CUserPreferences::setSelectedProbeNumber);
    // Target, Fcentral and RelativeRange start as NaN and may be saved in that state; reading a
    // NaN back signals again, because a NaN differs from itself.
    readKey("Target", &CUserPreferences::setTarget, [](const QVariant& v) { return v.toDouble(); });
    readKey("Fcentral", &CUserPreferences::setFcentral, [](const QVariant& v) { return v.toDouble(); });
    readKey("RelativeRange", &CUserPreferences::setRelativeRange, [](const QVariant& v) { return v.toDouble(); });
    readIntKey("AveragingKVB5130", &CUserPreferences::setAveragingKVB5130);
    readIntKey("AveragingRQ7310", &CUserPreferences::setAveragingRQ7310);
    readKey("MinimalPresetRelativeRange", &CUserPreferences::setMinimalPresetRelativeRange, [](const QVariant& v) { return v.toDouble(); });
    readKey("StdDevMarginPpm", &CUserPreferences::setStdDevMarginPpm, [](const QVariant& v) { return v.toDouble(); });
    readKey("StepByStepMode", &CUserPreferences::setStepByStepMode, [](const QVariant& v) { return v.toBool(); });
    readKey("StopCondition", &CUserPreferences::setStopCondition, [](const QVariant& v) { return v.toBool(); });
    readKey("StopConditionIsDuration", &CUserPreferences::setStopConditionIsDuration, [](const QVariant& v) { return v.toBool(); });
    readKey("MeasurementDuration", &CUserPreferences::setMeasurementDuration, [](const QVariant& v) { return v.toDouble(); });
    readIntKey("MeasurementCount", &CUserPreferences::setMeasurementCount);
    readKey("MinimalPeriod", &CUserPreferences::setMinimalPeriod, [](const QVariant& v) { return v.toDouble(); });
    readIntKey("SlopeCalculationSamples", &CUserPreferences::setSlopeCalculationSamples);
    readIntKey("PositionsCount", &CUserPreferences::setPositionsCount);
    readKey("AngleIncrement", &CUserPreferences::setAngleIncrement, [](const QVariant& v) { return v.toDouble(); });
    readKey("RepeatFirstPosition", &CUserPreferences::setRepeatFirstPosition, [](const QVariant& v) { return v.toBool(); });
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Storage"));
    readKey("ExportPath", &CUserPreferences::setExportPath, [](const QVariant& v) { return v.toString(); });
    // Runs after the path is read so that the user's folder is created and not just the factory
    // one. When the key is absent, the path already in memory is used.
    createExportFolder();
    readKey("LegacyExportFormatEnabled", &CUserPreferences::setLegacyExportFormatEnabled, [](const QVariant& v) { return v.toBool(); });
    readKey("RecoveryEnabled", &CUserPreferences::setRecoveryEnabled, [](const QVariant& v) { return v.toBool(); });
    readKey("RecoveryPath", &CUserPreferences::setRecoveryPath, [](const QVariant& v) { return v.toString(); });
    readIntKey("RecoveryMaxUnsavedMeasurements", &CUserPreferences::setRecoveryMaxUnsavedMeasurements);
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Units"));
    // Units are stored as text, not as enum numbers, so reordering the enum does not change the
    // meaning of an existing file.
    readUnitKey("PlotUnit", &CUserPreferences::setPlotUnit);
    readUnitKey("FieldUnit", &CUserPreferences::setFieldUnit);
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("SerialCommunication"));
    readKey("SerialPort", &CUserPreferences::setSerialPort, [](const QVariant& v) { return v.toString(); });
    readIntKey("Baudrate", &CUserPreferences::setBaudrate);
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Instrument"));
    readKey("DefaultInstrument", &CUserPreferences::setDefaultInstrument, [](const QVariant& v) { return v.toString(); });
    readKey("AngularSensorEnabled", &CUserPreferences::setAngularSensorEnabled, [](const QVariant& v) { return v.toBool(); });
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Version"));
    readKey("CheckForNewVersion", &CUserPreferences::setCheckForNewVersion, [](const QVariant& v) { return v.toBool(); });
    readKey("IgnoreSpecificVersion", &CUserPreferences::setIgnoreSpecificVersion, [](const QVariant& v) { return v.toString(); });
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Log"));
    // The key is shorter than the property's name. saveSettings() does not set it, and QSettings
    // keeps keys it was not asked to change, so a line added to the file by hand survives each
    // save.
    readKey("AppLogDebug", &CUserPreferences::setDisplayAppLogDebug, [](const QVariant& v) { return v.toBool(); });
    m_Settings.endGroup();
}

// Written through a settings object of its own: the status of a settings object keeps its first
// error, and a save after the folder is writable again must succeed. (Objects on one file share
// its contents in the process, so the start-up object sees what is written here.)
bool CUserPreferences::saveSettings()
{
    // Built from the path alone, so it addresses exactly the user's file, without the fallback
    // files that m_Settings may read from.
    QSettings settings(m_Settings.fileName(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Parameters"));
    settings.setValue(QStringLiteral("Scenario"), Scenario());
    settings.setValue(QStringLiteral("UseProbeArray"), UseProbeArray());
    settings.setValue(QStringLiteral("SelectedProbeNumber"), SelectedProbeNumber());
    settings.setValue(QStringLiteral("Target"), Target());
    settings.setValue(QStringLiteral("Fcentral"), Fcentral());
    settings.setValue(QStringLiteral("RelativeRange"), RelativeRange());
    settings.setValue(QStringLiteral("AveragingKVB5130"), AveragingKVB5130());
    settings.setValue(QStringLiteral("AveragingRQ7310"), AveragingRQ7310());
    settings.setValue(QStringLiteral("MinimalPresetRelativeRange"), MinimalPresetRelativeRange());
    settings.setValue(QStringLiteral("StdDevMarginPpm"), StdDevMarginPpm());
    settings.setValue(QStringLiteral("StepByStepMode"), StepByStepMode());
    settings.setValue(QStringLiteral("StopCondition"), StopCondition());
    settings.setValue(QStringLiteral("StopConditionIsDuration"), StopConditionIsDuration());
    settings.setValue(QStringLiteral("MeasurementDuration"), MeasurementDuration());
    settings.setValue(QStringLiteral("MeasurementCount"), MeasurementCount());
    settings.setValue(QStringLiteral("MinimalPeriod"), MinimalPeriod());
    settings.setValue(QStringLiteral("SlopeCalculationSamples"), SlopeCalculationSamples());
    settings.setValue(QStringLiteral("PositionsCount"), PositionsCount());
    settings.setValue(QStringLiteral("AngleIncrement"), AngleIncrement());
    settings.setValue(QStringLiteral("RepeatFirstPosition"), RepeatFirstPosition());
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Storage"));
    settings.setValue(QStringLiteral("LegacyExportFormatEnabled"), LegacyExportFormatEnabled());
    settings.setValue(QStringLiteral("RecoveryEnabled"), RecoveryEnabled());
    settings.setValue(QStringLiteral("RecoveryMaxUnsavedMeasurements"), RecoveryMaxUnsavedMeasurements());
    settings.setValue(QStringLiteral("RecoveryPath"), RecoveryPath());
    settings.setValue(QStringLiteral("ExportPath"), ExportPath());
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Units"));
    // The text must be one that CUtils::textToUnit() turns back into the same unit, or
    // readUnitKey() will refuse it at the next load.
    settings.setValue(QStringLiteral("PlotUnit"), CUtils::unitToText(PlotUnit()));
    settings.setValue(QStringLiteral("FieldUnit"), CUtils::unitToText(FieldUnit()));
    settings.endGroup();
    settings.beginGroup(QStringLiteral("SerialCommunication"));
    settings.setValue(QStringLiteral("SerialPort"), SerialPort());
    settings.setValue(QStringLiteral("Baudrate"), Baudrate());
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Instrument"));
    settings.setValue(QStringLiteral("DefaultInstrument"), DefaultInstrument());
    settings.setValue(QStringLiteral("AngularSensorEnabled"), AngularSensorEnabled());
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Version"));
    settings.setValue(QStringLiteral("CheckForNewVersion"), CheckForNewVersion());
    settings.setValue(QStringLiteral("IgnoreSpecificVersion"), IgnoreSpecificVersion());
    settings.endGroup();
    // setValue() only changes the copy in memory. The status says nothing about the disk until
    // sync() has tried to write, so the order of these two calls matters.
    settings.sync();
    // Besides an access error, the status can report a format error in the existing file. Both
    // count as a failed save.
    if (settings.status() == QSettings::NoError)
    {
        m_SaveError.clear();
        return true;
    }
    m_SaveError = writeFailureReason();
    // Both texts go into a single arg() call, which replaces the markers in one pass: a folder
    // named "100%2" is then not mistaken for the second marker.
    qCWarning(m_Category).noquote()
        << QStringLiteral("The user settings could not be written to %1: %2").arg(settings.fileName(), m_SaveError);
    return false;
}

// Also empty before the first save. Each call of saveSettings() replaces or clears it, so read it
// before trying again.
QString CUserPreferences::saveError() const
{
    return m_SaveError;
}

// QSettings reports just a status code, so the wording has to come from a file operation that
// fails in the same way. The user's file keeps its contents throughout, since the trial is not
// committed.
QString CUserPreferences::writeFailureReason() const
{
    const QFileInfo file(m_Settings.fileName());
    // The result is not needed: if the folder cannot be made, opening the trial file fails next
    // and supplies the reason.
    QDir().mkpath(file.absolutePath());
    QSaveFile trial(file.absoluteFilePath());
    QString reason;
    // Unbuffered, so the single byte goes to the system within write() and an error such as a full
    // disk shows up there. With buffering, write() could report success first.
    if (!trial.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        reason = trial.errorString();
    else if (trial.write("\n", 1) != 1)
        reason = trial.errorString();
    // Comes after the reason is copied, because cancelling sets an error text of its own on the
    // file. It also makes sure the one-byte trial does not replace the settings.
    trial.cancelWriting();
    // Reached when the trial succeeds although the save did not, for example after a format error
    // or when the obstacle has gone in the meantime. saveError() is therefore not empty after a
    // failed save.
    if (reason.isEmpty())
        reason = QStringLiteral("the file could not be written");
    return reason;
}

// Gives the path even when no file exists there yet.
QString CUserPreferences::fileName() const
{
    return m_Settings.fileName();
}

// The template can be defined here and not in the header because it is private and used in this
// source file alone. The setter is a member pointer called on this object, so a loaded value is
// compared and signalled like any other.
template <typename Setter, typename Convert>
void CUserPreferences::readKey(const char* key, Setter setter, Convert convert)
{
    const QString name = QString::fromLatin1(key);
    // Without this test a missing key would yield an invalid QVariant, which converts to false, 0
    // or an empty text and would overwrite the factory value.
    if (m_Settings.contains(name))
        (this->*setter)(convert(m_Settings.value(name)));
}

// Keeps the two unit properties to MHz or tesla when loading, whatever else CUnit::UnitType may
// offer. The caller must have opened the Units group, whose name also appears in the warning.
void CUserPreferences::readUnitKey(const char* key, void (CUserPreferences::*setter)(CUnit::UnitType))
{
    const QString name = QString::fromLatin1(key);
    if (!m_Settings.contains(name))
        return;
    const QString text = m_Settings.value(name).toString();
    const CUnit::UnitType unit = CUtils::textToUnit(text);
    if (unit == CUnit::MHZ || unit == CUnit::TESLA)
    {
        (this->*setter)(unit);
        return;
    }
    // The setter pointer gives no way to read the property, so the key's name selects the getter.
    // Any name other than PlotUnit reports the field unit; a third unit key would need its own
    // case here.
    const CUnit::UnitType kept = name == QLatin1String("PlotUnit") ? PlotUnit() : FieldUnit();
    qCWarning(m_Category).noquote() << QStringLiteral("Unknown unit \"%1\" for %2/%3 in %4: %5 is used instead.")
                                           .arg(text, m_Settings.group(), name, m_Settings.fileName(),
                                                CUtils::unitToText(kept));
}

// Guards against numbers that would turn into a believable wrong value. 4294967306 fits into 64
// bits, but cut down to 32 it becomes 10 (4294967306 - 4294967296), which would pass for a normal
// count; here it is ignored and logged.
void CUserPreferences::readIntKey(const char* key, void (CUserPreferences::*setter)(int))
{
    const QString name = QString::fromLatin1(key);
    if (!m_Settings.contains(name))
        return;
    const QVariant value = m_Settings.value(name);
    // The settings library converts a text to int through a 64-bit number and truncates it.
    bool isWhole = false;
    const qlonglong number = value.toLongLong(&isWhole);
    // Both limits are themselves accepted: 2147483647 is stored, 2147483648 is ignored.
    if (isWhole && (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()))
    {
        qCWarning(m_Category) << "Setting" << name << "out of range, ignored:" << number;
        return;
    }
    (this->*setter)(value.toInt());
}

// The empty test comes first because an empty path names no folder, and QDir would take it for the
// current one. mkpath() also creates missing parents. The method is const since it changes the
// disk but not the object, and the path stays set whether or not the folder could be made.
void CUserPreferences::createExportFolder() const
{
    if (!m_ExportPath.isEmpty() && !QDir(m_ExportPath).exists())
        QDir().mkpath(m_ExportPath);
}

int CUserPreferences::Scenario() const
{
    return m_Scenario;
}

// Pattern of all the setters below: an equal value returns early, which stops two controls bound
// to each other from signalling back and forth. The member is stored before the signal, so a slot
// that calls the getter already sees the new value.
void CUserPreferences::setScenario(int value)
{
    if (m_Scenario == value)
        return;
    m_Scenario = value;
    emit ScenarioChanged(value);
}

bool CUserPreferences::MaintenanceModeEnabled() const
{
    return m_MaintenanceModeEnabled;
}

// Neither the factory reset nor the load changes this, so each run starts with it off until a
// caller turns it on.
void CUserPreferences::setMaintenanceModeEnabled(bool value)
{
    if (m_MaintenanceModeEnabled == value)
        return;
    m_MaintenanceModeEnabled = value;
    emit MaintenanceModeEnabledChanged(value);
}

bool CUserPreferences::UseProbeArray() const
{
    return m_UseProbeArray;
}

void CUserPreferences::setUseProbeArray(bool value)
{
    if (m_UseProbeArray == value)
        return;
    m_UseProbeArray = value;
    emit UseProbeArrayChanged(value);
}

int CUserPreferences::SelectedProbeNumber() const
{
    return m_SelectedProbeNumber;
}

// Stored as given, with no range check, and independent of UseProbeArray: switching to the whole
// array and back keeps the chosen probe.
void CUserPreferences::setSelectedProbeNumber(int value)
{
    if (m_SelectedProbeNumber == value)
        return;
    m_SelectedProbeNumber = value;
    emit SelectedProbeNumberChanged(value);
}

double CUserPreferences::Target() const
{
    return m_Target;
}

// The comparison is exact, so the smallest difference counts as a change. Setting NaN over NaN
// signals as well; a slot on TargetChanged that writes a NaN back would call itself without end.
// The same holds for the other double setters.
void CUserPreferences::setTarget(double value)
{
    if (m_Target == value)
        return;
    m_Target = value;
    emit TargetChanged(value);
}

double CUserPreferences::Fcentral() const
{
    return m_Fcentral;
}

void CUserPreferences::setFcentral(double value)
{
    if (m_Fcentral == value)
        return;
    m_Fcentral = value;
    emit FcentralChanged(value);
}

double CUserPreferences::RelativeRange() const
{
    return m_RelativeRange;
}

// Meaningful together with Fcentral: 50 ppm around 100 MHz is 100 * 50 / 1000000 = 0.005 MHz to
// either side, so 99.995 to 100.005 MHz. Changing one does not adjust the other.
void CUserPreferences::setRelativeRange(double value)
{
    if (m_RelativeRange == value)
        return;
    m_RelativeRange = value;
    emit RelativeRangeChanged(value);
}

int CUserPreferences::AveragingKVB5130() const
{
    return m_AveragingKVB5130;
}

// The initial kUnsetAveraging is the lowest int, so the first ordinary count differs from it and
// signals.
void CUserPreferences::setAveragingKVB5130(int value)
{
    if (m_AveragingKVB5130 == value)
        return;
    m_AveragingKVB5130 = value;
    emit AveragingKVB5130Changed(value);
}

int CUserPreferences::AveragingRQ7310() const
{
    return m_AveragingRQ7310;
}

void CUserPreferences::setAveragingRQ7310(int value)
{
    if (m_AveragingRQ7310 == value)
        return;
    m_AveragingRQ7310 = value;
    emit AveragingRQ7310Changed(value);
}

double CUserPreferences::PresetFcentral() const
{
    return m_PresetFcentral;
}

// NaN at each start until a caller sets it, as no key exists for it in the file.
void CUserPreferences::setPresetFcentral(double value)
{
    if (m_PresetFcentral == value)
        return;
    m_PresetFcentral = value;
    emit PresetFcentralChanged(value);
}

double CUserPreferences::PresetRelativeRange() const
{
    return m_PresetRelativeRange;
}

// MinimalPresetRelativeRange is not applied here: with a minimum of 100, a value of 50 is stored
// as 50. Whoever computes the preset has to apply the bound first.
void CUserPreferences::setPresetRelativeRange(double value)
{
    if (m_PresetRelativeRange == value)
        return;
    m_PresetRelativeRange = value;
    emit PresetRelativeRangeChanged(value);
}

double CUserPreferences::MinimalPresetRelativeRange() const
{
    return m_MinimalPresetRelativeRange;
}

// Starts at 100.0 and is not part of the factory reset, so a changed value survives one. Raising
// it leaves an existing PresetRelativeRange as it is.
void CUserPreferences::setMinimalPresetRelativeRange(double value)
{
    if (m_MinimalPresetRelativeRange == value)
        return;
    m_MinimalPresetRelativeRange = value;
    emit MinimalPresetRelativeRangeChanged(value);
}

double CUserPreferences::StdDevMarginPpm() const
{
    return m_StdDevMarginPpm;
}

void CUserPreferences::setStdDevMarginPpm(double value)
{
    if (m_StdDevMarginPpm == value)
        return;
    m_StdDevMarginPpm = value;
    emit StdDevMarginPpmChanged(value);
}

bool CUserPreferences::StepByStepMode() const
{
    return m_StepByStepMode;
}

void CUserPreferences::setStepByStepMode(bool value)
{
    if (m_StepByStepMode == value)
        return;
    m_StepByStepMode = value;
    emit StepByStepModeChanged(value);
}

bool CUserPreferences::StopCondition() const
{
    return m_StopCondition;
}

void CUserPreferences::setStopCondition(bool value)
{
    if (m_StopCondition == value)
        return;
    m_StopCondition = value;
    emit StopConditionChanged(value);
}

bool CUserPreferences::StopConditionIsDuration() const
{
    return m_StopConditionIsDuration;
}

// Changes the flag alone. MeasurementDuration and MeasurementCount both keep their values, so
// switching back and forth loses neither.
void CUserPreferences::setStopConditionIsDuration(bool value)
{
    if (m_StopConditionIsDuration == value)
        return;
    m_StopConditionIsDuration = value;
    emit StopConditionIsDurationChanged(value);
}

double CUserPreferences::MeasurementDuration() const
{
    return m_MeasurementDuration;
}

void CUserPreferences::setMeasurementDuration(double value)
{
    if (m_MeasurementDuration == value)
        return;
    m_MeasurementDuration = value;
    emit MeasurementDurationChanged(value);
}

int CUserPreferences::MeasurementCount() const
{
    return m_MeasurementCount;
}

void CUserPreferences::setMeasurementCount(int value)
{
    if (m_MeasurementCount == value)
        return;
    m_MeasurementCount = value;
    emit MeasurementCountChanged(value);
}

double CUserPreferences::MinimalPeriod() const
{
    return m_MinimalPeriod;
}

// In minutes, whereas MeasurementDuration is in hours: 30.0 here is as long as 0.5 there.
void CUserPreferences::setMinimalPeriod(double value)
{
    if (m_MinimalPeriod == value)
        return;
    m_MinimalPeriod = value;
    emit MinimalPeriodChanged(value);
}

int CUserPreferences::SlopeCalculationSamples() const
{
    return m_SlopeCalculationSamples;
}

void CUserPreferences::setSlopeCalculationSamples(int value)
{
    if (m_SlopeCalculationSamples == value)
        return;
    m_SlopeCalculationSamples = value;
    emit SlopeCalculationSamplesChanged(value);
}

int CUserPreferences::PositionsCount() const
{
    return m_PositionsCount;
}

void CUserPreferences::setPositionsCount(int value)
{
    if (m_PositionsCount == value)
        return;
    m_PositionsCount = value;
    emit PositionsCountChanged(value);
}

double CUserPreferences::AngleIncrement() const
{
    return m_AngleIncrement;
}

// The initial values cover one full turn, 10 positions * 36.0 degrees = 360. Neither setter
// recalculates the other, so going to 12 positions over a full turn also needs an increment of
// 30.0.
void CUserPreferences::setAngleIncrement(double value)
{
    if (m_AngleIncrement == value)
        return;
    m_AngleIncrement = value;
    emit AngleIncrementChanged(value);
}

bool CUserPreferences::RepeatFirstPosition() const
{
    return m_RepeatFirstPosition;
}

void CUserPreferences::setRepeatFirstPosition(bool value)
{
    if (m_RepeatFirstPosition == value)
        return;
    m_RepeatFirstPosition = value;
    emit RepeatFirstPositionChanged(value);
}

bool CUserPreferences::LegacyExportFormatEnabled() const
{
    return m_LegacyExportFormatEnabled;
}

void CUserPreferences::setLegacyExportFormatEnabled(bool value)
{
    if (m_LegacyExportFormatEnabled == value)
        return;
    m_LegacyExportFormatEnabled = value;
    emit LegacyExportFormatEnabledChanged(value);
}

bool CUserPreferences::RecoveryEnabled() const
{
    return m_RecoveryEnabled;
}

void CUserPreferences::setRecoveryEnabled(bool value)
{
    if (m_RecoveryEnabled == value)
        return;
    m_RecoveryEnabled = value;
    emit RecoveryEnabledChanged(value);
}

int CUserPreferences::RecoveryMaxUnsavedMeasurements() const
{
    return m_RecoveryMaxUnsavedMeasurements;
}

void CUserPreferences::setRecoveryMaxUnsavedMeasurements(int value)
{
    if (m_RecoveryMaxUnsavedMeasurements == value)
        return;
    m_RecoveryMaxUnsavedMeasurements = value;
    emit RecoveryMaxUnsavedMeasurementsChanged(value);
}

QString CUserPreferences::RecoveryPath() const
{
    return m_RecoveryPath;
}

// An empty path is stored and returned as empty; replacing it by defaultRecoveryPath() is left to
// the code that uses it. No folder is created.
void CUserPreferences::setRecoveryPath(const QString& value)
{
    if (m_RecoveryPath == value)
        return;
    m_RecoveryPath = value;
    emit RecoveryPathChanged(value);
}

QString CUserPreferences::ExportPath() const
{
    return m_ExportPath;
}

// Only stores the path; the folder is made by createExportFolder(), which just the factory reset
// and the load call. Paths are compared as text, so the same folder with and without a final slash
// counts as a change.
void CUserPreferences::setExportPath(const QString& value)
{
    if (m_ExportPath == value)
        return;
    m_ExportPath = value;
    emit ExportPathChanged(value);
}

CUnit::UnitType CUserPreferences::PlotUnit() const
{
    return m_PlotUnit;
}

// Takes any unit without a check. A unit other than MHz or tesla would be saved but refused by
// readUnitKey() at the next load, so callers should pass one of these two.
void CUserPreferences::setPlotUnit(CUnit::UnitType value)
{
    if (m_PlotUnit == value)
        return;
    m_PlotUnit = value;
    emit PlotUnitChanged(value);
}

CUnit::UnitType CUserPreferences::FieldUnit() const
{
    return m_FieldUnit;
}

// Converts nothing: Target and Fcentral stay in MHz whichever unit is chosen.
void CUserPreferences::setFieldUnit(CUnit::UnitType value)
{
    if (m_FieldUnit == value)
        return;
    m_FieldUnit = value;
    emit FieldUnitChanged(value);
}

QString CUserPreferences::SerialPort() const
{
    return m_SerialPort;
}

void CUserPreferences::setSerialPort(const QString& value)
{
    if (m_SerialPort == value)
        return;
    m_SerialPort = value;
    emit SerialPortChanged(value);
}

int CUserPreferences::Baudrate() const
{
    return m_Baudrate;
}

// Stored only, no port is reopened here; a listener has to act on the signal. A factory reset
// keeps the value.
void CUserPreferences::setBaudrate(int value)
{
    if (m_Baudrate == value)
        return;
    m_Baudrate = value;
    emit BaudrateChanged(value);
}

QString CUserPreferences::DefaultInstrument() const
{
    return m_DefaultInstrument;
}

void CUserPreferences::setDefaultInstrument(const QString& value)
{
    if (m_DefaultInstrument == value)
        return;
    m_DefaultInstrument = value;
    emit DefaultInstrumentChanged(value);
}

bool CUserPreferences::AngularSensorEnabled() const
{
    return m_AngularSensorEnabled;
}

void CUserPreferences::setAngularSensorEnabled(bool value)
{
    if (m_AngularSensorEnabled == value)
        return;
    m_AngularSensorEnabled = value;
    emit AngularSensorEnabledChanged(value);
}

bool CUserPreferences::CheckForNewVersion() const
{
    return m_CheckForNewVersion;
}

void CUserPreferences::setCheckForNewVersion(bool value)
{
    if (m_CheckForNewVersion == value)
        return;
    m_CheckForNewVersion = value;
    emit CheckForNewVersionChanged(value);
}

QString CUserPreferences::IgnoreSpecificVersion() const
{
    return m_IgnoreSpecificVersion;
}

// Turning CheckForNewVersion off and on again does not clear this text; an empty value or a
// factory reset does.
void CUserPreferences::setIgnoreSpecificVersion(const QString& value)
{
    if (m_IgnoreSpecificVersion == value)
        return;
    m_IgnoreSpecificVersion = value;
    emit IgnoreSpecificVersionChanged(value);
}

bool CUserPreferences::DisplayAppLogDebug() const
{
    return m_DisplayAppLogDebug;
}

// A change made while running lasts until the program ends. For a lasting effect the key has to be
// present in the file.
void CUserPreferences::setDisplayAppLogDebug(bool value)
{
    if (m_DisplayAppLogDebug == value)
        return;
    m_DisplayAppLogDebug = value;
    emit DisplayAppLogDebugChanged(value);
}
