import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A caption and a check box; clicking the caption toggles the box too. `toggled` follows every
// change the user makes, so owners write the state back there.
Item {
    id: root

    property alias text: caption.text
    property alias checked: box.checked
    property alias pointSize: caption.pointSize
    property int spacing: 5

    signal toggled()

    implicitWidth: caption.implicitWidth + spacing + box.implicitWidth
    implicitHeight: Math.max(caption.implicitHeight, box.implicitHeight)

    KVBLabel {
        id: caption
        objectName: "checkBoxLabel"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.width - box.width - root.spacing))
        pointSize: 10
        opacity: root.enabled ? 1.0 : 0.3

        MouseArea {
            anchors.fill: parent
            enabled: root.enabled
            onClicked: {
                box.toggle()
                root.toggled()
            }
        }
    }

    CheckBox {
        id: box
        objectName: "checkBox"
        x: caption.width + root.spacing
        anchors.verticalCenter: parent.verticalCenter
        onToggled: root.toggled()
    }
}
