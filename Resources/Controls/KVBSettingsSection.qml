import QtQuick 2.15
import "../Utils/Style.js" as Style

// A titled section of a settings-like page; its children go into the content column.
Column {
    id: root

    property alias title: heading.text
    default property alias content: contentColumn.data

    width: Style.SectionSettingsWidth
    spacing: 0

    KVBTitle {
        id: heading
        objectName: "sectionTitle"
        width: root.width
        pointSize: Style.SettingsTitleFontSize
    }

    Item {
        width: root.width
        height: contentColumn.implicitHeight + 10

        Column {
            id: contentColumn
            objectName: "sectionContent"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 10
            spacing: 5
        }
    }
}
