import QtQuick 2.15
import QtQuick.Layouts 1.15

import "../Utils/Style.js" as Style
import "../Controls"

// The main menu: the measurement pages (only normalization in maintenance mode), then the
// settings, help and about buttons level with the status and log bars.
Rectangle {
    id: menu

    signal aboutRequested()

    readonly property bool maintenance: Services.Preferences.UserPreferences.MaintenanceModeEnabled

    implicitWidth: Style.MainMenuWidth
    color: "transparent"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Style.BorderWidth
            color: Style.BordersColor
        }

        Repeater {
            model: [
                { name: "Search", image: "FieldSearch.svg", view: "FieldSearchOperation", maintenance: false, open: "displayFieldSearchPage" },
                { name: "Positioning", image: "Positioning.svg", view: "PositioningOperation", maintenance: false, open: "displayPositioningPage" },
                { name: "Mapping", image: "FieldMapping.svg", view: "FieldMappingOperation", maintenance: false, open: "displayFieldMappingPage" },
                { name: "Drift", image: "Drift.svg", view: "DriftOperation", maintenance: false, open: "displayDriftPage" },
                { name: "Ramping", image: "FieldRamping.svg", view: "FieldRampingOperation", maintenance: false, open: "displayFieldRampingPage" },
                { name: "Advanced", image: "Advanced.svg", view: "AdvancedOperation", maintenance: false, open: "displayAdvancedPage" },
                { name: "Normalization", image: "Normalization.svg", view: "NormalizationOperation", maintenance: true, open: "displayNormalizationPage" }
            ]

            MenuButton {
                objectName: "menuButton" + modelData.name
                Layout.preferredWidth: Style.MainMenuWidth
                Layout.preferredHeight: Style.MainMenuButtonHeight
                text: modelData.name
                imageSource: "../Images/Menu/" + modelData.image
                isCurrentPage: MainViewModel.ActiveViewName === modelData.view
                visible: menu.maintenance === modelData.maintenance
                enabled: !MainViewModel.LoaderSourceChanging
                onClicked: {
                    // The model holds the slot's name: a Repeater turns an array model into
                    // plain data, in which a method reference would read as undefined.
                    if (!isCurrentPage)
                        MainViewModel[modelData.open]()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Style.BoxBackgroundColor

            BorderLine { edge: Qt.RightEdge }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Style.StatusBarHeight + Style.LogBarHeight
            color: Style.BoxBackgroundColor

            BorderLine { edge: Qt.TopEdge }

            BorderLine { edge: Qt.RightEdge }

            Row {
                anchors.centerIn: parent
                spacing: 15

                StatusBarButton {
                    objectName: "settingsButton"
                    imageSource: "../Images/Settings.svg"
                    toolTipText: "Main settings"
                    onClicked: MainViewModel.displaySettingsPage()
                }

                StatusBarButton {
                    objectName: "helpButton"
                    imageSource: "../Images/Help.svg"
                    toolTipText: "Help"
                    onClicked: MainViewModel.displayHelp()
                }

                StatusBarButton {
                    objectName: "aboutButton"
                    imageSource: "../Images/Info.svg"
                    toolTipText: "About"
                    onClicked: menu.aboutRequested()
                }
            }
        }
    }
}
