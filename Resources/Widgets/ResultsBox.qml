import QtQuick 2.15
import QtQuick.Layouts 1.15
import "ParametersBoxes"

// The collapsible results of a page, in its column layout: expanded, the box fills the height
// left; collapsed, only its title bar shows. Its content fills `bodyHeight`.
ParametersBox {
    readonly property real bodyHeight: height - 45

    objectName: "resultsBox"
    Layout.fillWidth: true
    Layout.fillHeight: expanded
    Layout.preferredHeight: expanded ? 400 : 35
    title: "Results"
    invertArrow: true
}
