// Number formatting shared by the value field, the value text and the gauges. Not a library
// script: it reads the importing component's context properties "Utils" and
// "InstrumentSupervisor". Values arrive in MHz (or their own unit) and are shown in the
// locale's number format with the decimals the system preferences give for the unit.

// The gyromagnetic ratio (MHz/T) of the connected instrument, NaN while there is none.
function connectedGyroRatio() {
    if (typeof InstrumentSupervisor === "undefined" || !InstrumentSupervisor || !InstrumentSupervisor.Instrument)
        return NaN
    return InstrumentSupervisor.Instrument.InstrumentProperties.GyroRatio
}

function decimals(unit) {
    return Utils.getDecimalPlacesForUnit(unit)
}

// The locale text of a number with the unit's decimals; empty for NaN and infinities, which
// have no readable form.
function format(value, unit) {
    if (typeof value !== "number" || !isFinite(value))
        return ""
    return Number(value).toLocaleString(Qt.locale(), 'f', decimals(unit))
}

// As format, without the locale's group separators: the form a user edits.
function formatPlain(value, unit) {
    var text = format(value, unit)
    var group = Qt.locale().groupSeparator
    return group.length > 0 ? text.split(group).join("") : text
}

// The number a locale text stands for, NaN when it reads as none.
function parse(text) {
    try {
        return Number.fromLocaleString(Qt.locale(), text)
    } catch (e) {
        return NaN
    }
}
