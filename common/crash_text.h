#pragma once
// A fixed-size text that grows by printf-style appends, without allocating
// and without locale or lock use, so that it can be composed while a crashed
// process is being reported. Understands %d %u %x %X %s %c %% with an
// optional '0' flag, a width and the length modifiers l and ll.
#include <cstdarg>
#include <cstddef>

class CrashText {
public:
    CrashText(char* buffer, std::size_t capacity);

    void clear();
    // Appends the formatted text when all of it fits (the terminating zero
    // included); otherwise leaves the text as it was and returns false.
    bool append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool appendV(const char* format, va_list args);

    const char* text() const { return m_buffer; }
    std::size_t size() const { return m_size; }
    std::size_t room() const { return m_capacity - 1 - m_size; }

private:
    char* m_buffer;
    std::size_t m_capacity;
    std::size_t m_size = 0;
};
