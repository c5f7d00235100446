/*
 * Implements CrashText on a small formatter of its own. format walks the format string and feeds
 * characters to a Sink, which stores only what fits in the given space but counts everything, so
 * the caller learns the full length the text needs. formatNumber builds the digits in reverse on
 * the stack, then writes padding and sign. appendV formats straight into the free tail of the
 * buffer and keeps the result only when the counted length fits the room left before the
 * terminating zero.
 */
#include "common/crash_text.h"

#include <cstdint>

namespace {

class Sink {
public:
    Sink(char* out, std::size_t capacity) : m_out(out), m_capacity(capacity) {}
    // Characters beyond capacity are counted but not stored, so size() reports the length the
    // whole text needs, which appendV compares with its room.
    void put(char c) {
        if (m_size < m_capacity) m_out[m_size] = c;
        ++m_size;
    }
    // Pads on the left up to width; a text longer than width is written whole.
    void put(const char* text, std::size_t width, bool zeroPad) {
        std::size_t length = 0;
        while (text[length]) ++length;
        for (std::size_t i = length; i < width; ++i) put(zeroPad ? '0' : ' ');
        for (std::size_t i = 0; i < length; ++i) put(text[i]);
    }
    std::size_t size() const { return m_size; }

private:
    char* m_out;
    std::size_t m_capacity;
    std::size_t m_size = 0;
};

void formatNumber(Sink& sink, std::uint64_t magnitude, bool negative, unsigned base, bool upper,
                  std::size_t width, bool zeroPad) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // 24 places hold the 20 decimal digits of the largest 64-bit value; digits come out least
    // significant first.
    char reversed[24];
    std::size_t n = 0;
    do {
        reversed[n++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    std::size_t length = n + (negative ? 1 : 0);
    // With zero padding the sign goes before the zeros, otherwise after the spaces: %05d of -42
    // gives "-0042", %5d gives "  -42".
    if (negative && zeroPad) sink.put('-');
    for (std::size_t i = length; i < width; ++i) sink.put(zeroPad ? '0' : ' ');
    if (negative && !zeroPad) sink.put('-');
    while (n) sink.put(reversed[--n]);
}

// Formats into `out` (up to `capacity` characters, no terminating zero);
// the length the whole text needs.
std::size_t format(char* out, std::size_t capacity, const char* f, va_list args) {
    Sink sink(out, capacity);
    for (; *f; ++f) {
        if (*f != '%') {
            sink.put(*f);
            continue;
        }
        ++f;
        bool zeroPad = false;
        std::size_t width = 0;
        int longs = 0;
        if (*f == '0') {
            zeroPad = true;
            ++f;
        }
        while (*f >= '0' && *f <= '9') width = width * 10 + static_cast<std::size_t>(*f++ - '0');
        while (*f == 'l') {
            ++longs;
            ++f;
        }
        switch (*f) {
            case 'd': {
                long long v = longs >= 2   ? va_arg(args, long long)
                              : longs == 1 ? va_arg(args, long)
                                           : va_arg(args, int);
                // Negating in unsigned arithmetic gives the magnitude even of the most negative
                // value, whose positive counterpart does not fit in long long.
                std::uint64_t magnitude =
                    v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                formatNumber(sink, magnitude, v < 0, 10, false, width, zeroPad);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                std::uint64_t v = longs >= 2   ? va_arg(args, unsigned long long)
                                  : longs == 1 ? va_arg(args, unsigned long)
                                               : va_arg(args, unsigned);
                formatNumber(sink, v, false, *f == 'u' ? 10 : 16, *f == 'X', width, zeroPad);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                sink.put(s ? s : "(null)", width, false);
                break;
            }
            case 'c': sink.put(static_cast<char>(va_arg(args, int))); break;
            case '%': sink.put('%'); break;
            // A '%' that ends the format stops here, so f is never stepped past the terminating
            // zero.
            case '\0': return sink.size();
            default:
                // An unknown conversion is copied as written and consumes no argument.
                sink.put('%');
                sink.put(*f);
                break;
        }
    }
    return sink.size();
}

}  // namespace

CrashText::CrashText(char* buffer, std::size_t capacity) : m_buffer(buffer), m_capacity(capacity) {
    clear();
}

void CrashText::clear() {
    m_size = 0;
    if (m_capacity > 0) m_buffer[0] = '\0';
}

bool CrashText::append(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = appendV(format, args);
    va_end(args);
    return ok;
}

bool CrashText::appendV(const char* f, va_list args) {
    if (m_capacity == 0) return false;
    // One place is kept back for the terminating zero.
    std::size_t room = m_capacity - 1 - m_size;
    std::size_t needed = format(m_buffer + m_size, room, f, args);
    if (needed > room) {
        // Characters of the failed attempt may remain past the old end; the zero put back at the
        // old end hides them, so the text reads as before.
        m_buffer[m_size] = '\0';
        return false;
    }
    m_size += needed;
    m_buffer[m_size] = '\0';
    return true;
}
