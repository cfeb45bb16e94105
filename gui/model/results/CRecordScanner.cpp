/*
 * Reads the bytes of a record file with a strict XML reader of its own that accepts only a plain
 * subset of XML and gives up on anything else. CRecordScanner::read() works in two phases:
 * CScanner::scan() walks the elements and collects actions and parsed measurements without
 * touching the dataset, then apply() replays the actions in document order. A check that fails
 * throws sNotPlain, so read() returns false while the dataset is still as it was. Long measurement
 * lists are split among further CScanner objects on several threads, whose results are joined in
 * file order before scanning goes on. The tag and text views point into the caller's bytes, which
 * must stay alive and unchanged until read() returns.
 */
#include "CRecordScanner.h"

#include "CDataset.h"
#include "CMeasurement.h"
#include "CProbeResult.h"
#include "COrderedTasks.h"
#include "CRecordVocabulary.h"
#include "CXmlResultsDeserializer.h"
#include "instrument/CInstrumentProperties.h"
#include "utils/CUtils.h"

#include <QString>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using V = CRecordVocabulary;
using D = CXmlResultsDeserializer;

// Thrown when the bytes leave the subset the scanner reads; caught in read().
struct sNotPlain
{
};

// Being noreturn, it lets a check stand as a plain statement: the code after it may rely on the
// tested condition.
[[noreturn]] void notPlain()
{
    throw sNotPlain();
}

// Sizes the fixed arrays of sTag, so reading a tag allocates nothing; a ninth attribute makes the
// file not plain.
constexpr int kMaxAttributes = 8;
// Measurement lists longer than kParallelChunks chunks are read in parallel chunks of about the
// chunk size (1 MB by default), several per thread so that uneven chunks even out.
constexpr std::ptrdiff_t kDefaultChunkBytes = 1024 * 1024;
// With the default chunk size a list is split when more than 4 MB lie between its first item and
// the end of the bytes.
constexpr int kParallelChunks = 4;
// Upper limit of the chunk count: 8 threads give at most 32 chunks, fewer when the rest of the
// file holds fewer chunk sizes.
constexpr int kChunksPerThread = 4;
// Bounds the recursion of skip(), so that deeply nested unknown elements end as not plain instead
// of using up the stack.
constexpr int kMaxDepth = 64;
// 2^53: the largest count of decimal digits' value that a double holds exactly.
constexpr std::uint64_t kExactMantissa = 9007199254740992ULL;
// Powers of ten up to 10^22 are exact doubles, which is why the fast conversions stop at 22
// decimals.
const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII letters and underscore only. A colon is no name character either, so for a prefixed name
// such as a:b the name ends at "a" and startTag() then refuses the colon.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Characters of a number field that need no decoding: digits, signs, point, exponent, nan, inf.
bool isNumberChar(char c)
{
    // This only finds where a field ends. Whether the characters form a number is left to the
    // conversion that follows.
    switch (c)
    {
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case '.': case '+': case '-': case 'e': case 'E': case 'n': case 'N': case 'a': case 'A':
    case 'i': case 'I': case 'f': case 'F': case 't': case 'T': case 'y': case 'Y':
        return true;
    default:
        return false;
    }
}

// [-]digits[.digits] with an exact mantissa and an exact power of ten: one correctly rounded
// division, so the same double as from_chars. False for every other form (the caller then uses
// the reader's own conversion).
bool fastDouble(const char* first, const char* last, double& value)
{
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative)
        ++p;
    // For "-12.50" the loop gathers mantissa 1250 and decimals 2; 1250 / 100 gives 12.5, and the
    // sign is put on last.
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p < last; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
        {
            // Nineteen digits stay below 2^64, so the mantissa cannot wrap. Leading zeros count
            // towards the limit too.
            if (++digits > 19)
                return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (point)
                ++decimals;
        }
        else if (c == '.' && !point)
        {
            point = true;
        }
        else
        {
            return false;
        }
    }
    // No digit at all refuses an empty field, "-" and "."; the other two limits keep both operands
    // of the division exact.
    if (digits == 0 || mantissa > kExactMantissa || decimals > 22)
        return false;
    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[decimals];
    // Negating the finished magnitude keeps the sign of zero: "-0" becomes -0.0.
    value = negative ? -magnitude : magnitude;
    return true;
}

// The fast path takes plain decimals; exponents, nan, inf and overlong numbers fall through to the
// stream reader's conversion, so both readers agree on the value.
double toDouble(const char* first, const char* last)
{
    double value = 0.0;
    return fastDouble(first, last, value) ? value : D::toDouble(first, last);
}

