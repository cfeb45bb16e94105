import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Utils/Style.js" as Style

// The right-hand panel of a measurement page: a scrolling column of parameter boxes.
ScrollView {
    id: root

    default property alias boxes: column.data

    implicitWidth: Style.ParametersPanelWidth + Style.ParametersScrollBarWidth
    clip: true
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Column {
        id: column
        objectName: "parametersColumn"
        width: root.availableWidth
        spacing: 10
        bottomPadding: 10
    }
}
