#pragma once

#include <QByteArray>

class CDataset;

// Fast reading of a record file's bytes: a scanner of the plain XML that the record writers
// produce (UTF-8, elements, attributes, text with the predefined entities and character
// references, LF or CR LF line ends, any indentation). It reads the whole document first, building
// the measurements apart from the dataset; only when the document was read to the end of its root
// without meeting anything outside that subset, nor any refusal, does it fill the dataset, with the
// same steps in the same order as the stream reader. Otherwise it leaves the dataset untouched and
// returns false, and the caller reads the bytes with QXmlStreamReader, which then gives the same
// result or the refusal text (a truncated file, another encoding, comments, CDATA, a DOCTYPE,
// namespaces, a wrong version, a bad number all go that way). GUI thread only (a long measurement
// list is read on worker threads of its own, see threads).
class CRecordScanner
{
public:
    enum class eForm
    {
        Measurement,  // data lines, as CXmlResultsDeserializer
        Mapping       // freq, stdDev and nbValid lists, as CXmlMappingResultsDeserializer
    };

    // True when the dataset was filled from the bytes; false: nothing was changed. What follows
    // the root element's end tag is not read (neither does the stream reader read it). A
    // measurement list of more than four chunks (chunkBytes, 0: 1 MB) is read in chunks on up to
    // `threads` threads (0: one per core; 1: all on the calling thread); the result is the same.
    static bool read(const QByteArray& bytes, eForm form, CDataset* dataset, int threads = 0, int chunkBytes = 0);

    // Length of the well-formed UTF-8 sequence at p (1 to 4 bytes, p < end), 0 when the bytes
    // there are none (overlong forms, surrogates, beyond U+10FFFF, cut short).
    static int utf8SequenceLength(const char* p, const char* end);
    // Length of the longest start of bytes that is well-formed UTF-8.
    static int wellFormedUtf8Length(const QByteArray& bytes);

    CRecordScanner() = delete;
};