int toInt(const char* first, const char* last)
{
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative)
        ++p;
    // Nine digits at most give 999999999, which fits an int without an overflow check. An empty
    // text, a lone sign or a longer number goes to the reader's own conversion.
    if (p == last || last - p > 9)
        return D::toInt(first, last);
    int value = 0;
    for (; p < last; ++p)
    {
        if (*p < '0' || *p > '9')
            return D::toInt(first, last);
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

// Encodes one code point that the caller has already passed through isXmlChar(), so surrogates and
// values above 0x10FFFF do not arrive here. Example: 0x20AC takes the three-byte branch and gives
// E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out.push_back(static_cast<char>(code));
    }
    else if (code < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Applied to character references such as &#10;. Raw bytes get the equivalent checks in text(),
// startTag() and utf8Length().
bool isXmlChar(std::uint32_t code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
           || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A start tag as views into the scanned bytes. Attribute values need no decoding because
// startTag() refuses those that would. The object is reused from one child to the next: entries at
// AttributeCount and beyond may be left over from an earlier tag.
struct sTag
{
    std::string_view Name;
    std::string_view AttributeNames[kMaxAttributes];
    std::string_view AttributeValues[kMaxAttributes];
    int AttributeCount = 0;
    bool Empty = false;

    // Returns null when the attribute is absent, which differs from a present but empty value.
    const std::string_view* attribute(const char* name) const
    {
        for (int i = 0; i < AttributeCount; ++i)
            if (AttributeNames[i] == name)
                return &AttributeValues[i];
        return nullptr;
    }
    QString attributeText(const char* name) const
    {
        const std::string_view* value = attribute(name);
        return value ? QString::fromUtf8(value->data(), static_cast<int>(value->size())) : QString();
    }
    // An absent attribute compares as false, so a missing version or type is treated like a wrong
    // one.
    bool attributeIs(const char* name, const char* expected) const
    {
        const std::string_view* value = attribute(name);
        return value && *value == expected;
    }
};

// One step of filling the dataset, kept in document order until the whole file has been read.
struct sAction
{
    // The begin and end kinds mark the points where apply() resets its channel list or derives
    // values from everything replayed before them.
    enum eKind
    {
        KMeasurementDate,
        KInstrument,
        KBodyEnd,
        KDatasetBegin,
        KComment,
        KFieldUnit,
        KParameter,
        KParametersEnd,
        KMeasurement,
        KMeasurementsEnd
    };
    eKind Kind;
    // Element name for KInstrument and KParameter; the other kinds leave it empty.
    QString Name;
    // Decoded element text, or the scenario attribute for KDatasetBegin.
    QString Text;
    // KMeasurement: the position in the scanner's parsed measurements
    std::size_t Measurement = 0;
};

// A measurement as read, made into a CMeasurement on the GUI thread once the whole file was read.
struct sParsedMeasurement
{
    // Stays 0 when the measurement element has no index attribute.
    int Index = 0;
    quint64 Timestamp = 0;
    double Angle = std::numeric_limits<double>::quiet_NaN();
    QString Comment;
    std::vector<sProbeResultValues> Values;
    // Values' ranges, worked out by the thread that read them while they are at hand (valid when
    // HasRanges is set)
    CMeasurement::sValueRanges Ranges;
    // Set by the chunk tasks of parallelItems(); measurements read in one piece leave it false,
    // and makeMeasurement() then passes the values without ranges.
    bool HasRanges = false;
    // made from the above (GUI thread) while later chunks are still being read; null until then
    CMeasurement* Object = nullptr;
};

// Makes the object on the first call and returns the same one afterwards, so parallelItems() can
// prepare it early and apply() can ask again. Values and ranges must be final by then, because the
// first call moves Values out. The object belongs to the parsed entry until apply() hands it to
// the dataset.
CMeasurement* makeMeasurement(sParsedMeasurement& parsed)
{
    if (parsed.Object == nullptr)
    {
        auto* measurement = new CMeasurement();
        measurement->setIndex(parsed.Index);
        measurement->setTimestamp(parsed.Timestamp);
        measurement->setAngle(parsed.Angle);
        measurement->setComment(parsed.Comment);
        if (parsed.HasRanges)
            measurement->setProbeResultValues(std::move(parsed.Values), parsed.Ranges);
        else
            measurement->setProbeResultValues(std::move(parsed.Values));
        parsed.Object = measurement;
    }
    return parsed.Object;
}

// One line of a data element. Values[0] is the frequency, Values[1] the standard deviation and
// Values[3] the slope, which is there when Count is 4. The third field goes to Valid, so Values[2]
// stays unused.
struct sRow
{
    double Values[4];
    int Valid;
    int Count;
};

// A cursor over the bytes with one method per element kind. Such a method is called just behind
// the element's start tag and returns just behind its end tag; nextChild() relies on this to find
// the next sibling. After sNotPlain the cursor has no defined place and the scanner can only be
// destroyed.
class CScanner
{
public:
    // The bytes are not copied: the scanner keeps pointers into them.
    CScanner(const QByteArray& bytes, CRecordScanner::eForm form, int threads, std::ptrdiff_t chunkBytes)
        : m_P(bytes.constData()), m_End(bytes.constData() + bytes.size()), m_Form(form), m_Threads(threads),
          m_ChunkBytes(chunkBytes)
    {
    }
    // A chunk of a measurement list, from its first item to the end of the bytes.
    CScanner(const char* from, const char* end, CRecordScanner::eForm form)
        : m_P(from), m_End(end), m_Form(form), m_Threads(1), m_ChunkBytes(kDefaultChunkBytes)
    {
    }
    // Frees the measurement objects that no dataset took over, for instance when a later part of
    // the file turned out not plain. Entries handed over by apply() hold null here.
    ~CScanner()
    {
        for (sParsedMeasurement& parsed : m_Parsed)
            delete parsed.Object;
    }

    void scan();
    void apply(CDataset* dataset);

private:
    // Guards reads at the cursor: input that ends too early becomes not plain instead of being
    // read past its end. It compares a difference, so no pointer beyond the end is formed.
    void need(std::ptrdiff_t count) const
    {
        if (m_End - m_P < count)
            notPlain();
    }
    void expect(char c)
    {
        need(1);
        if (*m_P != c)
            notPlain();
        ++m_P;
    }
    // Reports whether it moved, because startTag() and declaration() demand white space in front
    // of an attribute.
    bool skipSpace()
    {
        const char* start = m_P;
        while (m_P < m_End && isSpace(*m_P))
            ++m_P;
        return m_P != start;
    }
    std::string_view name()
    {
        need(1);
        const char* start = m_P;
        if (!isNameStart(*m_P))
            notPlain();
        while (m_P < m_End && isNameChar(*m_P))
            ++m_P;
        return std::string_view(start, static_cast<std::size_t>(m_P - start));
    }
    int utf8Length(const char* p) const;
    void entity(std::string* out);
    void text(std::string* out);
    void startTag(sTag& tag);
    void endTag(std::string_view expected);
    bool nextChild(const sTag& parent, sTag& child);
    void skip(const sTag& tag);
    std::string elementText(const sTag& tag);
    QString elementQString(const sTag& tag)
    {
        const std::string value = elementText(tag);
        return QString::fromUtf8(value.data(), static_cast<int>(value.size()));
    }
    void declaration();
    void header(const sTag& tag);
    void body(const sTag& tag);
    void dataset(const sTag& tag);
    void parameters(const sTag& tag, QVector<int>& channels);
    void instrument(const sTag& tag);
    bool items(const char* limit, const QVector<int>& channels);
    void parallelItems(const QVector<int>& channels);
    void measurement(const sTag& tag, const QVector<int>& channels);
    void measurementData(const sTag& tag, sParsedMeasurement& measurement, const QVector<int>& channels);
    bool plainData(std::string_view tagName, const QVector<int>& channels);
    void textData(const sTag& tag, const QVector<int>& channels);
    void addRows(sParsedMeasurement& measurement, const QVector<int>& channels);
    void mappingMeasurement(const sTag& tag, const QVector<int>& channels);
    void timestamp(const sTag& tag, sParsedMeasurement& measurement);
    void angle(const sTag& tag, sParsedMeasurement& measurement);

    // Next unread byte. parallelItems() also reads it from a finished chunk scanner to learn where
    // to go on.
    const char* m_P;
    const char* m_End;
    // Decides in items() whether a measurement is read as rows per probe or as lists per quantity.
    CRecordScanner::eForm m_Form;
    int m_Threads;
    std::ptrdiff_t m_ChunkBytes;
    // Nesting level inside skip() alone; the known elements have a fixed depth and are not
    // counted.
    int m_Depth = 0;
    // the dataset being read is of the measurement type (not a mapping)
    bool m_MeasurementDataset = true;
    // The steps for apply(), in document order. The actions of a chunk scanner are not used: their
    // indexes refer to its own m_Parsed, so parallelItems() writes new ones for the joined list.
    std::vector<sAction> m_Actions;
    std::vector<sParsedMeasurement> m_Parsed;
    // Scratch rows of the data element being read, kept as a member so that their memory is reused
    // from one measurement to the next.
    std::vector<sRow> m_Rows;
};

// Length of the valid UTF-8 sequence at p, which is an XML character; otherwise not plain.
int CScanner::utf8Length(const char* p) const
{
    // A lead byte 0xEF with a nonzero length means a three-byte sequence, so p[1] and p[2] below
    // lie within the bytes.
    const int length = CRecordScanner::utf8SequenceLength(p, m_End);
    if (length == 0)
        notPlain();
    // U+FFFE and U+FFFF are no XML characters.
    if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBF
        && (static_cast<unsigned char>(p[2]) == 0xBE || static_cast<unsigned char>(p[2]) == 0xBF))
        notPlain();
    return length;
}

// Reads a reference from its '&' to just behind the ';'. With out null, as for skipped content, it
// is checked all the same but not stored.
void CScanner::entity(std::string* out)
{
    const char* start = ++m_P;
    // Limits the search to 12 characters, so a stray '&' does not cause a scan through the rest of
    // the file.
    while (m_P < m_End && *m_P != ';' && m_P - start < 12)
        ++m_P;
    need(1);
    if (*m_P != ';')
        notPlain();
    const std::string_view reference(start, static_cast<std::size_t>(m_P - start));
    ++m_P;
    char plain = 0;
    if (reference == "lt")
        plain = '<';
    else if (reference == "gt")
        plain = '>';
    else if (reference == "amp")
        plain = '&';
    else if (reference == "quot")
        plain = '"';
    else if (reference == "apos")
        plain = '\'';
    if (plain != 0)
    {
        if (out)
            out->push_back(plain);
        return;
    }
    // What is left must be a character reference; any other entity name would need a document
    // type, which scan() refuses.
    if (reference.size() < 2 || reference[0] != '#')
        notPlain();
    const bool hex = reference[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    // Refuses "&#x;", which has a prefix but no digits.
    if (i >= reference.size())
        notPlain();
    std::uint32_t code = 0;
    for (; i < reference.size(); ++i)
    {
        const char c = reference[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            notPlain();
        code = code * (hex ? 16 : 10) + digit;
        // Checking after each digit keeps code small enough that the next multiplication by 16 or
        // 10 cannot overflow 32 bits, however many digits follow.
        if (code > 0x10FFFF)
            notPlain();
    }
    if (!isXmlChar(code))
        notPlain();
    if (out)
        appendUtf8(*out, code);
}

// Character data up to the next '<' (left in place), decoded into out when given: entities
// replaced, CR LF and a lone CR read as LF.
void CScanner::text(std::string* out)
{
    for (;;)
    {
        // Text that reaches the end of the bytes without a '<' is a file cut short, hence not
        // plain.
        need(1);
        const char c = *m_P;
        const auto u = static_cast<unsigned char>(c);
        if (c == '<')
            return;
        if (c == '&')
        {
            entity(out);
            continue;
        }
        // This concerns raw carriage returns. One written as &#13; goes through entity() and stays
        // a carriage return.
        if (c == '\r')
        {
            ++m_P;
            if (m_P < m_End && *m_P == '\n')
                ++m_P;
            if (out)
                out->push_back('\n');
            continue;
        }
        if (u < 0x20 && c != '\t' && c != '\n')
            notPlain();
        // The sequence "]]>" is not allowed in XML character data, so a conforming reader would
        // report an error here.
        if (c == ']' && m_End - m_P >= 3 && m_P[1] == ']' && m_P[2] == '>')
            notPlain();
        // Sequences are checked even when out is null: broken UTF-8 inside a skipped element makes
        // the file not plain as well.
        if (u >= 0x80)
        {
            const int length = utf8Length(m_P);
            if (out)
                out->append(m_P, static_cast<std::size_t>(length));
            m_P += length;
            continue;
        }
        if (out)
            out->push_back(c);
        ++m_P;
    }
}

// After the '<' of a start tag.
void CScanner::startTag(sTag& tag)
{
    tag.Name = name();
    tag.AttributeCount = 0;
    tag.Empty = false;
    for (;;)
    {
        const bool space = skipSpace();
        need(1);
        if (*m_P == '/')
        {
            ++m_P;
            expect('>');
            // The caller must look at Empty, since no end tag follows such a tag.
            tag.Empty = true;
            return;
        }
        if (*m_P == '>')
        {
            ++m_P;
            return;
        }
        // Without the space test, a="1"b="2" would pass although it is not well-formed.
        if (!space || tag.AttributeCount == kMaxAttributes)
            notPlain();
        const std::string_view attribute = name();
        // Namespace declarations change what names mean: left to the stream reader.
        if (attribute.substr(0, 5) == "xmlns")
            notPlain();
        // A repeated attribute name is an XML error, and attribute() would silently return the
        // first of the two.
        for (int i = 0; i < tag.AttributeCount; ++i)
            if (tag.AttributeNames[i] == attribute)
                notPlain();
        skipSpace();
        expect('=');
        skipSpace();
        need(1);
        const char quote = *m_P;
        if (quote != '"' && quote != '\'')
            notPlain();
        const char* start = ++m_P;
        for (;;)
        {
            need(1);
            const char c = *m_P;
            if (c == quote)
                break;
            // Entities and white space other than blanks are normalized in attribute values.
            if (c == '<' || c == '&' || static_cast<unsigned char>(c) < 0x20)
                notPlain();
            // Multi-byte characters are checked and stepped over whole; the closing quote is ASCII
            // and cannot occur inside one.
            m_P += static_cast<unsigned char>(c) >= 0x80 ? utf8Length(m_P) : 1;
        }
        tag.AttributeNames[tag.AttributeCount] = attribute;
        tag.AttributeValues[tag.AttributeCount] = std::string_view(start, static_cast<std::size_t>(m_P - start));
        ++tag.AttributeCount;
        ++m_P;
    }
}

// After the "</" of an end tag.
void CScanner::endTag(std::string_view expected)
{
    // Comparing with the open element's name is what verifies the nesting. Blanks after the name,
    // as in "</data >", are accepted.
    if (name() != expected)
        notPlain();
    skipSpace();
    expect('>');
}

// Within an open element: true at the next child's start tag (read into child), false after the
// element's end tag.
bool CScanner::nextChild(const sTag& parent, sTag& child)
{
    // An empty element has no end tag to consume. Otherwise the previous child must have been read
    // to its end before this is called again, and after a false result there must be no further
    // call for this parent.
    if (parent.Empty)
        return false;
    // Text between children is checked but dropped.
    text(nullptr);
    ++m_P;
    need(1);
    if (*m_P == '/')
    {
        ++m_P;
        endTag(parent.Name);
        return false;
    }
    // Comments, CDATA sections and processing instructions are outside the subset.
    if (*m_P == '!' || *m_P == '?')
        notPlain();
    startTag(child);
    return true;
}

// Passes over an element the scanner has no use for, with everything inside it. The content is
// still checked fully, so a fault in an unknown element also leaves the file to the stream reader.
void CScanner::skip(const sTag& tag)
{
    if (++m_Depth > kMaxDepth)
        notPlain();
    sTag child;
    while (nextChild(tag, child))
        skip(child);
    --m_Depth;
}

// Returns the decoded text of an element and consumes its end tag. An element written as an empty
// tag gives an empty string, just like one with nothing between its tags.
std::string CScanner::elementText(const sTag& tag)
{
    std::string value;
    if (tag.Empty)
        return value;
    text(&value);
    m_P += 1;
    need(1);
    // A child element inside a text element is an error for the stream reader.
    if (*m_P != '/')
        notPlain();
    ++m_P;
    endTag(tag.Name);
    return value;
}

void CScanner::declaration()
{
    // <?xml version="1.0" [encoding="UTF-8"] [standalone="yes"|"no"] ?>
    static const char kStart[] = "<?xml";
    // The declaration is optional, but if present it must be the very first bytes. A byte order
    // mark in front of it stops scan() at its first expect().
    if (m_End - m_P < 5 || std::memcmp(m_P, kStart, 5) != 0)
        return;
    m_P += 5;
    // 1 after the version, 2 after the encoding, 3 after standalone: the order the stream reader takes.
    int stage = 0;
    for (;;)
    {
        const bool space = skipSpace();
        need(2);
        if (m_P[0] == '?' && m_P[1] == '>')
        {
            m_P += 2;
            break;
        }
        if (!space)
            notPlain();
        const std::string_view key = name();
        skipSpace();
        expect('=');
        skipSpace();
        need(1);
        const char quote = *m_P;
        if (quote != '"' && quote != '\'')
            notPlain();
        const char* start = ++m_P;
        while (m_P < m_End && *m_P != quote)
            ++m_P;
        need(1);
        const QByteArray value(start, static_cast<int>(m_P - start));
        ++m_P;
        // The stage enforces the order: an encoding before the version, or a key given twice,
        // matches no branch and is refused. Upper-casing accepts "utf-8" too, while any other
        // encoding is refused because the scanner reads the bytes as UTF-8.
        if (key == "version" && stage == 0 && value == "1.0")
            stage = 1;
        else if (key == "encoding" && stage == 1 && value.toUpper() == "UTF-8")
            stage = 2;
        else if (key == "standalone" && stage >= 1 && stage < 3 && (value == "yes" || value == "no"))
            stage = 3;
        else
            notPlain();
    }
    // A declaration without a version, such as "<?xml?>", is refused.
    if (stage == 0)
        notPlain();
}

// Reads the record from its declaration to the end tag of the root, filling m_Actions and
// m_Parsed. Header and body may come in either order. A body of another type is skipped, not
// refused, whereas a wrong root name or root version is refused.
void CScanner::scan()
{
    declaration();
    skipSpace();
    expect('<');
    need(1);
    if (*m_P == '!' || *m_P == '?')
        notPlain();
    sTag root;
    startTag(root);
    if (root.Name != V::kRecordRoot || !root.attributeIs(V::kVer, "1.0"))
        notPlain();
    sTag child;
    while (nextChild(root, child))
    {
        if (child.Name == V::kHeader)
            header(child);
        else if (child.Name == V::kBody && child.attributeIs(V::kType, V::kRecordBodyType))
            body(child);
        else
            skip(child);
    }
}

void CScanner::header(const sTag& tag)
{
    sTag child;
    while (nextChild(tag, child))
    {
        if (child.Name == V::kDateTime8601)
            m_Actions.push_back({sAction::KMeasurementDate, QString(), elementQString(child), 0});
        else
            skip(child);
    }
}

void CScanner::body(const sTag& tag)
{
    // A record body of another version may have another layout, so it is refused instead of being
    // read by these rules.
    if (!tag.attributeIs(V::kVer, "1.0") && !tag.attributeIs(V::kVer, "1.1"))
        notPlain();
    sTag child;
    while (nextChild(tag, child))
    {
        if (child.Name == V::kDataset)
            dataset(child);
        else if (child.Name == V::kInstrument)
            instrument(child);
        else
            skip(child);
    }
    // Recorded after all children, because the probe count fallback in apply() needs both the
    // instrument and the parameters, whichever came first.
    m_Actions.push_back({sAction::KBodyEnd, QString(), QString(), 0});
}

void CScanner::dataset(const sTag& tag)
{
    if ((!tag.attributeIs(V::kType, V::kMeasurementDatasetType) && !tag.attributeIs(V::kType, V::kMappingDatasetType))
        || !tag.attributeIs(V::kVer, "1.0"))
        notPlain();
    m_Actions.push_back({sAction::KDatasetBegin, QString(), tag.attributeText(V::kScenario), 0});
    m_MeasurementDataset = tag.attributeIs(V::kType, V::kMeasurementDatasetType);
    // Probe numbers collected from the parameters of this dataset. They give each data row its
    // probe, so the parameters must come before the measurements; items() refuses a measurement
    // while the list is empty.
    QVector<int> channels;
    sTag child;
    while (nextChild(tag, child))
    {
        if (child.Name == V::kMeasurements)
        {
            if (!child.Empty)
            {
                // The size is taken up to the end of the bytes, as the end of the list is not
                // known yet. Chunk scanners have one thread and never come here, so there is no
                // nested splitting.
                if (m_Threads > 1 && m_End - m_P > kParallelChunks * m_ChunkBytes)
                    parallelItems(channels);
                // Runs after parallelItems() too: it reads on where the last joined chunk stopped,
                // or stops at once at the list's end tag.
                items(nullptr, channels);
            }
            // Only the list's end tag is left.
            sTag item;
            if (nextChild(child, item))
                notPlain();
            // Recorded for an empty list as well, so the measurement count and duration are set
            // then too.
            m_Actions.push_back({sAction::KMeasurementsEnd, QString(), QString(), 0});
        }
        else if (child.Name == V::kComment)
        {
            m_Actions.push_back({sAction::KComment, QString(), elementQString(child), 0});
        }
        else if (child.Name == V::kFieldUnit)
        {
            m_Actions.push_back({sAction::KFieldUnit, QString(), elementQString(child), 0});
        }
        else if (child.Name == V::kParameters)
        {
            parameters(child, channels);
        }
        else
        {
            skip(child);
        }
    }
}

// Records the known parameters as texts for apply(). The end marker follows even if no known
// parameter was found.
void CScanner::parameters(const sTag& tag, QVector<int>& channels)
{
    sTag child;
    while (nextChild(tag, child))
    {
        const QString childName = QString::fromLatin1(child.Name.data(), static_cast<int>(child.Name.size()));
        if (!D::isParameterName(childName))
        {
            skip(child);
            continue;
        }
        const QString value = elementQString(child);
        // The channels are decoded during scanning because the rows are matched to them here.
        // apply() builds a list of its own when it replays the same text.
        if (child.Name == V::kChannels)
            D::appendChannels(value, channels);
        m_Actions.push_back({sAction::KParameter, childName, value, 0});
    }
    m_Actions.push_back({sAction::KParametersEnd, QString(), QString(), 0});
}

// Keeps the known properties as name and text for D::applyInstrument() and skips the rest.
void CScanner::instrument(const sTag& tag)
{
    sTag child;
    while (nextChild(tag, child))
    {
        const QString childName = QString::fromLatin1(child.Name.data(), static_cast<int>(child.Name.size()));
        if (D::isInstrumentName(childName))
            m_Actions.push_back({sAction::KInstrument, childName, elementQString(child), 0});
        else
            skip(child);
    }
}

// The items of a measurement list from m_P on, up to limit (the '<' of a later item; null: no
// limit) or the list's end tag, which is left unread. True when it stopped at limit.
bool CScanner::items(const char* limit, const QVector<int>& channels)
{
    for (;;)
    {
        // An item that ran across the limit shows that the limit was no item start of this list,
        // for instance a <measurement> inside a skipped element. Returning false keeps the
        // following chunks from being joined.
        if (limit != nullptr && m_P > limit)
            return false;
        text(nullptr);
        // text() stops at the first '<' and the limit is a '<' itself, so white space in front of
        // it cannot carry the cursor past it.
        if (m_P == limit)
            return true;
        // The end tag is recognised by looking one byte ahead and stays unread for nextChild() in
        // dataset().
        need(2);
        if (m_P[1] == '/')
            return false;
        ++m_P;
        if (*m_P == '!' || *m_P == '?')
            notPlain();
        sTag item;
        startTag(item);
        if (item.Name != V::kMeasurement)
            skip(item);
        else if (channels.isEmpty())
            notPlain();
        else if (m_Form == CRecordScanner::eForm::Mapping)
            mappingMeasurement(item, channels);
        else
            measurement(item, channels);
    }
}

// Reads a long measurement list in chunks on a thread pool. The chunks start at "<measurement"
// start tags after evenly spaced positions; each is read as the list would be read from there,
// and the results are taken in file order for as long as each chunk ended where the next one
// begins. What is left (a chunk that ran past its end, the list's end tag) is read on from the
// last one taken. A chunk that is taken and found something outside the subset makes the file
// not plain, as the reading in one piece would have; the chunks after a list's end are dropped.
void CScanner::parallelItems(const QVector<int>& channels)
{
    static const std::string_view kItemStart = "<measurement";
    const std::string_view rest(m_P, static_cast<std::size_t>(m_End - m_P));
    // With 8 threads, 1 MB chunks and 10 MB left this is min(32, 10) = 10 chunks.
    const int chunkCount =
        static_cast<int>(std::min<std::ptrdiff_t>(m_Threads * kChunksPerThread, (m_End - m_P) / m_ChunkBytes));
    std::vector<const char*> starts{m_P};
    for (int k = 1; k < chunkCount; ++k)
    {
        // Dividing first keeps the product within range and shifts the position by fewer bytes
        // than there are chunks: 10,000,000 bytes in 10 chunks put chunk 3 at 3,000,000.
        std::size_t at = rest.size() / static_cast<std::size_t>(chunkCount) * static_cast<std::size_t>(k);
        // An item longer than the spacing can push the previous start beyond this position.
        // Searching on from behind that start keeps the starts strictly increasing, so no item is
        // read by two chunks.
        if (rest.data() + at <= starts.back())
            at = static_cast<std::size_t>(starts.back() - rest.data()) + 1;
        for (;;)
        {
            at = rest.find(kItemStart, at);
            if (at == std::string_view::npos)
                break;
            const std::size_t after = at + kItemStart.size();
            // The next character must end the name, otherwise "<measurements" would match as well.
            if (after < rest.size() && (isSpace(rest[after]) || rest[after] == '>' || rest[after] == '/'))
                break;
            at = after;
        }
        // No further item start: there will be fewer chunks, and the last one reads up to the end
        // of the list.
        if (at == std::string_view::npos)
            break;
        starts.push_back(rest.data() + at);
    }

    struct sChunk
    {
        // Held by pointer so that no scanner is ever copied: its destructor deletes the
        // measurement objects it owns.
        std::unique_ptr<CScanner> Scanner;
        const char* Limit = nullptr;
        bool ReachedLimit = false;
    };
    // Declared outside the block of the tasks, which work on it by reference, so it must outlive
    // them.
    std::vector<sChunk> chunks(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k)
    {
        chunks[k].Scanner = std::make_unique<CScanner>(starts[k], m_End, m_Form);
        // A chunk does not see the dataset tag. Left at its default of true, a mapping dataset's
        // measurements without a data element would be refused.
        chunks[k].Scanner->m_MeasurementDataset = m_MeasurementDataset;
        // The last chunk has no limit and stops at the list's end tag.
        chunks[k].Limit = k + 1 < starts.size() ? starts[k + 1] : nullptr;
    }
    const int count = static_cast<int>(chunks.size());
    bool failed = false;
    {
        // A chunk that leaves the subset ends its task with the exception.
        COrderedTasks tasks(
            count, m_Threads,
            [&chunks, &channels](int k) {
                sChunk& chunk = chunks[static_cast<std::size_t>(k)];
                chunk.ReachedLimit = chunk.Scanner->items(chunk.Limit, channels);
                // The chunk's values are still in this thread's cache: the measurements'
                // ranges are worked out here rather than on the GUI thread.
                for (sParsedMeasurement& parsed : chunk.Scanner->m_Parsed)
                {
                    parsed.Ranges = CMeasurement::valueRangesOf(parsed.Values);
                    parsed.HasRanges = true;
                }
            },
            count);
        // Joined in file order as the chunks are done; this thread makes the measurement
        // objects of a chunk while the later ones are still being read. Leaving the block stops
        // the chunks after the one that ended the list.
        for (int k = 0; k < count; ++k)
        {
            if (!tasks.waitFor(k))
            {
                failed = true;
                break;
            }
            sChunk& chunk = chunks[static_cast<std::size_t>(k)];
            CScanner& part = *chunk.Scanner;
            // Entries already joined shift the positions: with 300 present, a chunk of 120
            // measurements gets the actions for 300 to 419.
            const std::size_t offset = m_Parsed.size();
            std::move(part.m_Parsed.begin(), part.m_Parsed.end(), std::back_inserter(m_Parsed));
            part.m_Parsed.clear();
            for (std::size_t i = offset; i < m_Parsed.size(); ++i)
            {
                makeMeasurement(m_Parsed[i]);
                m_Actions.push_back({sAction::KMeasurement, QString(), QString(), i});
            }
            // Taken over even when the chunk missed its limit, since everything up to there has
            // been joined and items() in dataset() continues from it.
            m_P = part.m_P;
            // Either the list ended in this chunk or the next start was not an item of the list;
            // in both cases the later chunks' results do not belong here.
            if (!chunk.ReachedLimit)
                break;
        }
    }
    if (failed)
        notPlain();
}

// Keeps the stamp exact as an integer. A repeated timestamp element overwrites the earlier one, as
// angle and comment elements do.
void CScanner::timestamp(const sTag& tag, sParsedMeasurement& measurement)
{
    const std::string value = elementText(tag);
    quint64 stamp = 0;
    // A refusal: the stream reader gives its text.
    if (!D::parseUnsigned(value.data(), value.data() + value.size(), stamp))
        notPlain();
    measurement.Timestamp = stamp;
}

// Without this element the angle stays NaN.
void CScanner::angle(const sTag& tag, sParsedMeasurement& measurement)
{
    const std::string value = elementText(tag);
    measurement.Angle = D::toDouble(value.data(), value.data() + value.size());
}

void CScanner::measurement(const sTag& tag, const QVector<int>& channels)
{
    m_Parsed.emplace_back();
    // The reference stays valid through the loop because nothing called from it adds to m_Parsed.
    sParsedMeasurement& measurement = m_Parsed.back();
    const std::string_view* index = tag.attribute(V::kMeasurementIndex);
    measurement.Index = index ? toInt(index->data(), index->data() + index->size()) : 0;
    bool hasData = false;
    sTag child;
    while (nextChild(tag, child))
    {
        if (child.Name == V::kTimestamp)
            timestamp(child, measurement);
        else if (child.Name == V::kAngle)
            angle(child, measurement);
        else if (child.Name == V::kComment)
            measurement.Comment = elementQString(child);
        else if (child.Name == V::kData)
        {
            // A second data element is a refusal: the stream reader gives its text.
            if (hasData)
                notPlain();
            hasData = true;
            measurementData(child, measurement, channels);
        }
        else
            skip(child);
    }
    // No data element in a measurement dataset: refused as well.
    if (!hasData && m_MeasurementDataset)
        notPlain();
    m_Actions.push_back({sAction::KMeasurement, QString(), QString(), m_Parsed.size() - 1});
}

void CScanner::measurementData(const sTag& tag, sParsedMeasurement& measurement, const QVector<int>& channels)
{
    m_Rows.clear();
    // plainData() may have stored some rows before it gave up, hence the second clear(). The
    // cursor has not moved then, so textData() reads the same element from its start. An empty tag
    // yields no rows and is refused there, because channels is not empty.
    if (tag.Empty || !plainData(tag.Name, channels))
    {
        m_Rows.clear();
        textData(tag, channels);
    }
    addRows(measurement, channels);
}

// The data text as the writer makes it: lines of number fields separated by ";", each ended by a
// line feed. False (nothing consumed) for anything else, which textData then reads.
bool CScanner::plainData(std::string_view tagName, const QVector<int>& channels)
{
    // Works on a copy of the cursor; m_P moves only once the whole text has been accepted.
    const char* p = m_P;
    for (;;)
    {
        if (p >= m_End)
            return false;
        if (*p == '<')
            break;
        if (*p == '\n')  // an empty line
        {
            ++p;
            continue;
        }
        // Example: "2450.5;0.25;12;0.003" gives Values[0] = 24505 / 10, Values[1] = 25 / 100,
        // Valid = 12, Values[3] = 3 / 1000 and Count = 4.
        sRow row{};
        int count = 0;
        for (;;)
        {
            // One pass over the field: [-]digits[.digits] is converted on the way (as fastDouble
            // does); anything else is read to its end and converted by the general code.
            const char* field = p;
            const bool negative = p < m_End && *p == '-';
            if (negative)
                ++p;
            std::uint64_t mantissa = 0;
            int digits = 0;
            int decimals = 0;
            bool point = false;
            for (; p < m_End; ++p)
            {
                // In unsigned arithmetic characters below '0' wrap to large numbers, so the one
                // comparison with 9 tests both ends of the digit range.
                const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
                if (digit <= 9)
                {
                    // May wrap for a field of more than 19 digits; the digit limit in the test for
                    // simple then discards the mantissa.
                    mantissa = mantissa * 10 + digit;
                    ++digits;
                    decimals += point ? 1 : 0;
                }
                else if (*p == '.' && !point)
                    point = true;
                else
                    break;
            }
            // The same limits as in fastDouble(); they must stay in step, or the two paths could
            // give different doubles for one text.
            bool simple = digits > 0 && digits <= 19 && mantissa <= kExactMantissa && decimals <= 22;
            // The pass stopped inside the field, as at the 'e' of "1.5e3" or the 'n' of "nan". The
            // rest is only measured here and converted from the field's start below.
            if (p < m_End && *p != ';' && *p != '\n')
            {
                simple = false;
                while (p < m_End && isNumberChar(*p))
                    ++p;
            }
            // A blank, a carriage return, an entity or a last line without its line feed ends up
            // here and is left to textData().
            if (p >= m_End || (*p != ';' && *p != '\n'))
                return false;
            // Empty fields are dropped without counting: "1;;2;3" has three fields, so 3 becomes
            // Valid. textData() does the same.
            if (p > field)
            {
                if (count == 4)
                    return false;
                if (count == 2)
                {
                    // Nine digits fit an int. A text with a point, such as "12.0", is no plain
                    // integer and goes to toInt().
                    if (simple && !point && digits <= 9)
                        row.Valid = negative ? -static_cast<int>(mantissa) : static_cast<int>(mantissa);
                    else
                        row.Valid = toInt(field, p);
                }
                else if (simple)
                {
                    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[decimals];
                    row.Values[count] = negative ? -magnitude : magnitude;
                }
                else
                {
                    row.Values[count] = toDouble(field, p);
                }
                ++count;
            }
            if (*p++ == '\n')
                break;
        }
        if (count < 3)
            return false;
        row.Count = count;
        m_Rows.push_back(row);
    }
    // One row per channel is required, and the '<' must start an end tag. A miss returns false,
    // and textData() then makes the refusal.
    if (m_Rows.size() != static_cast<std::size_t>(channels.size()) || m_End - p < 2 || p[1] != '/')
        return false;
    m_P = p + 2;
    endTag(tagName);
    return true;
}

// The general form of plainData(): elementText() decodes entities and line ends first, so the
// lines are split on clean text. Its conversions are the stream reader's own.
void CScanner::textData(const sTag& tag, const QVector<int>& channels)
{
    const std::string value = elementText(tag);
    const char* p = value.data();
    const char* end = p + value.size();
    while (p < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        // The last line may lack its line feed.
        if (!lineEnd)
            lineEnd = end;
        if (lineEnd > p)
        {
            sRow row{};
            int count = 0;
            const char* field = p;
            // Runs up to and including lineEnd, which acts as a final separator and closes the
            // last field; the order of the test below keeps *q from being read there.
            for (const char* q = p; q <= lineEnd; ++q)
            {
                if (q < lineEnd && *q != ';')
                    continue;
                if (q > field)
                {
                    // More than four fields, or fewer than three: the stream reader refuses.
                    if (count == 4)
                        notPlain();
                    if (count == 2)
                        row.Valid = D::toInt(field, q);
                    else
                        row.Values[count] = D::toDouble(field, q);
                    ++count;
                }
                field = q + 1;
            }
            if (count < 3)
                notPlain();
            row.Count = count;
            m_Rows.push_back(row);
        }
        p = lineEnd + 1;
    }
    // addRows() indexes the channels by row, so the counts must be equal.
    if (m_Rows.size() != static_cast<std::size_t>(channels.size()))
        notPlain();
}

// Row i belongs to channel i: with channels 3 and 7 the first row goes to probe 3 and the second
// to probe 7. Both readers of the data have checked that there are as many rows as channels.
void CScanner::addRows(sParsedMeasurement& measurement, const QVector<int>& channels)
{
    std::vector<sProbeResultValues>& results = measurement.Values;
    results.reserve(results.size() + m_Rows.size());
    for (std::size_t i = 0; i < m_Rows.size(); ++i)
    {
        const sRow& row = m_Rows[i];
        sProbeResultValues probe;
        probe.ProbeNumber = channels.at(static_cast<int>(i));
        probe.Frequency = row.Values[0];
        probe.StdDev = row.Values[1];
        probe.NbValidAcquisitions = row.Valid;
        // With three fields the slope keeps the default of sProbeResultValues.
        if (row.Count == 4)
            probe.Slope = row.Values[3];
        results.push_back(probe);
    }
}

// The mapping form has one element per quantity, each listing a value per channel. With channels 1
// and 2, a frequency text "2450.5 2461" gives probe 1 the value 2450.5 and probe 2 the value 2461.
// The results are therefore created for all channels first, so the quantities can come in any
// order, and one that is missing leaves its defaults.
void CScanner::mappingMeasurement(const sTag& tag, const QVector<int>& channels)
{
    m_Parsed.emplace_back();
    sParsedMeasurement& measurement = m_Parsed.back();
    measurement.Values.resize(static_cast<std::size_t>(channels.size()));
    for (int i = 0; i < channels.size(); ++i)
        measurement.Values[static_cast<std::size_t>(i)].ProbeNumber = channels.at(i);
    const std::string_view* index = tag.attribute(V::kMeasurementIndex);
    measurement.Index = index ? toInt(index->data(), index->data() + index->size()) : 0;
    sTag child;
    while (nextChild(tag, child))
    {
        const bool isFreq = child.Name == V::kFreq;
        const bool isStdDev = child.Name == V::kStdDev;
        const bool isNbValid = child.Name == V::kNbValid;
        if (child.Name == V::kTimestamp)
        {
            timestamp(child, measurement);
        }
        else if (child.Name == V::kAngle)
        {
            angle(child, measurement);
        }
        else if (child.Name == V::kComment)
        {
            measurement.Comment = elementQString(child);
        }
        else if (isFreq || isStdDev || isNbValid)
        {
            const std::string value = elementText(child);
            // Parts at single blanks, empty parts dropped.
            std::vector<std::string_view> parts;
            std::size_t start = 0;
            // The step at i == size closes the last part. The parts are views into value, which
            // lives until they have been converted.
            for (std::size_t i = 0; i <= value.size(); ++i)
            {
                if (i < value.size() && value[i] != ' ')
                    continue;
                if (i > start)
                    parts.emplace_back(value.data() + start, i - start);
                start = i + 1;
            }
            // Too few or too many values could not be matched to probes, so neither is accepted.
            if (parts.size() != static_cast<std::size_t>(channels.size()))
                notPlain();
            for (std::size_t i = 0; i < parts.size(); ++i)
            {
                const char* first = parts[i].data();
                const char* last = first + parts[i].size();
                sProbeResultValues& probe = measurement.Values[i];
                if (isFreq)
                    probe.Frequency = D::toDouble(first, last);
                else if (isStdDev)
                    probe.StdDev = D::toDouble(first, last);
                else
                    probe.NbValidAcquisitions = D::toInt(first, last);
            }
        }
        else
        {
            skip(child);
        }
    }
    m_Actions.push_back({sAction::KMeasurement, QString(), QString(), m_Parsed.size() - 1});
}

// Second phase: replays the actions into the dataset. To be called once, after scan() has returned
// normally, because it hands the measurement objects over and moves their values out.
void CScanner::apply(CDataset* dataset)
{
    QVector<int> channels;
    for (const sAction& action : m_Actions)
    {
        switch (action.Kind)
        {
        case sAction::KMeasurementDate:
            dataset->setMeasurementDate(action.Text);
            break;
        case sAction::KInstrument:
            D::applyInstrument(dataset->InstrumentProperties(), action.Name, action.Text);
            break;
        case sAction::KBodyEnd:
        {
            CInstrumentProperties* properties = dataset->InstrumentProperties();
            // A probe count of 1 or less is replaced by the highest probe id of the parameters,
            // which have all been applied by now.
            if (properties->ProbesCount() <= 1)
                properties->setProbesCount(dataset->ProbeParameters()->MaxProbeId());
            break;
        }
        case sAction::KDatasetBegin:
            dataset->setScenario(action.Text);
            // Keeps the channels of an earlier dataset element out of the parameters that follow.
            channels.clear();
            break;
        case sAction::KComment:
            dataset->setComment(action.Text);
            break;
        case sAction::KFieldUnit:
            dataset->setFieldUnit(CUtils::textToUnit(action.Text));
            break;
        case sAction::KParameter:
            D::applyParameter(dataset, action.Name, action.Text, channels);
            break;
        case sAction::KParametersEnd:
            D::finishParameters(dataset);
            break;
        case sAction::KMeasurement:
        {
            sParsedMeasurement& parsed = m_Parsed[action.Measurement];
            // Returns the object parallelItems() made in advance, or makes it now for a
            // measurement read in one piece.
            CMeasurement* measurement = makeMeasurement(parsed);
            // The dataset holds it now.
            parsed.Object = nullptr;
            dataset->appendMeasurement(measurement);
            break;
        }
        case sAction::KMeasurementsEnd:
        {
            CDurationParameters* duration = dataset->DurationParameters();
            // Count and elapsed time are taken from the dataset, so this must come after the
            // measurements were appended.
            duration->setMeasurementCount(dataset->Measurements()->size());
            duration->setMeasurementDuration(dataset->getElapsedHours());
            break;
        }
        }
    }
}

} // namespace

// Returns 1 to 4, or 0 for an invalid sequence, one cut off by end, or an empty range. ASCII
// control characters count as length 1; whether they are allowed is for the caller to check.
int CRecordScanner::utf8SequenceLength(const char* p, const char* end)
{
    const auto at = [&](int i) -> unsigned { return static_cast<unsigned char>(p[i]); };
    const std::ptrdiff_t available = end - p;
    if (available <= 0)
        return 0;
    const unsigned lead = at(0);
    if (lead < 0x80)
        return 1;
    int length = 0;
    // Bounds of the second byte, narrowed for four lead bytes. E0 80 80 is overlong and fails as
    // 80 < A0; ED A0 80 would be the surrogate D800 and fails as A0 > 9F; F4 90 would lie above
    // 10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // C0 and C1 could only begin overlong forms and F5 upwards only values above 10FFFF, so these
    // fall to the last branch, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)  // surrogates
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 0;
    // The length is tested first, so the second byte is not read when the sequence is cut off.
    if (available < length || at(1) < low || at(1) > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Counts the bytes before the first invalid or cut-off sequence; the result equals the size when
// all are well-formed. For 'a', 'b' and a final lone C3 it is 2.
int CRecordScanner::wellFormedUtf8Length(const QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p < end)
    {
        if (static_cast<unsigned char>(*p) < 0x80)
        {
            ++p;
            continue;
        }
        const int length = utf8SequenceLength(p, end);
        if (length == 0)
            break;
        p += length;
    }
    return static_cast<int>(p - begin);
}

// Returns false with the dataset unchanged when the bytes leave the subset, so the caller can
// still fill it by other means. A thread count of 1 reads in one piece; zero or less takes the
// machine's ideal count, and a chunk size of zero or less takes the default.
bool CRecordScanner::read(const QByteArray& bytes, eForm form, CDataset* dataset, int threads, int chunkBytes)
{
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    CScanner scanner(bytes, form, threads, chunkBytes > 0 ? chunkBytes : kDefaultChunkBytes);
    try
    {
        scanner.scan();
    }
    catch (const sNotPlain&)
    {
        // Leaving here destroys the scanner and with it the measurement objects already made.
        return false;
    }
    // Stands outside the try block: by now nothing can be refused any more, so the dataset is not
    // left half filled by sNotPlain.
    scanner.apply(dataset);
    return true;
}
