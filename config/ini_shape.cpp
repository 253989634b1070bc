/*
 * Classifies an ini file in one pass over its bytes, without parsing entries. CharReader turns
 * ANSI, UTF-8 or UTF-16 little-endian input into plain chars, and MeasureIni runs them through a
 * small per-line state machine that counts section headers and notes anything else. The reader
 * only borrows the buffer, which must stay valid during the call.
 */
#include "config/ini_shape.h"

namespace pdl::config {

namespace {

// Yields the characters of the file; UTF-16 code units above 0x7F become 'x'
// (they can only be content, never structure).
class CharReader {
public:
    CharReader(const unsigned char* data, size_t size) : data_(data), size_(size) {
        if (size_ >= 2 && data_[0] == 0xFF && data_[1] == 0xFE) {
            wide_ = true;
            pos_ = 2;
        } else if (size_ >= 3 && data_[0] == 0xEF && data_[1] == 0xBB && data_[2] == 0xBF) {
            pos_ = 3;
        }
    }
    bool Next(char* c) {
        if (wide_) {
            // A unit needs two bytes, so an odd last byte is not read: with size 5, pos_ goes 2,
            // 4, and then 4 + 1 >= 5 ends the input.
            if (pos_ + 1 >= size_)
                return false;
            const unsigned unit = data_[pos_] | (data_[pos_ + 1] << 8);
            pos_ += 2;
            *c = unit < 0x80 ? static_cast<char>(unit) : 'x';
            return true;
        }
        if (pos_ >= size_)
            return false;
        *c = static_cast<char>(data_[pos_++]);
        return true;
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
    bool wide_ = false;
};

// '\r' is blank so that CRLF line ends leave no content behind.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\0' || c == 0x1A;
}

} // namespace

IniShape MeasureIni(const unsigned char* data, size_t size) {
    IniShape shape;
    if (!data)
        return shape;
    CharReader reader(data, size);
    char c;
    bool lineStart = true; // still in the leading blanks of a line
    bool inHeader = false;
    bool headerClosed = false;
    for (bool more = reader.Next(&c);; more = reader.Next(&c)) {
        // The end of input closes a line just as '\n' does, so "[a" with no newline still gets the
        // unclosed-header check and yields one section plus content.
        if (!more || c == '\n') {
            if (inHeader && !headerClosed)
                shape.hasContent = true; // "[name" without "]": not a header
            if (!more)
                break;
            lineStart = true;
            inHeader = headerClosed = false;
            continue;
        }
        if (lineStart) {
            if (IsBlank(c))
                continue;
            lineStart = false;
            if (c == '[') {
                inHeader = true;
                ++shape.sections;
            } else {
                shape.hasContent = true;
            }
            continue;
        }
        if (inHeader && !headerClosed) {
            if (c == ']')
                headerClosed = true;
        } else if (inHeader && !IsBlank(c)) {
            shape.hasContent = true; // text after "]" on a header line
        }
    }
    return shape;
}

} // namespace pdl::config
