import QtQuick 2.15

// A 20-pixel image and a label.
Row {
    id: root

    property url source
    property string label: ""

    spacing: 5

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        sourceSize.width: 20
        sourceSize.height: 20
        source: root.source
        fillMode: Image.PreserveAspectFit
    }

    KVBLabel {
        objectName: "label"
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        pointSize: 10
        wrapMode: Text.NoWrap
    }
}
