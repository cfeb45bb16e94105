import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import KVBGUI.Component.PageDialogs 1.0
import "../Controls"
import "../Controls/NormalizationTable"
import "../Widgets"
import "../Widgets/ParametersBoxes"
import "../Utils/Style.js" as Style

// The normalization of a probe array: the probes with their corrections and errors, the
// corrections' commands and the sequence of the probes.
Item {
    id: page
    objectName: "normalizationPage"

    readonly property var operation: ActiveOperation
    readonly property var viewModel: ActivePageViewModel
    readonly property bool sessionInProgress: operation ? operation.SessionInProgress : false
    readonly property bool measurementInProgress: operation ? operation.MeasurementInProgress : false
    readonly property bool readyToOperate: operation ? operation.ReadyToOperate : false
    readonly property bool initDone: operation ? operation.NormalizationInitDone : false
    readonly property int probesCount: operation && operation.Instrument ? operation.Instrument.InstrumentProperties.ProbesCount : 0
    readonly property int validated: operation ? operation.ProbesValidated : 0
    readonly property int outOfTolerance: operation ? operation.ProbesOutOfTolerance : 0
    readonly property int toBeValidated: operation ? operation.ProbesToBeValidated : 0
    readonly property bool committed: operation ? operation.CorrectionsCommited : false
    readonly property bool allValidated: validated === probesCount && probesCount > 0
    readonly property alias sequencePopup: sequencePopup
    readonly property alias tableLoader: tableLoader

    readonly property bool eepromWritePending: operation ? operation.EepromWritePending : false

    // The outcome is told once the instrument side answered the write.
    function commitToEeprom() {
        operation.commitCorrections(false)
    }

    Connections {
        target: page.operation
        function onEepromWriteFinished(written, reason) {
            if (!written)
                PageDialogs.showCorrectionsNotCommitted(reason)
            else if (PageDialogs.showCorrectionsCommitted())
                page.viewModel.save()
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            ActionBar {
                Layout.fillWidth: true
                StartActionButton {
                    stepping: page.sessionInProgress
                    enabled: !page.measurementInProgress && page.readyToOperate && page.initDone && rangeBox.valid && referenceBox.valid
                    onClicked: page.viewModel.start()
                }
                StopActionButton {
                    enabled: page.sessionInProgress
                    onClicked: page.viewModel.stop()
                }
                SaveActionButton {
                    enabled: page.allValidated && rangeBox.valid
                    onClicked: page.viewModel.save()
                }
            }

            ValueDisplayer {
                objectName: "currentProbeDisplayer"
                Layout.alignment: Qt.AlignHCenter
                visible: value >= 0
                label: "Current probe"
                pointSize: resultsBox.expanded ? 60 : 200
                value: page.operation ? page.operation.CurrentProbe : -1
                convertValue: false
            }

            ResultsBox {
                id: resultsBox

                ColumnLayout {
                    width: parent.width
                    height: resultsBox.bodyHeight
                    spacing: 10

                    Loader {
                        id: tableLoader
                        objectName: "normTableLoader"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        sourceComponent: NormalizationTable {}
                    }

                    Connections {
                        target: page.viewModel
                        function onNormTableChanged() {
                            tableLoader.active = false
                            tableLoader.active = true
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        TextButton {
                            objectName: "editSequenceButton"
                            light: true
                            pointSize: 8
                            Layout.preferredHeight: 50
                            Layout.preferredWidth: 80
                            text: "Edit sequence"
                            enabled: !page.sessionInProgress && page.initDone
                            onClicked: sequencePopup.open()
                        }
                        // Reloading commits the table to the main unit's RAM, which would end a
                        // running measurement and drop its result.
                        TextButton {
                            objectName: "reloadCorrectionsButton"
                            light: true
                            pointSize: 8
                            Layout.preferredHeight: 50
                            Layout.preferredWidth: 80
                            text: "Reload default PA correction"
                            enabled: !page.measurementInProgress
                            onClicked: page.operation.reloadPaCorrections()
                        }
                        TextButton {
                            objectName: "autoCorrectButton"
                            light: true
                            pointSize: 8
                            Layout.preferredHeight: 50
                            Layout.preferredWidth: 80
                            text: "Auto-correct"
                            enabled: !page.measurementInProgress && page.outOfTolerance > 0
                            onClicked: {
                                page.operation.calculateCorrections(false)
                                page.operation.commitCorrections(true)
                            }
                        }
                        TextButton {
                            objectName: "autoCorrectAllButton"
                            light: true
                            pointSize: 8
                            Layout.preferredHeight: 50
                            Layout.preferredWidth: 80
                            text: "Auto-correct all"
                            enabled: !page.measurementInProgress && page.outOfTolerance + page.validated > 0
                            onClicked: {
                                page.operation.calculateCorrections(true)
                                page.operation.commitCorrections(true)
                            }
                        }
                        TextButton {
                            objectName: "commitEepromButton"
                            light: true
                            pointSize: 8
                            Layout.preferredHeight: 50
                            Layout.preferredWidth: 80
                            text: "Commit to PA EEPROM"
                            enabled: page.allValidated && !page.committed && !page.eepromWritePending && rangeBox.valid
                            onClicked: page.commitToEeprom()
                        }

                        Item { Layout.fillWidth: true }

                        GridLayout {
                            columns: 1
                            rowSpacing: 2
                            columnSpacing: 10
                            IconLabel { objectName: "toMeasureLabel"; source: "../Images/Refresh.svg"; label: "Probes to measure : " + page.toBeValidated }
                            IconLabel { objectName: "outOfToleranceLabel"; source: "../Images/Cross.svg"; label: "Probes out of tolerance : " + page.outOfTolerance }
                            IconLabel { objectName: "validLabel"; source: "../Images/Check.svg"; label: "Valid probes : " + page.validated }
                            IconLabel { objectName: "savedInPaLabel"; source: "../Images/Check.svg"; label: "Corrections saved in PA"; visible: page.committed }
                        }
                    }
                }
            }

            Item {
                visible: !resultsBox.expanded
                Layout.fillHeight: true
            }
        }

        ParametersPanel {
            Layout.fillHeight: true
            ReferenceParametersBox {
                id: referenceBox
                objectName: "referenceBox"
                model: page.operation ? page.operation.ReferenceParameters : null
            }
            RangeParametersBox {
                id: rangeBox
                objectName: "rangeBox"
                model: page.operation ? page.operation.RangeParameters : null
                childrenEnabled: !page.sessionInProgress
            }
            CommentBox {
                objectName: "commentBox"
                model: page.operation ? page.operation.Comment : null
            }
        }
    }

    SequencePopup {
        id: sequencePopup
        y: 20
        x: (page.width - width) / 2
        height: page.height - y
    }
}
