.pragma library
// Cell texts of the measurement tables.

// A value with the given decimals in the locale; "--" for a missing (non-finite) value. A value
// that rounds to zero shows as zero, never as "-0".
function valueText(value, decimals) {
    if (value === undefined || value === null || value === "" || !isFinite(value))
        return "--"
    var places = Math.max(0, decimals)
    var number = Number(value)
    if (Math.abs(number) < 0.5 * Math.pow(10, -places))
        number = 0
    return number.toLocaleString(Qt.locale(), 'f', places)
}

// n valid acquisitions of A: the rounded percentage, followed by " (n/A)" when they differ.
// Without a known acquisition count (A of 0) only the count is shown, as there is no percentage.
function acquisitionsText(n, averaging) {
    if (n === undefined || n === null || !isFinite(n))
        return "--"
    if (!(averaging > 0))
        return "" + n
    var text = Math.round(n / averaging * 100) + "%"
    if (n !== averaging)
        text += " (" + n + "/" + averaging + ")"
    return text
}
