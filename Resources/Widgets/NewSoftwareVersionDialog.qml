import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

import "../Utils/Constants.js" as Constants

// Offers the newer version held in the context property "NewVersion"; the user may open the
// download page, skip this version for good or just close the window.
Window {
    id: dialog

    readonly property string downloadPage: Constants.SoftwareUpdateWebsite
    // The version this window offers, taken once: a later offer sets "NewVersion" again for its
    // own window, and this one must go on showing and skipping its own version.
    property string offeredVersion: ""

    Component.onCompleted: offeredVersion = NewVersion

    objectName: "newSoftwareVersionDialog"
    flags: Qt.Dialog
    modality: Qt.NonModal
    title: qsTr("Software update available")
    width: 400
    height: 150
    minimumWidth: 400
    minimumHeight: 150
    color: "white"
    visible: true

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: footer.top
        anchors.margins: 10
        spacing: 10

        Text {
            objectName: "versionText"
            width: parent.width
            wrapMode: Text.WordWrap
            font.pointSize: 10
            text: qsTr("The new version ") + dialog.offeredVersion + qsTr(" of this software is available.")
        }

        Text {
            objectName: "linkText"
            width: parent.width
            wrapMode: Text.WordWrap
            font.pointSize: 10
            textFormat: Text.StyledText
            text: qsTr("Please visit ") + "<a href=\"" + dialog.downloadPage + "\">" + dialog.downloadPage + "</a>"
                  + qsTr(" to get the latest version.")
            onLinkActivated: Qt.openUrlExternally(link)

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: Qt.PointingHandCursor
            }
        }
    }

    Item {
        id: footer

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 80

        Row {
            anchors.centerIn: parent
            spacing: 20

            Button {
                objectName: "skipButton"
                text: qsTr("Skip this version")
                onClicked: {
                    MainViewModel.ignoreSoftwareUpdate(dialog.offeredVersion)
                    dialog.close()
                }
            }

            Button {
                objectName: "closeButton"
                text: qsTr("Close")
                onClicked: dialog.close()
            }
        }
    }
}
