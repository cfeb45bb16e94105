.pragma library

// True for a number that equals its own integer part and reads as a decimal integer; false for
// a text (even "3"), a fraction and anything that is not a number.
function isInt(value) {
    return typeof value === "number" && isFinite(value) && Math.floor(value) === value
            && /^-?\d+$/.test(String(value))
}

// An axis range over lo..hi whose ticks stand at nice numbers (1, 2 or 5 times a power of ten
// apart), with about `ticks` ticks (a few more where the range's ends demand) and a step of at least minStep (the smallest step the labels
// can show): { min, max, ticks, step }. An empty range widens to one step around its value.
function niceRange(lo, hi, ticks, minStep) {
    if (!isFinite(lo) || !isFinite(hi))
        return { min: 0, max: 1, ticks: 2, step: 1 }
    if (hi < lo) {
        var swap = lo
        lo = hi
        hi = swap
    }
    var smallest = minStep > 0 ? minStep : 0
    var intervals = Math.max(1, Math.round(ticks) - 1)
    var raw = (hi - lo) / intervals
    var step = smallest > 0 ? smallest : 1
    if (raw > 0) {
        var magnitude = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10))
        // The nice factor nearest to the raw step, so that the tick count stays near `ticks`.
        var factor = raw / magnitude
        step = (factor < 1.5 ? 1 : (factor < 3 ? 2 : (factor < 7 ? 5 : 10))) * magnitude
        step = Math.max(step, smallest)
    }
    // Whole multiples of the step, cleared of floating-point noise.
    var decimals = Math.max(0, Math.min(20, 1 - Math.floor(Math.log(step) / Math.LN10)))
    var qlo = lo / step
    var qhi = hi / step
    var first = Math.floor(qlo + 1e-9 * Math.max(1, Math.abs(qlo)))
    var last = Math.ceil(qhi - 1e-9 * Math.max(1, Math.abs(qhi)))
    if (last <= first)
        last = first + 1
    return { min: Number((first * step).toFixed(decimals)), max: Number((last * step).toFixed(decimals)),
             ticks: last - first + 1, step: step }
}

// A 3-D axis over the whole numbers 1..n (probes) with at most maxSegments labelled segments:
// up to maxSegments + 1 numbers every number has its label (1..n); beyond, the axis runs from 0
// in nice steps (1, 2 or 5 times a power of ten) with a grid line at every number:
// { min, max, segments, subSegments }.
function wholeNumberAxis3D(n, maxSegments) {
    var most = Math.max(1, maxSegments)
    if (!(n > 1))
        return { min: 1, max: 2, segments: 1, subSegments: 1 }
    if (n - 1 <= most)
        return { min: 1, max: n, segments: n - 1, subSegments: 1 }
    var step = 1
    for (var magnitude = 1; ; magnitude *= 10) {
        var factors = [1, 2, 5]
        for (var i = 0; i < factors.length; ++i) {
            step = factors[i] * magnitude
            if (Math.ceil(n / step) <= most)
                return { min: 0, max: step * Math.ceil(n / step), segments: Math.ceil(n / step),
                         subSegments: step <= 10 ? step : 1 }
        }
    }
}
