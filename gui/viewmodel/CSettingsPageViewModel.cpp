#include "CSettingsPageViewModel.h"

CSettingsPageViewModel::CSettingsPageViewModel(QObject* parent)
    : CPageViewModel(parent)
{
    m_Name = QStringLiteral("Settings");
}

CSettingsPageViewModel::~CSettingsPageViewModel() = default;

QString CSettingsPageViewModel::helpName() const
{
    return QStringLiteral("settings");
}

void CSettingsPageViewModel::setSelectedFieldUnitIndex(int) {}
void CSettingsPageViewModel::setSelectedPlotUnitIndex(int) {}
void CSettingsPageViewModel::setExportPath(const QString&) {}
void CSettingsPageViewModel::setLegacyExportFormatEnabled(bool) {}
void CSettingsPageViewModel::setRecoveryEnabled(bool) {}
void CSettingsPageViewModel::setRecoveryPath(const QString&) {}
void CSettingsPageViewModel::setRecoveryMaxUnsavedMeasurements(int) {}
void CSettingsPageViewModel::setCheckForNewVersion(bool) {}
void CSettingsPageViewModel::save() {}
void CSettingsPageViewModel::restore() {}
void CSettingsPageViewModel::restoreDefaults() {}
