import QtQuick 2.15
import "../Utils/Style.js" as Style

// A folder setting: its label over the current path, and a button that opens the folder dialog
// (through "Utils", which gives a local path) at the current folder. `pathChosen` follows every
// choice; owners bind `path` to their model and write the chosen path there (the selector does
// not assign `path` itself, which would end that binding). Cancel changes nothing.
Item {
    id: root

    property string label: ""
    property string path: "-"
    property string buttonLabel: "Browse"
    property int buttonWidth: 100
    property int buttonHeight: 30

    signal pathChosen(string path)

    function browse() {
        var chosen = Utils.getExistingDirectory(label, path)
        if (chosen.length > 0)
            pathChosen(chosen)
    }

    implicitWidth: 400
    implicitHeight: Math.max(texts.implicitHeight, button.height)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: button.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter

        KVBLabel {
            objectName: "folderLabel"
            width: parent.width
            text: root.label
            pointSize: 8
            color: Style.TextLightColor
        }

        KVBLabel {
            objectName: "folderPath"
            x: 5
            width: parent.width - 5
            text: root.path
            pointSize: 10
            wrapMode: Text.WrapAnywhere
        }
    }

    TextButton {
        id: button
        objectName: "browseButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.buttonWidth
        height: root.buttonHeight
        light: true
        text: root.buttonLabel
        onClicked: root.browse()
    }
}
