import QtQuick 2.15
import QtQuick.Controls 2.15

import "../Utils/Style.js" as Style
import "../Utils/Constants.js" as Constants
import "../Controls"

// The product, its version and the maker's addresses.
Dialog {
    id: dialog

    title: "About"
    modal: true
    standardButtons: Dialog.Ok
    Component.onCompleted: standardButton(Dialog.Ok).objectName = "aboutOkButton"
    parent: Overlay.overlay
    anchors.centerIn: Overlay.overlay

    Column {
        spacing: 5
        width: Math.min(400, implicitWidth)

        Image {
            width: 200
            sourceSize.width: 200
            fillMode: Image.PreserveAspectFit
            source: "../Images/Vorquell.svg"
        }

        KVBLabel {
            objectName: "aboutTitle"
            text: "Vorquell " + AppName + " v" + Version + " (2019)"
        }

        Row {
            spacing: 5

            KVBLabel { text: "Contact :"; pointSize: 11; color: Style.TextLightColor }
            KVBLabel {
                objectName: "contactLink"
                pointSize: 11
                color: Style.TextLightColor
                textFormat: Text.StyledText
                text: "<a href=\"mailto:" + Constants.OrganizationEmail + "\">" + Constants.OrganizationEmail + "</a>"
                onLinkActivated: Qt.openUrlExternally(link)

                MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.PointingHandCursor }
            }
        }

        Row {
            spacing: 5

            KVBLabel { text: "Web :"; pointSize: 11; color: Style.TextLightColor }
            KVBLabel {
                objectName: "webLink"
                pointSize: 11
                color: Style.TextLightColor
                textFormat: Text.StyledText
                text: "<a href=\"" + Constants.OrganizationWebsite + "\">" + Constants.OrganizationWebsite + "</a>"
                onLinkActivated: Qt.openUrlExternally(link)

                MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
