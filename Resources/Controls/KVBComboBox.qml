import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// A caption above a combo box. `activated` follows the user's choice, so owners write the index
// back there; `currentIndex` may be bound to the model.
Column {
    id: root

    property alias text: caption.text
    property alias model: box.model
    property alias textRole: box.textRole
    property alias currentIndex: box.currentIndex
    readonly property alias currentText: box.currentText
    readonly property alias count: box.count
    property bool light: false
    property int comboboxWidth: Style.ComboBoxWidth
    property bool labelVisible: true
    property alias labelPointSize: caption.pointSize
    property int textPointSize: Style.ComboBoxTextFontSize
    property alias comboBox: box

    signal activated(int index)

    spacing: 2

    KVBLabel {
        id: caption
        objectName: "comboBoxLabel"
        visible: root.labelVisible
        text: "Default label"
        pointSize: Style.ComboBoxLabelFontSize
        wrapMode: Text.NoWrap
        opacity: root.enabled ? 1.0 : 0.3
    }

    ComboBox {
        id: box
        objectName: "comboBox"
        width: root.comboboxWidth
        height: Style.ComboBoxHeight
        font.family: Style.FontFamily
        font.pointSize: root.textPointSize
        onActivated: root.activated(index)
        leftPadding: 5
        rightPadding: indicatorText.width + 4

        delegate: KVBComboBoxDelegate {
            comboBox: box
            entryIndex: index
        }

        // A narrow arrow leaves the short combo boxes room for their text ("115200").
        indicator: Text {
            id: indicatorText
            x: box.width - width - 4
            anchors.verticalCenter: parent.verticalCenter
            text: "\u25BE"
            font.pointSize: 10
            color: box.enabled ? Style.TextDarkColor : Style.TextLightColor
        }

        contentItem: Text {
            text: box.displayText
            font: box.font
            color: box.enabled ? Style.TextDarkColor : Style.TextLightColor
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
        }

        background: Rectangle {
            color: box.pressed ? Style.ComboBoxPressed
                               : (root.light ? Style.ComboBoxLightestColor : Style.ComboBoxDefaultColor)
            border.width: Style.BorderWidth
            border.color: box.activeFocus ? Style.TextFieldFocusBorder : Style.BordersColor
        }
    }
}
