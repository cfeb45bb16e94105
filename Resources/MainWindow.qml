import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "Utils/Style.js" as Style
import "Widgets"

// The main window: the menu at the left, the page of the current view, the status bar and the
// log bar below it; the about and log dialogs are created with it.
ApplicationWindow {
    id: mainWindow

    objectName: "mainWindow"
    visible: true
    width: Style.MainWindowWidth
    height: Style.MainWindowHeight - Style.MicrosoftTitleBarHeight
    minimumWidth: Style.MainWindowMinWidth
    minimumHeight: Style.MainWindowMinHeight
    title: "Vorquell " + AppName + " v" + Version
    color: "white"

    // Measured data are not lost without the user's consent. Closed, the window ends the
    // program, also while an update offer (a window of its own) is still open.
    onClosing: {
        close.accepted = MainViewModel.exitApplicationAllowed()
        if (close.accepted)
            Qt.quit()
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: Style.BorderWidth
        border.color: Style.WindowBorderColor
        z: 1
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        rowSpacing: 0
        columnSpacing: 0

        MainMenu {
            id: mainMenu

            objectName: "mainMenu"
            Layout.fillHeight: true
            Layout.preferredWidth: Style.MainMenuWidth
            onAboutRequested: aboutDialog.open()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Loader {
                id: pageLoader

                objectName: "pageLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 10
                active: !MainViewModel.LoaderSourceChanging
                source: MainViewModel.LoaderSource
            }

            StatusBar {
                objectName: "statusBar"
                Layout.fillWidth: true
                Layout.preferredHeight: Style.StatusBarHeight
            }

            StatusLogBar {
                objectName: "statusLogBar"
                Layout.fillWidth: true
                Layout.preferredHeight: Style.LogBarHeight
                onClicked: logDialog.open()
            }
        }
    }

    AboutDialog {
        id: aboutDialog

        objectName: "aboutDialog"
    }

    LogDialog {
        id: logDialog

        objectName: "logDialog"
    }
}
