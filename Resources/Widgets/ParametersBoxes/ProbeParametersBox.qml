import QtQuick 2.15
import "../../Controls"

// Which probes a run measures (CProbeParameters): the whole array or one probe picked from the
// page view-model's probe list, with the frequency limits (MHz) of that choice.
ParametersBox {
    id: root

    property var model: null
    readonly property var pageViewModel: ActivePageViewModel
    readonly property var probes: pageViewModel ? pageViewModel.ProbeProperties : []
    readonly property var instrumentProperties: ActiveOperation && ActiveOperation.Instrument
                                                ? ActiveOperation.Instrument.InstrumentProperties : null
    readonly property bool useProbeArray: model ? model.UseProbeArray : true
    readonly property alias currentIndex: probeCombo.currentIndex
    readonly property var selectedProbe: currentIndex >= 0 && probes && currentIndex < probes.length
                                         ? probes[currentIndex] : null
    readonly property real selectedFreqMin: useProbeArray ? (instrumentProperties ? instrumentProperties.FreqMin : NaN)
                                                          : (selectedProbe ? selectedProbe.FreqMin : NaN)
    readonly property real selectedFreqMax: useProbeArray ? (instrumentProperties ? instrumentProperties.FreqMax : NaN)
                                                          : (selectedProbe ? selectedProbe.FreqMax : NaN)

    title: "Probe"

    KVBCheckBox {
        objectName: "probeArrayCheck"
        width: parent.width
        text: "Probe-Array"
        checked: root.useProbeArray
        onToggled: root.model.UseProbeArray = checked
    }

    KVBComboBox {
        id: probeCombo
        objectName: "probeCombo"
        text: "Probe #"
        light: true
        enabled: !root.useProbeArray
        model: root.probes
        textRole: "ProbeNumber"
        currentIndex: root.pageViewModel ? root.pageViewModel.SelectedProbeIndex : -1
        onActivated: root.pageViewModel.SelectedProbeIndex = index
        onCurrentIndexChanged: {
            if (!root.model)
                return
            var probe = currentIndex >= 0 && root.probes && currentIndex < root.probes.length
                        ? root.probes[currentIndex] : null
            root.model.SelectedProbeNumber = probe ? probe.ProbeNumber : 1
        }
    }

    InlineValueDisplayer {
        objectName: "selectedMin"
        label: "Min"
        unit: Services.Preferences.UserPreferences.FieldUnit
        value: root.selectedFreqMin
    }

    InlineValueDisplayer {
        objectName: "selectedMax"
        label: "Max"
        unit: Services.Preferences.UserPreferences.FieldUnit
        value: root.selectedFreqMax
    }
}
