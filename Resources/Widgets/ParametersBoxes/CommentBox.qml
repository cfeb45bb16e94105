import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Utils/Style.js" as Style

// The free comment of a run (CComment); every change of the text is written back at once.
ParametersBox {
    id: root

    property var model: null

    title: "Comment"

    ScrollView {
        width: parent.width
        height: 150
        clip: true

        TextArea {
            id: commentText
            objectName: "commentText"
            wrapMode: TextEdit.Wrap
            placeholderText: "Enter comment"
            selectByMouse: true
            font.family: Style.FontFamily
            font.pointSize: 10
            text: root.model ? root.model.Text : ""
            onTextChanged: {
                if (root.model && root.model.Text !== text)
                    root.model.Text = text
            }
            background: Rectangle {
                color: Style.BackgroundColor
                border.width: Style.BorderWidth
                border.color: commentText.activeFocus ? Style.TextFieldFocusBorder : Style.BordersColor
            }
        }
    }
}
