#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;

// A small UTF-8 XML writer for the record files, laid out as QXmlStreamWriter lays out its
// automatic formatting (a line break and four blanks per level before each tag, text kept tight
// between its tags, a line feed after the document). It buffers in memory and writes the device
// in large blocks, which keeps a record of millions of numbers close to the cost of the plain
// write. Characters that XML 1.0 cannot hold (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, unpaired surrogates) are dropped, so every file stays
// loadable. Errors of the device are remembered: hasError() is true once any write failed.
// One thread at a time.
class CRecordXmlWriter
{
public:
    // baseDepth: the nesting level the first element is written at, for elements inserted into
    // an existing document (their indentation then matches the surrounding elements).
    explicit CRecordXmlWriter(QIODevice* device, int baseDepth = 0);
    ~CRecordXmlWriter();

    CRecordXmlWriter(const CRecordXmlWriter&) = delete;
    CRecordXmlWriter& operator=(const CRecordXmlWriter&) = delete;

    // <?xml version="1.0" encoding="UTF-8"?>
    void writeStartDocument();
    // Closes every open element and ends with a line feed; then flushes.
    void writeEndDocument();

    // Element and attribute names are ASCII (the record vocabulary).
    void writeStartElement(const char* name);
    void writeEndElement();
    void writeAttribute(const char* name, const QString& value);
    // A value that is plain ASCII needing no escapes (numbers, vocabulary texts).
    void writeAsciiAttribute(const char* name, const QByteArray& value);
    void writeCharacters(const QString& text);
    // Start tag, escaped text, end tag; an empty text gives <name></name>.
    void writeTextElement(const char* name, const QString& text);
    // As writeTextElement for text that is plain ASCII needing no escapes.
    void writeAsciiTextElement(const char* name, const QByteArray& text);

    // Direct access for element text that is plain ASCII needing no escapes (number lists):
    // ends the open start tag and returns the output buffer to append to. Call commitText()
    // after appending.
    QByteArray& beginAsciiText();
    void commitText();

    // Elements formatted by another writer made with baseDepth = depth(), put in as if written
    // here (the open start tag is ended first).
    void writeFormattedElements(const QByteArray& elements);
    // The nesting level the next element would be written at.
    int depth() const { return m_BaseDepth + m_Tags.size(); }

    // Writes the buffer to the device; false when the device refused any byte so far.
    bool flush();
    bool hasError() const;

private:
    bool l_FinishStartElement(bool contents);
    void l_Indent(int level);
    void l_AppendEscaped(const QString& text, bool attribute);
    void l_MaybeFlush();

    QIODevice* const m_Device;
    const int m_BaseDepth;
    QByteArray m_Buffer;
    QVector<const char*> m_Tags;
    bool m_InStartElement = false;
    bool m_LastWasStartElement = false;
    bool m_WroteSomething = false;
    bool m_Error = false;
};
