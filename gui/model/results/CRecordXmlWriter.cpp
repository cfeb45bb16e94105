/*
 * Turns calls for elements, attributes and text into indented UTF-8 XML, collected in one byte
 * buffer and handed to the device in blocks. A start tag stays open after writeStartElement() so
 * that attributes can follow; the next text, child or end tag completes it through
 * l_FinishStartElement(), whose return value helps decide whether a line break goes before the
 * next tag. Names of open elements wait on a stack for their end tags. The first failed device
 * write sets a lasting error flag, after which buffered output is dropped.
 */
#include "CRecordXmlWriter.h"

#include <QIODevice>

namespace {

// The buffer goes to the device once it holds this much.
constexpr int kFlushThreshold = 256 * 1024;

// Tells which code points XML 1.0 allows; l_AppendEscaped() skips the rest. It joins valid
// surrogate pairs beforehand, so a surrogate that arrives here has no partner.
bool isXmlChar(uint codePoint)
{
    if (codePoint < 0x20)
        return codePoint == 0x09 || codePoint == 0x0A || codePoint == 0x0D;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        return false;
    return codePoint != 0xFFFE && codePoint != 0xFFFF && codePoint <= 0x10FFFF;
}

// Encodes one code point in one to four bytes: the lead byte carries the length and the top bits,
// each following byte six more bits. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(QByteArray& out, uint codePoint)
{
    if (codePoint < 0x80)
    {
        out.append(static_cast<char>(codePoint));
    }
    else if (codePoint < 0x800)
    {
        out.append(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else if (codePoint < 0x10000)
    {
        out.append(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else
    {
        out.append(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

CRecordXmlWriter::CRecordXmlWriter(QIODevice* device, int baseDepth) : m_Device(device), m_BaseDepth(baseDepth)
{
    // The size is tested after an append, so the buffer can pass the threshold; the extra 4096
    // bytes leave room for that.
    m_Buffer.reserve(kFlushThreshold + 4096);
}

CRecordXmlWriter::~CRecordXmlWriter()
{
    // The device must outlive the writer because of this last write. Its failure can no longer be
    // asked for, so a caller that needs the result calls flush() before destruction.
    flush();
}

void CRecordXmlWriter::writeStartDocument()
{
    l_FinishStartElement(false);
    m_Buffer.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void CRecordXmlWriter::writeEndDocument()
{
    while (!m_Tags.isEmpty())
        writeEndElement();
    m_Buffer.append('\n');
    flush();
}

void CRecordXmlWriter::writeStartElement(const char* name)
{
    // The level is taken before the push, so the first element lands at m_BaseDepth and its child
    // one deeper. After text no break is added, since it would become part of the content.
    if (!l_FinishStartElement(false))
        l_Indent(m_BaseDepth + m_Tags.size());
    // Only the pointer is kept, so the name must stay valid until its end tag is written.
    m_Tags.append(name);
    m_Buffer.append('<');
    m_Buffer.append(name);
    m_InStartElement = true;
    m_LastWasStartElement = true;
}

void CRecordXmlWriter::writeEndElement()
{
    if (m_Tags.isEmpty())
        return;
    if (m_InStartElement)
    {
        m_Buffer.append("/>");
        m_InStartElement = false;
        m_LastWasStartElement = false;
        m_Tags.removeLast();
        l_MaybeFlush();
        return;
    }
    // The element being closed is still on the stack, hence the minus one: with base depth 0 and
    // only the root open, the end tag gets level 0, the same as its start tag.
    if (!l_FinishStartElement(false) && !m_LastWasStartElement)
        l_Indent(m_BaseDepth + m_Tags.size() - 1);
    m_LastWasStartElement = false;
    m_Buffer.append("</");
    m_Buffer.append(m_Tags.takeLast());
    m_Buffer.append('>');
    l_MaybeFlush();
}

void CRecordXmlWriter::writeAttribute(const char* name, const QString& value)
{
    // Attributes are accepted only while the start tag is open; a later call is ignored and does
    // not set the error flag.
    if (!m_InStartElement)
        return;
    m_Buffer.append(' ');
    m_Buffer.append(name);
    m_Buffer.append("=\"");
    l_AppendEscaped(value, true);
    m_Buffer.append('"');
}

void CRecordXmlWriter::writeAsciiAttribute(const char* name, const QByteArray& value)
{
    if (!m_InStartElement)
        return;
    m_Buffer.append(' ');
    m_Buffer.append(name);
    m_Buffer.append("=\"");
    m_Buffer.append(value);
    m_Buffer.append('"');
}

void CRecordXmlWriter::writeCharacters(const QString& text)
{
    // Passing true marks content even for an empty text, which keeps the end tag on the same line.
    l_FinishStartElement(true);
    l_AppendEscaped(text, false);
    l_MaybeFlush();
}

void CRecordXmlWriter::writeTextElement(const char* name, const QString& text)
{
    writeStartElement(name);
    writeCharacters(text);
    writeEndElement();
}

void CRecordXmlWriter::writeAsciiTextElement(const char* name, const QByteArray& text)
{
    writeStartElement(name);
    l_FinishStartElement(true);
    m_Buffer.append(text);
    writeEndElement();
}

void CRecordXmlWriter::writeFormattedElements(const QByteArray& elements)
{
    if (elements.isEmpty())
        return;
    // As after an element's end tag: the next tag goes on a line of its own.
    l_FinishStartElement(false);
    m_LastWasStartElement = false;
    // A large block goes past the buffer and spares a copy. The flush has to come first, or the
    // block would overtake the output written before it.
    if (m_Buffer.size() + elements.size() >= kFlushThreshold)
    {
        flush();
        if (!m_Error && (!m_Device || m_Device->write(elements) != elements.size()))
            m_Error = true;
        return;
    }
    m_Buffer.append(elements);
}

QByteArray& CRecordXmlWriter::beginAsciiText()
{
    // The caller appends to the writer's own buffer, so any other write call made before the text
    // is complete would land in the middle of it.
    l_FinishStartElement(true);
    return m_Buffer;
}

void CRecordXmlWriter::commitText()
{
    l_MaybeFlush();
}

bool CRecordXmlWriter::flush()
{
    if (!m_Buffer.isEmpty())
    {
        if (!m_Error)
        {
            if (!m_Device || m_Device->write(m_Buffer) != m_Buffer.size())
                m_Error = true;
        }
        // The buffer is emptied after a failure too, so a device that no longer accepts data does
        // not make it grow without end.
        m_Buffer.clear();
    }
    return !m_Error;
}

bool CRecordXmlWriter::hasError() const
{
    return m_Error;
}

// As QXmlStreamWriter: ends a pending start tag, and tells whether content was written since
// the last tag (then no line break goes before the next one).
bool CRecordXmlWriter::l_FinishStartElement(bool contents)
{
    const bool hadSomethingWritten = m_WroteSomething;
    m_WroteSomething = contents;
    if (!m_InStartElement)
        return hadSomethingWritten;
    m_Buffer.append('>');
    m_InStartElement = false;
    return hadSomethingWritten;
}

void CRecordXmlWriter::l_Indent(int level)
{
    m_Buffer.append('\n');
    for (int i = 0; i < level; ++i)
        m_Buffer.append("    ", 4);
}

void CRecordXmlWriter::l_AppendEscaped(const QString& text, bool attribute)
{
    const int length = text.size();
    const QChar* chars = text.constData();
    for (int i = 0; i < length; ++i)
    {
        uint codePoint = chars[i].unicode();
        // D83D followed by DE00 becomes the single code point U+1F600, and the extra step of i
        // skips the second half.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < length && chars[i + 1].isLowSurrogate())
        {
            codePoint = QChar::surrogateToUcs4(chars[i], chars[i + 1]);
            ++i;
        }
        if (!isXmlChar(codePoint))
            continue;
        switch (codePoint)
        {
        case '<':
            m_Buffer.append("&lt;");
            break;
        case '>':
            m_Buffer.append("&gt;");
            break;
        case '&':
            m_Buffer.append("&amp;");
            break;
        case '"':
            if (attribute)
                m_Buffer.append("&quot;");
            else
                m_Buffer.append('"');
            break;
        // A reader turns a raw carriage return into a line feed (and any raw white space of an
        // attribute into a blank): references keep them as they were.
        case '\r':
            m_Buffer.append("&#13;");
            break;
        case '\n':
            if (attribute)
                m_Buffer.append("&#10;");
            else
                m_Buffer.append('\n');
            break;
        case '\t':
            if (attribute)
                m_Buffer.append("&#9;");
            else
                m_Buffer.append('\t');
            break;
        default:
            appendUtf8(m_Buffer, codePoint);
            break;
        }
    }
}

void CRecordXmlWriter::l_MaybeFlush()
{
    if (m_Buffer.size() >= kFlushThreshold)
        flush();
}
