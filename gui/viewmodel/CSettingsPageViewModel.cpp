/*
 * Keeps an editable copy of the user's settings for a page, apart from the stored preferences
 * until the user saves. restore() fills the copy from the user preferences through the setters,
 * and save() hands the whole copy back and then asks for it to be saved. Units are held as
 * positions in a short fixed list and translated to and from the stored unit on the way. Restoring
 * the factory settings changes the preferences first and then reloads the copy from them.
 */
#include "CSettingsPageViewModel.h"

#include "CApplication.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSettingsPageViewModel, "KVBGUI.ViewModel.CSettingsPageViewModel")

CPreferences* preferences()
{
    // No pointer of this chain is checked, and the page's constructor already comes through here,
    // so the application object, its services and the preferences must exist before a page is
    // created.
    return CApplication::instance()->Services()->Preferences();
}

// Keeps the order of the units, so that a position in the labels is also the position of that unit
// in m_Units.
QStringList unitLabels(const QVector<CUnit::UnitType>& units)
{
    QStringList labels;
    for (CUnit::UnitType unit : units)
        labels.append(CUtils::unitToText(unit));
    return labels;
}

} // namespace

// The labels are computed from m_Units, and members are initialized in the order of their
// declaration, so the class must declare m_Units before m_UnitsLabels.
CSettingsPageViewModel::CSettingsPageViewModel(QObject* parent)
    : CPageViewModel(parent)
    , m_Units{CUnit::MHZ, CUnit::TESLA}
    , m_UnitsLabels(unitLabels(m_Units))
{
    m_Name = QStringLiteral("Settings");
    restore();
    qCDebug(lcSettingsPageViewModel) << "CSettingsPageViewModel()";
}

CSettingsPageViewModel::~CSettingsPageViewModel()
{
    qCDebug(lcSettingsPageViewModel) << "~CSettingsPageViewModel()";
}

QString CSettingsPageViewModel::helpName() const
{
    return QStringLiteral("settings");
}

// Changes the page's copy only; the preferences keep their unit until save(). An unchanged index
// returns without a signal, which ends the loop when a bound control writes back the value it was
// just told. The index is stored unchecked, -1 included, as save() does the range check.
void CSettingsPageViewModel::setSelectedFieldUnitIndex(int index)
{
    if (m_SelectedFieldUnitIndex == index)
        return;
    m_SelectedFieldUnitIndex = index;
    emit SelectedFieldUnitIndexChanged(index);
}

void CSettingsPageViewModel::setSelectedPlotUnitIndex(int index)
{
    if (m_SelectedPlotUnitIndex == index)
        return;
    m_SelectedPlotUnitIndex = index;
    emit SelectedPlotUnitIndexChanged(index);
}

void CSettingsPageViewModel::setExportPath(const QString& path)
{
    if (m_ExportPath == path)
        return;
    // Stored before the signal, so that a slot reading the property already gets the new path.
    m_ExportPath = path;
    emit ExportPathChanged(path);
}

void CSettingsPageViewModel::setLegacyExportFormatEnabled(bool on)
{
    if (m_LegacyExportFormatEnabled == on)
        return;
    m_LegacyExportFormatEnabled = on;
    emit LegacyExportFormatEnabledChanged(on);
}

void CSettingsPageViewModel::setRecoveryEnabled(bool on)
{
    if (m_RecoveryEnabled == on)
        return;
    m_RecoveryEnabled = on;
    emit RecoveryEnabledChanged(on);
}

void CSettingsPageViewModel::setRecoveryPath(const QString& path)
{
    if (m_RecoveryPath == path)
        return;
    m_RecoveryPath = path;
    emit RecoveryPathChanged(path);
}

void CSettingsPageViewModel::setRecoveryMaxUnsavedMeasurements(int count)
{
    if (m_RecoveryMaxUnsavedMeasurements == count)
        return;
    m_RecoveryMaxUnsavedMeasurements = count;
    emit RecoveryMaxUnsavedMeasurementsChanged(count);
}

void CSettingsPageViewModel::setCheckForNewVersion(bool on)
{
    if (m_CheckForNewVersion == on)
        return;
    m_CheckForNewVersion = on;
    emit CheckForNewVersionChanged(on);
}

// A unit index outside the list (a stored unit other than MHz or tesla) keeps the stored unit.
void CSettingsPageViewModel::save()
{
    CUserPreferences* prefs = preferences()->UserPreferences();
    if (m_SelectedFieldUnitIndex >= 0 && m_SelectedFieldUnitIndex < m_Units.size())
        prefs->setFieldUnit(m_Units.at(m_SelectedFieldUnitIndex));
    if (m_SelectedPlotUnitIndex >= 0 && m_SelectedPlotUnitIndex < m_Units.size())
        prefs->setPlotUnit(m_Units.at(m_SelectedPlotUnitIndex));
    // Unlike the units, these values are handed over unconditionally, and before saving is
    // attempted: nothing here takes them back if it fails.
    prefs->setExportPath(m_ExportPath);
    prefs->setLegacyExportFormatEnabled(m_LegacyExportFormatEnabled);
    prefs->setRecoveryEnabled(m_RecoveryEnabled);
    prefs->setRecoveryPath(m_RecoveryPath);
    prefs->setRecoveryMaxUnsavedMeasurements(m_RecoveryMaxUnsavedMeasurements);
    prefs->setCheckForNewVersion(m_CheckForNewVersion);
    saveUserSettings(lcSettingsPageViewModel(), tr("KVBTool user settings saved."),
                     tr("KVBTool user settings could not be saved."));
}

void CSettingsPageViewModel::restore()
{
    const CUserPreferences* prefs = preferences()->UserPreferences();
    // indexOf gives 0 for MHz, 1 for tesla and -1 for another unit; save() skips -1, so loading
    // and saving leaves such a unit alone.
    setSelectedFieldUnitIndex(m_Units.indexOf(prefs->FieldUnit()));
    setSelectedPlotUnitIndex(m_Units.indexOf(prefs->PlotUnit()));
    setExportPath(prefs->ExportPath());
    setLegacyExportFormatEnabled(prefs->LegacyExportFormatEnabled());
    setRecoveryEnabled(prefs->RecoveryEnabled());
    setRecoveryPath(prefs->RecoveryPath());
    setRecoveryMaxUnsavedMeasurements(prefs->RecoveryMaxUnsavedMeasurements());
    setCheckForNewVersion(prefs->CheckForNewVersion());
}

// Cancel is the default answer: a stray Enter must not wipe the user's settings.
void CSettingsPageViewModel::restoreDefaults()
{
    if (!CUtils::askConfirmation(tr("Are you sure you want to restore the factory settings ?"),
                                 tr("Your current settings will be lost")))
        return;
    CUserPreferences* prefs = preferences()->UserPreferences();
    prefs->restoreFactorySettings(preferences()->SystemPreferences());
    // Must follow the factory reset: otherwise the page would still hold the old values, and the
    // next save() would write them back over the factory ones.
    restore();
    // The factory values are in effect either way; the box says when the file keeps the old ones.
    saveUserSettings(lcSettingsPageViewModel(), tr("Restore default KVBTool factory settings"),
                     tr("The factory settings could not be saved."));
}
