import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtGraphicalEffects 1.15

import KVBTool.CLogMessage 1.0

import "../Utils/Style.js" as Style
import "../Controls"

// Every shown log entry, filtered by a search text and a minimum level (the filter lives in the
// main view-model's proxy and stays between openings).
Dialog {
    id: dialog

    // The widest level and time texts seen so far, shared by every row.
    property real levelWidth: 0
    property real timeWidth: 0

    function levelName(level) {
        switch (level) {
        case LogMessageLevel.DEBUG: return "Debug"
        case LogMessageLevel.WARNING: return "Warning"
        case LogMessageLevel.CRITICAL: return "Critical"
        case LogMessageLevel.FATAL: return "Fatal"
        default: return "Info"
        }
    }

    title: "Log messages"
    modal: true
    width: 800
    height: 500
    parent: Overlay.overlay
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: "white"; border.color: Style.BordersColor }

    onOpened: logList.positionViewAtEnd()

    contentItem: ColumnLayout {
        spacing: 5

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            KVBLabel { text: "Search"; pointSize: 10 }

            TextField {
                objectName: "searchField"
                Layout.fillWidth: true
                selectByMouse: true
                onTextChanged: MainViewModel.LogMessageProxy.setFilterString(text)
            }

            KVBLabel { text: "Min log level"; pointSize: 10 }

            ComboBox {
                id: levelBox
                objectName: "levelComboBox"
                Layout.preferredWidth: 100
                font.family: Style.FontFamily
                delegate: KVBComboBoxDelegate {
                    comboBox: levelBox
                    entryIndex: index
                }
                model: DisplayAllLog ? ["Debug", "Info", "Warning", "Critical", "Fatal"]
                                     : ["", "Info", "Warning", "Critical", "Fatal"]
                currentIndex: MainViewModel.LogMessageProxy.MinLevel
                onActivated: MainViewModel.LogMessageProxy.MinLevel = index
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Style.LineSeparatorColor
        }

        ListView {
            id: logList

            objectName: "logList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            keyNavigationEnabled: true
            activeFocusOnTab: true
            model: MainViewModel.LogMessageProxy
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            // Up and Down move by one entry (the list's own navigation), Home and End to the
            // first and the last one; the current entry stays in view.
            Keys.onPressed: {
                if (event.key === Qt.Key_Home && count > 0) {
                    currentIndex = 0
                    event.accepted = true
                } else if (event.key === Qt.Key_End && count > 0) {
                    currentIndex = count - 1
                    event.accepted = true
                }
            }
            onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

            delegate: Rectangle {
                id: row

                readonly property int entryLevel: model.level

                objectName: "logRow" + index
                width: logList.width - 10
                height: Math.max(icon.height, messageText.contentHeight) + 5
                border.width: ListView.isCurrentItem && logList.activeFocus ? 2 : 0
                border.color: Style.accentColor
                color: {
                    switch (entryLevel) {
                    case LogMessageLevel.DEBUG: return "white"
                    case LogMessageLevel.INFO: return "#DCDCDC"
                    case LogMessageLevel.WARNING: return "#D3D3D3"
                    case LogMessageLevel.CRITICAL: return "#C0C0C0"
                    default: return "#A9A9A9"
                    }
                }

                Image {
                    id: icon

                    x: 4
                    y: 5
                    width: 25
                    height: 25
                    sourceSize.width: 25
                    sourceSize.height: 25
                    source: entryLevel === LogMessageLevel.DEBUG || entryLevel === LogMessageLevel.INFO
                            ? "../Images/Info.svg"
                            : entryLevel === LogMessageLevel.WARNING ? "../Images/Warning.svg" : "../Images/Error.svg"
                    visible: false
                }

                ColorOverlay {
                    anchors.fill: icon
                    source: icon
                    color: {
                        switch (entryLevel) {
                        case LogMessageLevel.DEBUG: return "gray"
                        case LogMessageLevel.INFO: return "black"
                        case LogMessageLevel.WARNING: return "yellow"
                        default: return "red"
                        }
                    }
                }

                TextEdit {
                    id: levelText

                    x: icon.x + icon.width + 5
                    y: 5
                    width: dialog.levelWidth
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    textFormat: TextEdit.PlainText
                    font.family: Style.FontFamily
                    font.pointSize: 10
                    text: dialog.levelName(entryLevel)
                    Component.onCompleted: dialog.levelWidth = Math.max(dialog.levelWidth, contentWidth)
                }

                TextEdit {
                    id: timeText

                    x: levelText.x + dialog.levelWidth + 10
                    y: 5
                    width: dialog.timeWidth
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    textFormat: TextEdit.PlainText
                    font.family: Style.FontFamily
                    font.pointSize: 10
                    text: model.timestamp
                    Component.onCompleted: dialog.timeWidth = Math.max(dialog.timeWidth, contentWidth)
                }

                TextEdit {
                    id: messageText
                    objectName: "logMessageText"

                    x: timeText.x + dialog.timeWidth + 10
                    y: 5
                    width: row.width - x - 5
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.family: Style.FontFamily
                    font.pointSize: 10
                    text: model.message
                }

                // A press makes the row current and gives the list the keyboard; it goes on to
                // the texts below, which select with the mouse.
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.IBeamCursor
                    onPressed: {
                        logList.currentIndex = index
                        logList.forceActiveFocus()
                        mouse.accepted = false
                    }
                }
            }
        }
    }

    footer: Item {
        implicitHeight: 50

        Button {
            objectName: "closeButton"
            anchors.centerIn: parent
            width: 80
            height: 40
            text: "Close"
            onClicked: dialog.close()
        }
    }
}
