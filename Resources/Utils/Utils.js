.pragma library

// True for a number that equals its own integer part and reads as a decimal integer; false for
// a text (even "3"), a fraction and anything that is not a number.
function isInt(value) {
    return typeof value === "number" && isFinite(value) && Math.floor(value) === value
            && /^-?\d+$/.test(String(value))
}
