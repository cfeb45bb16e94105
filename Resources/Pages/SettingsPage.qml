import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../Controls"
import "../Utils/Style.js" as Style

// The settings page: display units, storage folders and recovery, maintenance mode and the
// version check. It edits the copies held by "SettingsPageViewModel", which reach the user
// preferences only through "Save"; the maintenance switch, "Check now" and "Clear" act at once.
Item {
    id: page

    readonly property var viewModel: SettingsPageViewModel
    readonly property var preferences: Services.Preferences.UserPreferences
    readonly property int sectionWidth: Math.min(Style.SectionSettingsWidth, scroll.availableWidth - 20)

    objectName: "settingsPage"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsScroll {
            id: scroll
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Style.SectionInstrumentInfoHeight

            KVBSettingsSection {
                objectName: "unitsSection"
                width: page.sectionWidth
                title: "Units"

                Row {
                    spacing: 20

                    KVBComboBox {
                        objectName: "fieldUnitCombo"
                        text: "Field unit"
                        model: page.viewModel ? page.viewModel.UnitsLabels : []
                        currentIndex: page.viewModel ? page.viewModel.SelectedFieldUnitIndex : -1
                        onActivated: page.viewModel.SelectedFieldUnitIndex = index
                    }

                    KVBComboBox {
                        objectName: "plotUnitCombo"
                        text: "Plot unit"
                        model: page.viewModel ? page.viewModel.UnitsLabels : []
                        currentIndex: page.viewModel ? page.viewModel.SelectedPlotUnitIndex : -1
                        onActivated: page.viewModel.SelectedPlotUnitIndex = index
                    }
                }
            }

            KVBSettingsSection {
                objectName: "storageSection"
                width: page.sectionWidth
                title: "Storage"

                KVBFolderSelector {
                    objectName: "exportFolder"
                    width: parent.width
                    label: "Default location"
                    path: page.viewModel ? page.viewModel.ExportPath : "-"
                    onPathChosen: page.viewModel.ExportPath = path
                }

                KVBCheckBox {
                    objectName: "legacyCheck"
                    text: "Also use legacy format (.TXM)"
                    checked: page.viewModel ? page.viewModel.LegacyExportFormatEnabled : false
                    onToggled: page.viewModel.LegacyExportFormatEnabled = checked
                }

                KVBCheckBox {
                    objectName: "recoveryCheck"
                    text: "Measurements recovery"
                    checked: page.viewModel ? page.viewModel.RecoveryEnabled : false
                    onToggled: page.viewModel.RecoveryEnabled = checked
                }

                KVBFolderSelector {
                    objectName: "recoveryFolder"
                    width: parent.width
                    visible: page.viewModel ? page.viewModel.RecoveryEnabled : false
                    label: "Storage location"
                    path: page.viewModel ? page.viewModel.RecoveryPath : "-"
                    onPathChosen: page.viewModel.RecoveryPath = path
                }

                KVBValueField {
                    objectName: "recoveryMaxField"
                    wholeNumber: true
                    width: 250
                    visible: page.viewModel ? page.viewModel.RecoveryEnabled : false
                    label: "Max. number of unsaved measurements"
                    minValue: 0
                    value: page.viewModel ? page.viewModel.RecoveryMaxUnsavedMeasurements : NaN
                    onEdited: page.viewModel.RecoveryMaxUnsavedMeasurements = newValue
                }
            }

            KVBSettingsSection {
                objectName: "maintenanceSection"
                width: page.sectionWidth
                title: "Maintenance mode"

                Row {
                    spacing: 20

                    KVBLabel {
                        objectName: "maintenanceText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.preferences.MaintenanceModeEnabled ? "Maintenance mode is enabled"
                                                                      : "Maintenance mode is disabled"
                        pointSize: Style.SettingsMainTextFontSize
                        wrapMode: Text.NoWrap
                    }

                    TextButton {
                        objectName: "maintenanceButton"
                        width: Style.ActionButtonWidthLong
                        height: Style.ActionButtonHeightSingle
                        light: true
                        text: page.preferences.MaintenanceModeEnabled ? "Disable" : "Enable"
                        onClicked: page.preferences.MaintenanceModeEnabled = !page.preferences.MaintenanceModeEnabled
                    }
                }
            }

            KVBSettingsSection {
                objectName: "updateSection"
                width: page.sectionWidth
                title: "Software update"

                KVBCheckBox {
                    objectName: "autoCheck"
                    text: "Auto check update at startup."
                    checked: page.viewModel ? page.viewModel.CheckForNewVersion : false
                    onToggled: page.viewModel.CheckForNewVersion = checked
                }

                Row {
                    spacing: 20

                    KVBLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Manually check update "
                        pointSize: Style.SettingsMainTextFontSize
                        wrapMode: Text.NoWrap
                    }

                    TextButton {
                        objectName: "checkNowButton"
                        width: Style.ActionButtonWidthLong
                        height: Style.ActionButtonHeightSingle
                        light: true
                        text: "Check now"
                        onClicked: MainViewModel.checkForUpdate()
                    }
                }

                Row {
                    objectName: "ignoredVersionRow"
                    visible: page.preferences.IgnoreSpecificVersion.length > 0
                    spacing: 20

                    KVBLabel {
                        objectName: "ignoredVersionText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Ignore update for this specific version: " + page.preferences.IgnoreSpecificVersion
                        pointSize: Style.SettingsMainTextFontSize
                        wrapMode: Text.NoWrap
                    }

                    TextButton {
                        objectName: "clearIgnoredButton"
                        width: Style.ActionButtonWidthLong
                        height: Style.ActionButtonHeightSingle
                        light: true
                        text: "Clear"
                        onClicked: MainViewModel.ignoreSoftwareUpdate("")
                    }
                }
            }
        }

        SettingsSaveBar {
            Layout.fillWidth: true
            onSaveClicked: page.viewModel.save()

            TextButton {
                objectName: "restoreDefaultsButton"
                width: Style.ActionButtonWidthLong
                height: Style.ActionButtonHeightSingleBig
                text: "Restore defaults"
                onClicked: page.viewModel.restoreDefaults()
            }
        }
    }
}
