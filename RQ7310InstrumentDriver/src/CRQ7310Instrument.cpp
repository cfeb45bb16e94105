/*
 * Drives the unit over VISA by sending text commands and decoding the text or binary-block
 * replies. Public methods build a command, pass it to WriteAndRead and parse what it leaves in
 * m_Reply. They hold the recursive m_Mutex across both steps, so another thread cannot overwrite
 * the reply before it is parsed, while WriteAndRead can lock it again. Helpers report bad input by
 * throwing; the public methods catch that and return false. A failed exchange also moves the
 * unit's queued errors into the error history. Connect must succeed before other exchanges can.
 */
#include "CRQ7310Instrument.h"

#include "CException.h"
#include "CLockGuard.h"
#include "CRQ7310PeripheralROM.h"
#include "CTokenizer.h"
#include "RQ7310Parsing.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <string_view>
#include <thread>

namespace VQL {
namespace Instrument {

namespace {

// The largest image's read reply ("#5", five digits, the data, ";1\n") fills the reply buffer.
static_assert(CRQ7310PeripheralROM::kMaxImageSize + 7 + 3 == CRQ7310Instrument::kReplyCapacity,
              "a memory image must fit one read reply");

using Guard = Synchronization::CLockGuard<std::recursive_mutex>;
using Failure = CException<CRQ7310Instrument>;

// Throws, so the code after a failed check can rely on the checked condition. The methods that use
// it catch the exception themselves and turn it into a false result; the free helpers let it pass
// up to them.
#define RQ7310_FAIL(message) throw Failure((message), VQL_LOCATION)

// Bits tested in the status byte that ReadSTB returns. A byte of 0x14 has both set: an answer is
// waiting and the error queue has entries.
constexpr std::uint16_t kStbErrorQueue = 0x04;
constexpr std::uint16_t kStbMessageAvailable = 0x10;
// Pause between two status reads while a command runs. It keeps the bus free of constant polling,
// at the price of noticing a completed command up to about 50 ms late.
constexpr auto kStbPollPause = std::chrono::milliseconds(50);
// Reads of the failure-path drain at most; each also stops when the unit stops sending.
constexpr int kDrainReadLimit = 64;

const std::string kQualified = "VQL::Instrument::CRQ7310Instrument::";
// Sent with Write directly, not through WriteAndRead: the error list is read from WriteAndRead's
// own failure path, so going through it would start that path again from inside itself.
const std::string kErrorQuery = ":SYST:ERR?";

std::string FailedWR(const char* method) { return "Failed W&R in " + kQualified + method; }

// Borrows the buffer's memory without copying. The view, and each token cut from it, is valid only
// until the buffer is next filled or resized, so replies are converted before the next exchange on
// m_Reply.
std::string_view View(const CVISABuffer& buffer) {
    return std::string_view(buffer.Begin(), buffer.Size());
}

const std::uint8_t* Bytes(const char* p) { return reinterpret_cast<const std::uint8_t*>(p); }

std::string_view BytesView(const std::vector<std::uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The completion answer that ";*OPC?" adds: the last three bytes (or the whole reply when it is
// shorter) must be exactly ";?1\n?".
bool EndsWithCompletion(std::string_view tail) {
    // The shorter forms cover a command that has no answer of its own, where the whole reply is
    // just "1" or "1\n". For "0;1\n" the tail is ";1\n", and "0" remains once it is cut off.
    return tail == "1" || tail == ";1" || tail == "1\n" || tail == ";1\n";
}

// "-113,\"Undefined header\"\n": the code before the first comma (the whole answer without a
// comma), the text between the first quote after that comma and the last quote. An answer
// without two quotes there keeps an empty description.
bool ParseErrorAnswer(std::string_view answer, sErrorEntry& entry) {
    // For the sample answer the comma is at index 4, so the code is read from "-113". Without a
    // comma, find returns npos and substr takes the whole answer.
    const std::size_t comma = answer.find(',');
    std::int64_t code = 0;
    if (!TextToInt64(answer.substr(0, comma), code) ||
        code < std::numeric_limits<std::int32_t>::min() ||
        code > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    // The entry is changed only once the code is known to be a number that fits 32 bits; a
    // rejected answer leaves it as it was.
    entry.Code = static_cast<std::int32_t>(code);
    entry.Description.clear();
    // The guard matters for the search start: npos + 1 wraps to 0, and the quotes would be looked
    // for from the beginning of the answer.
    if (comma != std::string_view::npos) {
        const std::size_t first = answer.find('"', comma + 1);
        const std::size_t last = answer.rfind('"');
        // With a single quote both searches find the same position. Demanding last > first keeps
        // that case out and stops the length last - first - 1 from wrapping below zero.
        if (first != std::string_view::npos && last != std::string_view::npos && last > first) {
            entry.Description = std::string(answer.substr(first + 1, last - first - 1));
        }
    }
    return true;
}

// "YYMMDD" to the local midnight of that day.
bool DateToTime(std::string_view text, std::int64_t& time) {
    // Six plain digits are a precondition for pair below, which indexes up to position 5 and
    // subtracts '0' without checks. A trailing line end makes the text seven characters long and
    // is refused.
    if (text.size() != 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    auto pair = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    std::tm date{};
    // tm_year counts from 1900 and tm_mon from 0, so "240315" becomes 124, 2 and 15, which is 15
    // March 2024. Two-digit years thus always fall in 2000 to 2099.
    date.tm_year = 100 + pair(0);
    date.tm_mon = pair(2) - 1;
    date.tm_mday = pair(4);
    // Zero tells mktime to read the fields as standard time instead of working out whether
    // daylight saving applies on that date.
    date.tm_isdst = 0;
    const std::time_t seconds = std::mktime(&date);
    // mktime reports failure as -1. Refusing negative results lets ReadInformationDates use -1 as
    // its mark for "no date".
    if (seconds < 0) {
        return false;
    }
    time = static_cast<std::int64_t>(seconds);
    return true;
}

// This and the converters below throw instead of returning a status, so they can be handed to
// ReadPerProbe and ReadScalar as the text decoder and still end the whole parse at the first bad
// value.
double ToDouble(std::string_view text) {
    double value = 0.0;
    if (!TextToDouble(text, value)) {
        RQ7310_FAIL("Invalid answer format");
    }
    return value;
}

float ToFloat(std::string_view text) {
    float value = 0.0F;
    if (!TextToFloat(text, value)) {
        RQ7310_FAIL("Invalid answer format");
    }
    return value;
}

std::int64_t ToInt64(std::string_view text) {
    std::int64_t value = 0;
    if (!TextToInt64(text, value)) {
        RQ7310_FAIL("Invalid answer format");
    }
    return value;
}

// A count (valid acquisitions): never negative, and it must fit the 32-bit signed field.
std::int32_t ToCount(std::int64_t value) {
    // The check comes before the narrowing cast: 2147483648 would not fit the signed 32-bit result
    // and is refused here.
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max()) {
        RQ7310_FAIL("Invalid answer format");
    }
    return static_cast<std::int32_t>(value);
}

std::uint64_t ToUInt64(std::string_view text) {
    std::uint64_t value = 0;
    if (!TextToUInt64(text, value)) {
        RQ7310_FAIL("Invalid answer format");
    }
    return value;
}

// ---- Fetch items ---------------------------------------------------------------------------

// One item of a fetch reply: an arbitrary block (data bytes) or the text of a token.
struct sItem {
    bool Block = false;
    // Points into the reply buffer, not at a copy, and is set only for a block. For a text item
    // Text is used instead, with the same lifetime.
    const std::uint8_t* Data = nullptr;
    std::size_t Length = 0;
    std::string_view Text;
};

// Items are separated by ";", but a block may itself contain ";": a token that starts a valid
// block takes the whole block, and the cursor continues behind it and its separator.
sItem NextItem(CTokenizer& tokenizer) {
    const char* begin = nullptr;
    const char* end = nullptr;
    // Cuts at the next ";" even if that byte lies inside block data. This is harmless because a
    // block is then measured from begin by its own header, and the end found here is used only for
    // text items.
    if (!tokenizer.NextToken(';', begin, end)) {
        RQ7310_FAIL("Could not find next token");
    }
    sItem item;
    std::size_t offset = 0;
    std::size_t length = 0;
    if (ReadArbitraryBlockHeader(begin, tokenizer.End(), offset, length)) {
        item.Block = true;
        item.Data = Bytes(begin + offset);
        item.Length = length;
        // The comparison adds 1 to step over the separator, or 0 when the block ends the reply.
        // For "#15ab;cd;7" the header takes 3 bytes and the data 5, so begin + 8 is the ";" and
        // the cursor moves to the "7".
        tokenizer.MoveTo(begin + offset + length + (begin + offset + length < tokenizer.End()));
    } else {
        item.Text = std::string_view(begin, static_cast<std::size_t>(end - begin));
    }
    return item;
}

// Calls take(index, value) for each ","-separated value of a text item; the first must exist.
template <typename Take>
std::size_t ForEachTextValue(std::string_view text, Take take) {
    CTokenizer values(text);
    std::string_view value;
    // An empty item is an error, so a caller never takes a missing answer for a list of zero
    // values.
    if (!values.NextToken(',', value)) {
        RQ7310_FAIL("Could not find next token");
    }
    std::size_t count = 0;
    do {
        take(count++, value);
    } while (values.NextToken(',', value));
    return count;
}

// Calls take(index, bytes) for each whole value of `width` bytes of a block.
template <typename Take>
std::size_t ForEachBlockValue(const sItem& item, std::size_t width, Take take) {
    // Integer division drops bytes at the end that do not fill a value: 10 bytes at a width of 4
    // give two values. The width must match the number of bytes the decoder reads.
    const std::size_t count = item.Length / width;
    for (std::size_t i = 0; i < count; ++i) {
        take(i, item.Data + i * width);
    }
    return count;
}

// A per-probe item: block values of `width` bytes or text values, value i to probe i < n.
template <typename FromBytes, typename FromText, typename Store>
std::uint32_t ReadPerProbe(CTokenizer& tokenizer, std::size_t width, FromBytes fromBytes,
                           FromText fromText, Store store, std::size_t n) {
    // Whether the values come as a block or as text is decided from the reply for each item, so
    // one reply may mix both forms.
    const sItem item = NextItem(tokenizer);
    std::size_t count = 0;
    if (item.Block) {
        count = ForEachBlockValue(item, width, [&](std::size_t i, const std::uint8_t* bytes) {
            // Values past the last probe are counted but not decoded or stored, which keeps store
            // inside the n entries its caller has allocated.
            if (i < n) {
                store(i, fromBytes(bytes));
            }
        });
    } else {
        count = ForEachTextValue(item.Text, [&](std::size_t i, std::string_view text) {
            const auto value = fromText(text);  // every value must be a number
            if (i < n) {
                store(i, value);
            }
        });
    }
    // Returns the number of values the unit sent, which can be below or above n. The clamp keeps a
    // 64-bit count from wrapping in the 32-bit result.
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFFFFFFFFU));
}

// A point array: block floats (the first `heads` go to the head fields, the rest to `data`),
// or text values (the first `textHeads` to the heads, the rest to `data`).
void ReadPoints(CTokenizer& tokenizer, std::initializer_list<float*> heads, std::size_t textHeads,
                std::vector<float>& data) {
    const sItem item = NextItem(tokenizer);
    // An initializer_list has no index operator, so the pointers are copied into a vector to reach
    // head[i] by value number.
    const std::vector<float*> head(heads);
    if (item.Block) {
        // With two head fields, a block of the floats 1, 2, 3, 4, 5 puts 1 and 2 in the heads and
        // appends 3, 4, 5 to data.
        ForEachBlockValue(item, 4, [&](std::size_t i, const std::uint8_t* bytes) {
            const float value = BinaryToFloat(bytes);
            if (i < head.size()) {
                *head[i] = value;
            } else {
                data.push_back(value);
            }
        });
    } else {
        ForEachTextValue(item.Text, [&](std::size_t i, std::string_view text) {
            const float value = ToFloat(text);
            // textHeads is separate from the number of heads because the text form can carry fewer
            // of them. It must not exceed that number, since head[i] is not checked. With 0, each
            // text value goes to data and the heads keep their old contents.
            if (i < textHeads) {
                *head[i] = value;
            } else {
                data.push_back(value);
            }
        });
    }
}

// A scalar: one value at the block's start (which must hold it) or the whole token.
template <typename T, typename FromBytes, typename FromText>
T ReadScalar(CTokenizer& tokenizer, std::size_t width, FromBytes fromBytes, FromText fromText) {
    const sItem item = NextItem(tokenizer);
    if (item.Block) {
        // A block longer than the value is accepted and only its start is decoded; a shorter one
        // would make fromBytes read past the item.
        if (item.Length < width) {
            RQ7310_FAIL("Invalid answer format");
        }
        return fromBytes(item.Data);
    }
    return fromText(item.Text);
}

// Takes the answer to ":UNIT?", which both measurement queries send first, so this must run before
// the other items are read from the same tokenizer. Units are read as plain text, never as a
// block.
eUnits ReadUnits(CTokenizer& tokenizer) {
    std::string_view token;
    if (!tokenizer.NextToken(';', token)) {
        RQ7310_FAIL("Could not find next token");
    }
    eUnits units = kMAHZ;
    if (!TextToUnits(token, units)) {
        RQ7310_FAIL("Could not parse units");
    }
    return units;
}

}  // namespace

// ---- Connection and transport --------------------------------------------------------------

CRQ7310Instrument::CRQ7310Instrument(CVISAResourceManager& resourceManager,
                                     const std::string& resourceName)
    : CVISAInstrument(resourceManager, resourceName), m_Reply(kReplyCapacity) {}

// Stops a continuous acquisition and releases the unit's interface lock before the session is
// closed, because both need the session. Their results are ignored, so a unit that no longer
// answers does not prevent Close. The catch-all is needed because an exception leaving a
// destructor ends the program.
CRQ7310Instrument::~CRQ7310Instrument() {
    try {
        Guard guard(&m_Mutex);
        // Without a session there is no unit to stop; the exchanges would only fail.
        if (GetSession() != 0) {
            WriteAndRead(":INIT:CONT 0;:ABOR", m_Reply);
            UnlockInterface();
        }
        Close();
    } catch (...) {
    }
}

// Opens the session under an exclusive VISA lock and brings the unit to a known state. The order
// matters: each step needs the open session, and the time-out has to be in place before the first
// exchange.
bool CRQ7310Instrument::Connect(std::uint32_t timeoutMs) {
    try {
        Guard guard(&m_Mutex);
        // Stored before anything else because WriteAndRead uses it too, as the wait for the VISA
        // lock and as the deadline for completion.
        m_Timeout = timeoutMs;
        if (!Open(VI_EXCLUSIVE_LOCK, m_Timeout)) {
            RQ7310_FAIL("Could not open");
        }
        if (!SetTimeout(m_Timeout)) {
            RQ7310_FAIL("Could not set timeout");
        }
        if (!Clear()) {
            RQ7310_FAIL("Could not clear");
        }
        // *CLS empties the unit's error queue. Errors left from earlier use would otherwise keep
        // the error bit set, and WriteAndRead would blame the next command for them.
        if (!WriteAndRead("*CLS", m_Reply)) {
            RQ7310_FAIL(FailedWR("Connect"));
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Runs one complete exchange: lock, write, wait for completion, read all parts, strip the
// completion answer, unlock. True means the unit finished the command and reported no error. On
// false the reply may hold partial data and must not be parsed; the unit's queued errors are then
// in the history, as far as they could be read.
bool CRQ7310Instrument::WriteAndRead(const std::string& command, CVISABuffer& reply) {
    try {
        Guard guard(&m_Mutex);
        // Tells the failure path whether the VISA lock was obtained, so that it releases only a
        // lock it holds.
        bool locked = false;
        // Set only when the wait for completion runs out. Other failures do not call for the
        // device clear in the failure path.
        bool stalled = false;
        try {
            // The reads below add to what the buffer already holds, so it has to start empty.
            reply.Resize(0);
            if (!LockExclusive(m_Timeout)) {
                RQ7310_FAIL("Failed acquiring lock");
            }
            locked = true;

            // *IDN? is sent alone because IEEE 488.2 gives its answer a free format and wants it
            // to be the last query of a message. Without the added *OPC? there is no completion to
            // wait for and nothing to strip. The comparison is exact: a longer command containing
            // *IDN? is treated like the rest.
            const bool identification = command == "*IDN?";
            const std::string text = identification ? command : command + ";*OPC?";
            // Length-counted: block data in a command may hold zero bytes.
            if (text.size() > std::numeric_limits<std::uint32_t>::max() ||
                !Write(text.data(), static_cast<std::uint32_t>(text.size()))) {
                RQ7310_FAIL("Could not write");
            }

            std::uint16_t stb = 0;
            if (!ReadSTB(stb)) {
                RQ7310_FAIL("Failed reading STB");
            }
            if (!identification) {
                // The unit answers the completion query once the command has completed. The wait
                // holds the driver's lock, so it is bounded by the driver's time-out.
                const auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Timeout);
                // The loop ends successfully as soon as an answer waits, even if the error bit is
                // also set; that case is caught after the read. An error with no answer fails at
                // once instead of waiting for the deadline. With a time-out of 1000 ms there are
                // about 20 polls.
                while ((stb & kStbMessageAvailable) == 0) {
                    if ((stb & kStbErrorQueue) != 0) {
                        RQ7310_FAIL("Error available");
                    }
                    if (std::chrono::steady_clock::now() >= deadline) {
                        stalled = true;
                        RQ7310_FAIL("Timed out waiting for completion");
                    }
                    std::this_thread::sleep_for(kStbPollPause);
                    if (!ReadSTB(stb)) {
                        RQ7310_FAIL("Failed reading STB");
                    }
                }
            }

            for (;;) {
                const std::size_t before = reply.Size();
                if (!Read(reply, true)) {
                    RQ7310_FAIL("Could not read");
                }
                // A read that adds nothing counts as a failure. If the unit kept its message bit
                // set without sending data, the loop would otherwise never end.
                if (reply.Size() == before) {
                    RQ7310_FAIL("Could not read");
                }
                if (!ReadSTB(stb)) {
                    RQ7310_FAIL("Failed reading STB");
                }
                // An error raised while the reply is being sent makes the whole reply invalid,
                // even if it has arrived completely.
                if ((stb & kStbErrorQueue) != 0) {
                    RQ7310_FAIL("Error available");
                }
                if ((stb & kStbMessageAvailable) == 0) {
                    break;
                }
                // The buffer never grows: more data than it holds cannot be read whole.
                if (reply.Size() >= reply.Capacity()) {
                    RQ7310_FAIL("Reply buffer full");
                }
            }

            if (!identification) {
                // Takes min(3, size) bytes so that a reply of one or two bytes is not read before
                // its start. A tail that does not match stays in the reply.
                const std::size_t size = reply.Size();
                const std::size_t tail = std::min<std::size_t>(3, size);
                if (EndsWithCompletion(std::string_view(reply.End() - tail, tail))) {
                    reply.Resize(size - tail);
                }
            }

            if (!Unlock()) {
                RQ7310_FAIL("Could not unlock");
            }
            // Cleared only after Unlock has succeeded. If it fails, the handler still sees the
            // lock as held and tries to release it once more.
            locked = false;
            return true;
        } catch (...) {
            // A unit that never completed the command holds its input and output: a device
            // clear ends the stuck exchange so that the next command gets through.
            if (stalled) {
                Clear();
            }
            // Empty what the unit still has to say, bounded in reads and time.
            std::uint16_t stb = 0;
            // The rest of an unfinished reply has to be read before the error query is sent, or
            // its bytes would be taken for the answer to that query. If the status byte cannot be
            // read, draining is skipped.
            if (ReadSTB(stb)) {
                const auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Timeout);
                for (int reads = 0; (stb & kStbMessageAvailable) != 0 && reads < kDrainReadLimit &&
                                    std::chrono::steady_clock::now() < deadline;
                     ++reads) {
                    // The drained data has no further use, so a full buffer is simply emptied to
                    // make room for the next read.
                    if (reply.Size() >= reply.Capacity()) {
                        reply.Resize(0);
                    }
                    const std::size_t before = reply.Size();
                    Read(reply, true);
                    // Progress is judged by the buffer size, not by the result of Read; a unit
                    // that stops sending ends the drain before the limits do.
                    const bool progressed = reply.Size() != before;
                    if (!ReadSTB(stb) || !progressed) {
                        break;
                    }
                }
            }
            // Runs before Unlock so that the entries are fetched while the VISA lock is still
            // held. It catches its own exceptions, so the release below is reached even if the
            // queue cannot be read.
            l_GetErrorList(command);
            if (locked) {
                Unlock();
            }
            return false;
        }
    } catch (...) {
        // Catches what the handler itself may throw, and a failure to take the mutex, so callers
        // get false instead of an exception.
        return false;
    }
}

// Passes a caller's own command through unchanged. The answer stays in m_Reply, where GetReply can
// fetch it until another exchange replaces it.
bool CRQ7310Instrument::SendCommand(const std::string& command) {
    try {
        Guard guard(&m_Mutex);
        return WriteAndRead(command, m_Reply);
    } catch (...) {
        return false;
    }
}

// Returns a copy, so the text stays valid after the mutex is released. It belongs to the latest
// exchange that used m_Reply, whichever method made it.
std::string CRQ7310Instrument::GetReply() const {
    Guard guard(&m_Mutex);
    return std::string(m_Reply.Begin(), m_Reply.End());
}

std::deque<sErrorEntry> CRQ7310Instrument::GetErrorHistory() const {
    Guard guard(&m_Mutex);
    return m_ErrorHistory;
}

// Counts each error recorded, including those already pushed out of the bounded history, so it can
// be larger than the history's size. A caller can compare two readings to see whether new errors
// arrived.
std::uint64_t CRQ7310Instrument::GetErrorCount() const {
    Guard guard(&m_Mutex);
    return m_ErrorCount;
}

std::uint32_t CRQ7310Instrument::GetTimeout() const {
    Guard guard(&m_Mutex);
    return m_Timeout;
}

// Moves the unit's error queue into the history, one query per entry, and tags each entry with the
// command that was being run. It returns false if the queue could not be read to its end; entries
// fetched up to then are kept.
bool CRQ7310Instrument::l_GetErrorList(const std::string& context) {
    try {
        Guard guard(&m_Mutex);
        std::uint16_t stb = 0;
        if (!ReadSTB(stb)) {
            RQ7310_FAIL("Failed reading STB");
        }
        // A separate buffer leaves the caller's reply buffer alone while the queue is read.
        CVISABuffer answer(4096);
        // Bounded: a unit whose error bit never clears cannot hold the driver's lock.
        for (int entries = 0; (stb & kStbErrorQueue) != 0; ++entries) {
            // Checked before the next query, so at most kErrorDrainLimit entries are stored in one
            // call.
            if (entries >= kErrorDrainLimit) {
                RQ7310_FAIL("Error queue does not empty");
            }
            if (!Write(kErrorQuery.c_str()) || !Read(answer, false)) {
                // One retry after a device clear.
                if (!Clear()) {
                    RQ7310_FAIL("Could not clear device");
                }
                if (!Write(kErrorQuery.c_str()) || !Read(answer, false)) {
                    RQ7310_FAIL("Failed getting error list");
                }
            }
            sErrorEntry entry;
            if (!ParseErrorAnswer(View(answer), entry)) {
                RQ7310_FAIL("Invalid error queue answer");
            }
            // Code 0 is the unit's "no error": the queue is empty, whatever the status byte says.
            if (entry.Code == 0) {
                break;
            }
            entry.Context = context;
            l_AddError(std::move(entry));
            // The loop condition needs a fresh status byte after each entry; the old one would
            // still show the error bit after the last entry was taken.
            if (!ReadSTB(stb)) {
                RQ7310_FAIL("Failed reading STB");
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Adds the newest entry at the back and drops the oldest from the front once the limit is passed.
// It takes no lock itself, so the caller must hold m_Mutex, as l_GetErrorList does.
void CRQ7310Instrument::l_AddError(sErrorEntry entry) {
    m_ErrorHistory.push_back(std::move(entry));
    ++m_ErrorCount;
    while (m_ErrorHistory.size() > kErrorHistoryLimit) {
        m_ErrorHistory.pop_front();
    }
}

// ---- Identification ------------------------------------------------------------------------

bool CRQ7310Instrument::GetIdentification(std::string& identification) {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead("*IDN?", m_Reply)) {
            RQ7310_FAIL(FailedWR("GetIdentification"));
        }
        // Copied as received. The step that strips the completion answer is skipped for *IDN?, so
        // a line end sent by the unit stays in the text.
        identification.assign(m_Reply.Begin(), m_Reply.End());
        return true;
    } catch (...) {
        identification.clear();
        return false;
    }
}

// Reads two dates in one exchange, each returned as the unit's text and as a time. Both must be
// valid: if one fails, both texts are emptied and both times set to -1, so the caller never sees
// half a result.
bool CRQ7310Instrument::ReadInformationDates(std::string& mdat, std::int64_t& mdatTime,
                                             std::string& cdat, std::int64_t& cdatTime) {
    try {
        Guard guard(&m_Mutex);
        // In SCPI a header without a leading colon continues at the level of the one before, so
        // CDAT? is read as :SYST:CDAT?. A reply "240131;231205;1\n" is cut to "240131;231205" by
        // WriteAndRead, which leaves the second date with exactly the six characters DateToTime
        // asks for.
        if (!WriteAndRead(":SYST:MDAT?;CDAT?", m_Reply)) {
            RQ7310_FAIL(FailedWR("ReadInformationDates"));
        }
        CTokenizer tokenizer(View(m_Reply));
        std::string_view token;
        if (!tokenizer.NextToken(';', token)) {
            RQ7310_FAIL("Could not find next token");
        }
        mdat = std::string(token);
        if (!DateToTime(token, mdatTime)) {
            RQ7310_FAIL("Invalid answer format");
        }
        if (!tokenizer.NextToken(';', token)) {
            RQ7310_FAIL("Could not find next token");
        }
        cdat = std::string(token);
        if (!DateToTime(token, cdatTime)) {
            RQ7310_FAIL("Invalid answer format");
        }
        return true;
    } catch (...) {
        mdat.clear();
        cdat.clear();
        mdatTime = -1;
        cdatTime = -1;
        return false;
    }
}

// Gives up the lock the unit itself keeps, by a command to it. This is separate from Unlock, which
// ends the VISA lock around one exchange.
bool CRQ7310Instrument::UnlockInterface() {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead(":SYST:LOCK:REL", m_Reply)) {
            RQ7310_FAIL(FailedWR("UnlockInterface"));
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Channels ------------------------------------------------------------------------------

bool CRQ7310Instrument::ChannelsGetList(std::vector<sChannelInformation>& channels) {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead(":ROUT:ESCAN?", m_Reply)) {
            RQ7310_FAIL(FailedWR("ChannelsGetList"));
        }
        if (!ParseChannelScan(View(m_Reply), channels)) {
            RQ7310_FAIL("Invalid answer format in " + kQualified + "ChannelsGetList");
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::ChannelsSelect(const tChannelList& channels) {
    try {
        Guard guard(&m_Mutex);
        // The channel text is built inside the try block, so an exception while converting the
        // list also ends as a false result.
        return WriteAndRead(":ROUT:CLOS " + ChannelListToText(channels), m_Reply);
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::ChannelsSetLimitedListState(bool limited) {
    try {
        Guard guard(&m_Mutex);
        return WriteAndRead(std::string(":ROUT:CLOS:LLIS") + (limited ? " 1" : " 0"), m_Reply);
    } catch (...) {
        return false;
    }
}

// ---- Probe-array memory --------------------------------------------------------------------

bool CRQ7310Instrument::DeviceROMRead(const tChannel& channel, std::vector<std::uint8_t>& image) {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead("ROUT:MMEM:DATA? " + ChannelListToText({channel}), m_Reply)) {
            RQ7310_FAIL(FailedWR("DeviceROMRead"));
        }
        std::size_t offset = 0;
        std::size_t length = 0;
        // The block header gives the data length, so image bytes that look like separators or line
        // ends do no harm. The image is replaced only after the header proves valid; a failure
        // before that leaves the caller's vector untouched.
        if (!ReadArbitraryBlockHeader(m_Reply.Begin(), m_Reply.End(), offset, length)) {
            RQ7310_FAIL("Invalid answer format");
        }
        const std::uint8_t* data = Bytes(m_Reply.Begin() + offset);
        image.assign(data, data + length);
        return true;
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::DeviceROMWrite(const tChannel& channel,
                                       const std::vector<std::uint8_t>& image) {
    try {
        // An image that DeviceROMRead could not return would leave the probe array unreadable.
        if (image.size() > CRQ7310PeripheralROM::kMaxImageSize) {
            return false;
        }
        Guard guard(&m_Mutex);
        // The image travels inside the command as an arbitrary block and may contain zero bytes,
        // which is why WriteAndRead sends the command by length.
        return WriteAndRead("ROUT:MMEM:DATA " + ChannelListToText({channel}) + "," +
                                WriteArbitraryBlock(BytesView(image), false),
                            m_Reply);
    } catch (...) {
        return false;
    }
}

// Reads the channel's table as a block of 4-byte floats. Values are appended to the vector, so the
// caller passes an empty one to get just this table.
bool CRQ7310Instrument::NormalizationGet(const tChannel& channel, std::vector<float>& table) {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead("ROUT:MMEM:NORM? " + ChannelListToText({channel}), m_Reply)) {
            RQ7310_FAIL(FailedWR("NormalizationGet"));
        }
        std::size_t offset = 0;
        std::size_t length = 0;
        if (!ReadArbitraryBlockHeader(m_Reply.Begin(), m_Reply.End(), offset, length)) {
            RQ7310_FAIL("Invalid answer format");
        }
        const std::uint8_t* data = Bytes(m_Reply.Begin() + offset);
        // Writing the condition as i + 4 <= length keeps the last decode inside the block: for 10
        // bytes it runs at offsets 0 and 4 and ignores the last two bytes.
        for (std::size_t i = 0; i + 4 <= length; i += 4) {
            table.push_back(BinaryToFloat(data + i));
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::NormalizationSet(const tChannel& channel, const std::vector<float>& table) {
    try {
        Guard guard(&m_Mutex);
        std::string images;
        images.reserve(table.size() * 4);
        // Each value adds its binary image to one string, 4 bytes per value as reserved above, in
        // the same layout that NormalizationGet decodes.
        for (float value : table) {
            FloatToBinary(value, images);
        }
        return WriteAndRead("ROUT:MMEM:NORM " + ChannelListToText({channel}) + "," +
                                WriteArbitraryBlock(images, false),
                            m_Reply);
    } catch (...) {
        return false;
    }
}

// ---- Averaging, RF pulse, search, units ----------------------------------------------------

bool CRQ7310Instrument::ParmAveragingSet(const sAveragingParms& parms) {
    try {
        Guard guard(&m_Mutex);
        std::string command = ":AVERage2:STAT ";
        const std::string count = ";:AVERage2:COUN " + std::to_string(parms.Count);
        // With a count of 10, repeat mode sends ":AVERage2:STAT ON;:AVERage2:TCON
        // REP;:AVERage2:COUN 10". Off sends no type or count, and the two exponential modes give
        // the same command.
        switch (parms.Mode) {
        case kAveragingOff:
            command += "OFF";
            break;
        case kAveragingExponential:
        case kAveragingExponentialB:
            command += "ON;:AVERage2:TCON EXP" + count;
            break;
        case kAveragingRepeat:
            command += "ON;:AVERage2:TCON REP" + count;
            break;
        default:
            break;  // the unit rejects the bare header
        }
        return WriteAndRead(command, m_Reply);
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::ParmRFPulseGet(sRFPulseParms& parms) {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead(":SOUR:PULS:MODE?;PER?;WIDT?", m_Reply)) {
            RQ7310_FAIL(FailedWR("ParmRFPulseGet"));
        }
        const std::vector<std::string_view> tokens = CTokenizer(View(m_Reply)).SplitAll(';');
        if (tokens.size() != 3) {
            RQ7310_FAIL("Invalid number of tokens in answer");
        }
        // Filled first and copied to the caller only when all three tokens have been converted, so
        // a failure leaves parms as it was.
        sRFPulseParms parsed;
        // The comparisons are case-sensitive and expect the unit's exact spelling, including the
        // mixed-case "MANual".
        if (tokens[0] == "AUTO") {
            parsed.Mode = kPulseAuto;
        } else if (tokens[0] == "MANual") {
            parsed.Mode = kPulseManual;
        } else {
            RQ7310_FAIL("Invalid answer format");
        }
        parsed.Period = ToDouble(tokens[1]);
        parsed.Width = ToDouble(tokens[2]);
        parms = parsed;
        return true;
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::ParmSearchGet(sSearchParms& parms) {
    static const std::string kQuery =
        ":CONF:SEAR:MODE?;LEV?;LEV? MIN;LEV? MAX;LEV? DEF;FSTE?;FSTE? MIN;FSTE? MAX;FSTE? DEF;"
        "HIGH?;HIGH? MIN;HIGH? MAX;HIGH? DEF;LOW?;LOW? MIN;LOW? MAX;LOW? DEF;"
        "VAL?;VAL? MIN;VAL? MAX;VAL? DEF";
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead(kQuery, m_Reply)) {
            RQ7310_FAIL(FailedWR("ParmSearchGet"));
        }
        const std::vector<std::string_view> tokens = CTokenizer(View(m_Reply)).SplitAll(';');
        // One mode plus five ranges of four values each: 1 + 5 * 4 = 21. The exact count makes the
        // fixed token indexes below valid.
        if (tokens.size() != 21) {
            RQ7310_FAIL("Invalid number of tokens in answer");
        }
        sSearchParms parsed;
        if (tokens[0] == "AUTO") {
            parsed.Mode = kSearchAuto;
        } else if (tokens[0] == "CUSTom") {
            parsed.Mode = kSearchCustom;
        } else if (tokens[0] == "MANual") {
            parsed.Mode = kSearchManual;
        } else {
            RQ7310_FAIL("Invalid answer format");
        }
        // The reply order: level, frequency step, high, low, value.
        sParmRange* const ranges[] = {&parsed.Level, &parsed.FStep, &parsed.High, &parsed.Low,
                                      &parsed.Value};
        for (std::size_t r = 0; r < 5; ++r) {
            // Skips the mode and the ranges before this one. For r = 2, t is 9, so tokens 9 to 12
            // are the HIGH values in the order of the query: current, minimum, maximum, default.
            const std::size_t t = 1 + 4 * r;
            ranges[r]->Val = ToDouble(tokens[t]);
            ranges[r]->Min = ToDouble(tokens[t + 1]);
            ranges[r]->Max = ToDouble(tokens[t + 2]);
            ranges[r]->Def = ToDouble(tokens[t + 3]);
        }
        parms = parsed;
        return true;
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::ParmSearchLimitsSet(double low, double high) {
    try {
        Guard guard(&m_Mutex);
        // The fixed "en-US" locale keeps a point as the decimal sign whatever the system's
        // settings; a decimal comma would be read as a parameter separator. HIGH has no leading
        // colon and so stays under :CONF:SEAR:LIM.
        return WriteAndRead(":CONF:SEAR:LIM:LOW " + DoubleToText(low, 15, "en-US") + ";HIGH " +
                                DoubleToText(high, 15, "en-US"),
                            m_Reply);
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::ParmUnitsSet(eUnits units) {
    try {
        Guard guard(&m_Mutex);
        return WriteAndRead(":UNIT " + UnitsToText(units), m_Reply);
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::GetSearchProgress(std::uint8_t& progress, double& value) {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead(":FETC:SPR?", m_Reply)) {
            RQ7310_FAIL(FailedWR("GetSearchProgress"));
        }
        std::size_t offset = 0;
        std::size_t length = 0;
        if (ReadArbitraryBlockHeader(m_Reply.Begin(), m_Reply.End(), offset, length)) {
            // The binary form is one progress byte followed by an 8-byte double, so the block
            // needs at least 9 bytes and the value starts at data + 1.
            if (length < 9) {
                RQ7310_FAIL("Invalid answer format");
            }
            const std::uint8_t* data = Bytes(m_Reply.Begin() + offset);
            progress = data[0];
            value = BinaryToDouble(data + 1);
            return true;
        }
        CTokenizer tokenizer(View(m_Reply));
        std::string_view token;
        if (!tokenizer.NextToken(',', token)) {
            RQ7310_FAIL("Could not find next token");
        }
        // Held back until the value has been converted too, so the text form sets both outputs or
        // neither.
        const auto parsedProgress = static_cast<std::uint8_t>(ToInt64(token));
        if (!tokenizer.NextToken(',', token)) {
            RQ7310_FAIL("Could not find next token");
        }
        value = ToDouble(token);
        progress = parsedProgress;
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Status and acquisition ----------------------------------------------------------------

bool CRQ7310Instrument::Abort(bool stopContinuous) {
    try {
        Guard guard(&m_Mutex);
        // Without stopContinuous only the abort is sent, and the unit's continuous setting is left
        // as it is. With it, continuous mode is turned off before the abort.
        return WriteAndRead(stopContinuous ? ":INIT:CONT 0;:ABOR" : ":ABOR", m_Reply);
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::Initiate(bool continuous) {
    try {
        Guard guard(&m_Mutex);
        // A single acquisition first switches continuous mode off and then triggers once; a
        // continuous one only switches the mode on.
        return WriteAndRead(continuous ? ":INIT:CONT 1" : ":INIT:CONT 0;:INIT", m_Reply);
    } catch (...) {
        return false;
    }
}

// Builds the query from two tables indexed by the enum values, so the order of the table entries
// must match the enums: set 2 with type 1 gives ":STAT:OPER:BIT11:COND?". In SCPI, reading an
// event register clears it, so such a value can be fetched only once. A failure sets value to 0,
// which is also a valid reading; only the return value tells them apart.
bool CRQ7310Instrument::StatusGet(sStatusRegister reg, std::uint16_t& value) {
    static const char* const kSets[] = {":STAT:QUES", ":STAT:OPER", ":STAT:OPER:BIT11",
                                        ":STAT:OPER:BIT12", ":STAT:QUES:BIT12"};
    static const char* const kTypes[] = {":EVEN?", ":COND?", ":ENAB?"};
    try {
        Guard guard(&m_Mutex);
        const auto set = static_cast<std::int32_t>(reg.Set);
        const auto type = static_cast<std::int32_t>(reg.Type);
        // The enums are compared as integers because a cast can give them values outside their
        // names, which would index past the tables.
        if (set < 0 || set > 4 || type < 0 || type > 2) {
            RQ7310_FAIL("Invalid status register");
        }
        if (!WriteAndRead(std::string(kSets[set]) + kTypes[type], m_Reply)) {
            RQ7310_FAIL(FailedWR("StatusGet"));
        }
        // A register holds 16 bits: a negative reply or one beyond them is not a register value
        // (read as set bits it would look like every event at once).
        const std::uint64_t reply = ToUInt64(View(m_Reply));
        if (reply > std::numeric_limits<std::uint16_t>::max()) {
            RQ7310_FAIL("Invalid answer format");
        }
        value = static_cast<std::uint16_t>(reply);
        return true;
    } catch (...) {
        value = 0;
        return false;
    }
}

// ---- Measurement ---------------------------------------------------------------------------

bool CRQ7310Instrument::MeasurementsGet(std::uint32_t n, std::vector<double>& flux, eUnits& units) {
    try {
        Guard guard(&m_Mutex);
        if (!WriteAndRead(":UNIT?;:FETC:ARR:FLUX? " + std::to_string(n), m_Reply)) {
            RQ7310_FAIL(FailedWR("MeasurementsGet"));
        }
        CTokenizer tokenizer(View(m_Reply));
        units = ReadUnits(tokenizer);
        const sItem item = NextItem(tokenizer);
        if (item.Block) {
            ForEachBlockValue(item, 8, [&](std::size_t, const std::uint8_t* bytes) {
                flux.push_back(BinaryToDouble(bytes));
            });
        } else {
            ForEachTextValue(item.Text,
                             [&](std::size_t, std::string_view text) { flux.push_back(ToDouble(text)); });
        }
        if (flux.size() != n) {
            RQ7310_FAIL("Parsed size doesn't match required size");
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CRQ7310Instrument::MeasurementsGet(std::uint32_t n, const sFetchSelection& selection,
                                        sFetchResult& result, eUnits& units) {
    try {
        Guard guard(&m_Mutex);
        // Resets the result first, so fields that were not selected, and those not reached before
        // a failure, hold their defaults instead of values from an earlier fetch.
        result = sFetchResult{};
        // One reply buffer cannot carry more probes than it has bytes.
        if (n > kReplyCapacity) {
            RQ7310_FAIL("Invalid probe count");
        }
        const std::string count = std::to_string(n);
        // The unit answers in the order of the queries, and the items carry no names. The reads
        // further down must therefore follow this sequence exactly; a new item has to be added at
        // the same place in both. Each part starts with ";:" so that its header does not depend on
        // the one before.
        std::string command = ":UNIT?";
        if (selection.Flux) command += ";:FETC:ARR:FLUX? " + count;
        if (selection.Sigma) command += ";:FETC:ARR:SIGM? " + count;
        if (selection.Uniformity) command += ";:FETC:ARR:UNIF? " + count;
        if (selection.Channel) command += ";:FETC:ARR:CHAN? " + count;
        if (selection.Time) command += ";:FETC:ARR:TIM? " + count;
        if (selection.Status) command += ";:FETC:ARR:STAT? " + count;
        if (selection.VLM) command += ";:FETC:ARR:VLM? " + count;
        if (selection.IFR) command += ";:FETC:SCAL:IFR?";
        if (selection.REL) command += ";:FETC:SCAL:REL?";
        if (selection.RFFR) command += ";:FETC:SCAL:RFFR?";
        // For the point arrays the selection field is both the switch and the number sent with the
        // query; 0 leaves the item out of the command and out of the parse.
        if (selection.NMRS > 0) command += ";:FETC:ARR:NMRS? " + std::to_string(selection.NMRS);
        if (selection.FFTB > 0) command += ";:FETC:ARR:FFTB? " + std::to_string(selection.FFTB);
        if (selection.SPEC > 0) command += ";:FETC:ARR:SPEC? " + std::to_string(selection.SPEC);
        if (selection.FIT > 0) command += ";:FETC:ARR:FIT? " + std::to_string(selection.FIT);

        if (!WriteAndRead(command, m_Reply)) {
            RQ7310_FAIL(FailedWR("MeasurementsGet"));
        }
        CTokenizer tokenizer(View(m_Reply));
        units = ReadUnits(tokenizer);

        if (selection.Flux || selection.Sigma || selection.Uniformity || selection.Channel ||
            selection.Time || selection.Status || selection.VLM) {
            // All n entries must exist before the reads below index them. If just scalars or point
            // arrays are selected, Probes stays empty.
            result.Probes.assign(n, sFetchProbeResult{});
        }
        std::vector<sFetchProbeResult>& probes = result.Probes;
        sFetchDelivered& delivered = result.Delivered;

        if (selection.Flux) {
            // Delivered tells the caller how many values really came. With n = 8 and six values
            // sent, probes 0 to 5 are set, probes 6 and 7 keep their defaults and the count is 6.
            delivered.Flux = ReadPerProbe(
                tokenizer, 8, BinaryToDouble, ToDouble,
                [&](std::size_t i, double v) { probes[i].Flux = v; }, n);
        }
        if (selection.Sigma) {
            delivered.Sigma = ReadPerProbe(
                tokenizer, 4, BinaryToFloat, ToFloat,
                [&](std::size_t i, float v) { probes[i].Sigma = v; }, n);
        }
        if (selection.Uniformity) {
            delivered.Uniformity = ReadPerProbe(
                tokenizer, 4, BinaryToFloat, ToFloat,
                [&](std::size_t i, float v) { probes[i].Uniformity = v; }, n);
        }
        if (selection.Channel) {
            // Channels are decoded as one whole list, not value by value, so ReadPerProbe does not
            // fit. The same rule applies: surplus channels are not stored but are included in the
            // delivered count.
            const sItem item = NextItem(tokenizer);
            const tChannelList channels =
                item.Block ? BinaryToChannelList(item.Data, item.Length)
                           : TextToChannelList(item.Text.data(), item.Text.data() + item.Text.size());
            for (std::size_t i = 0; i < channels.size() && i < n; ++i) {
                probes[i].Channel = channels[i];
            }
            delivered.Channel =
                static_cast<std::uint32_t>(std::min<std::size_t>(channels.size(), 0xFFFFFFFFU));
        }
        if (selection.Time) {
            delivered.Time = ReadPerProbe(
                tokenizer, 8, BinaryToUInt64, ToUInt64,
                [&](std::size_t i, std::uint64_t v) { probes[i].Time = v; }, n);
        }
        if (selection.Status) {
            delivered.Status = ReadPerProbe(
                tokenizer, 1, [](const std::uint8_t* b) { return *b; },
                [](std::string_view t) { return static_cast<std::uint8_t>(ToUInt64(t)); },
                [&](std::size_t i, std::uint8_t v) { probes[i].Status = v; }, n);
        }
        if (selection.VLM) {
            // Sent as signed 32-bit values, which ToCount refuses when negative. In a block this
            // covers only the values stored for the n probes; in text each value sent is converted
            // and so checked.
            delivered.VLM = ReadPerProbe(
                tokenizer, 4, [](const std::uint8_t* bytes) { return ToCount(BinaryToInt32(bytes)); },
                [](std::string_view t) { return ToCount(ToInt64(t)); },
                [&](std::size_t i, std::int32_t v) { probes[i].VLM = v; }, n);
        }
        if (selection.IFR) {
            result.IFR = ReadScalar<double>(tokenizer, 8, BinaryToDouble, ToDouble);
        }
        if (selection.REL) {
            result.REL = ReadScalar<float>(tokenizer, 4, BinaryToFloat, ToFloat);
        }
        if (selection.RFFR) {
            result.RFFR = ReadScalar<double>(tokenizer, 8, BinaryToDouble, ToDouble);
        }
        if (selection.NMRS > 0) {
            ReadPoints(tokenizer, {&result.NMRS}, 0, result.NMRSData);
        }
        if (selection.FFTB > 0) {
            ReadPoints(tokenizer, {&result.FFTB}, 0, result.FFTBData);
        }
        if (selection.SPEC > 0) {
            // Two head fields lead the block form. Passing 0 for the text form sends all its
            // values to SPECData and leaves SPEC1 and SPEC2 at their defaults.
            ReadPoints(tokenizer, {&result.SPEC1, &result.SPEC2}, 0, result.SPECData);
        }
        if (selection.FIT > 0) {
            // Unlike the three arrays above, the text form carries the head value as well, so its
            // first value goes to FIT, just as in a block.
            ReadPoints(tokenizer, {&result.FIT}, 1, result.FITData);
        }
        return true;
    } catch (...) {
        // The result is not rolled back: items parsed before the failure stay in it, so the caller
        // must not use it after false.
        return false;
    }
}

}  // namespace Instrument
}  // namespace VQL
