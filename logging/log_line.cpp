/*
 * Formats one log record into a fixed line buffer by expanding a pattern in which '#' followed by
 * a letter stands for a field: the time, program name, groups, elapsed time, level, message or
 * thread id. A bounded writer appends each piece and cuts whatever does not fit. Finishing always
 * leaves a line that ends in a newline and a terminator. Time stamps for log lines and for file
 * names have their own formatters.
 */
#include "logging/log_line.h"

#include <cinttypes>
#include <cstdio>

#include "logging/logger.h"
#include "platform/process.h"

namespace Zarn::Logging {

namespace {

// Appends to a line buffer, never letting the content grow past the last byte before the terminator.
class LineWriter {
public:
    explicit LineWriter(char (&buffer)[kLineBufferSize]) : buffer_(buffer) {}

    // Full once only the terminator's byte is left; with a 256-byte buffer that is at 255
    // characters.
    bool Full() const { return kLineBufferSize - length_ < 2; }

    void Append(std::string_view text) {
        if (Full()) return;
        std::size_t room = kLineBufferSize - 1 - length_;
        std::size_t count = text.size() < room ? text.size() : room;
        length_ += text.copy(buffer_ + length_, count);
    }

    void Append(char character) { Append(std::string_view(&character, 1)); }

    std::size_t Finish() {
        // A line that already ends in a newline keeps it. Otherwise one is added, or, when the
        // buffer is full, the newline overwrites the last character so a cut line still ends
        // properly.
        if (length_ == 0 || buffer_[length_ - 1] != '\n') {
            if (length_ < kLineBufferSize - 1) ++length_;
            buffer_[length_ - 1] = '\n';
        }
        buffer_[length_] = '\0';
        return length_;
    }

private:
    char* buffer_;
    std::size_t length_ = 0;
};

void AppendLevel(LineWriter& out, std::int32_t level) {
    std::string_view name = LevelName(level);
    if (!name.empty()) {
        out.Append(name);
        return;
    }
    char number[16];
    // A level with no name is printed as its number right-aligned in six columns, so 7 becomes
    // five spaces followed by 7.
    int length = std::snprintf(number, sizeof number, "%6" PRId32, level);
    out.Append(std::string_view(number, static_cast<std::size_t>(length)));
}

void AppendElapsed(LineWriter& out) {
    std::int64_t milliseconds = Logger::Instance().ElapsedMilliseconds();
    char text[48];
    // Seconds are padded to six digits and milliseconds to three, so 83456 ms gives 000083.456.
    int length = std::snprintf(text, sizeof text, "%06d.%03d", static_cast<int>(milliseconds / 1000),
                               static_cast<int>(milliseconds % 1000));
    out.Append(std::string_view(text, static_cast<std::size_t>(length)));
}

void AppendThreadId(LineWriter& out) { out.Append(Platform::ThreadIdText(Platform::CurrentThreadId())); }

}  // namespace

std::size_t FormatLogLine(std::string_view format, const LogRecord& record, char (&buffer)[kLineBufferSize]) {
    LineWriter out(buffer);
    for (std::size_t i = 0; i < format.size() && !out.Full(); ++i) {
        if (format[i] != '#') {
            out.Append(format[i]);
            continue;
        }
        // A '#' at the very end of the pattern has no letter after it and is dropped.
        if (++i == format.size()) break;
        switch (format[i]) {
            case 'D':
                out.Append(FormatLogTime(record.time));
                break;
            case 'E':
                out.Append(Logger::Instance().ProgramName());
                break;
            case 'G':
                out.Append(Logger::Instance().GroupNames(record.groups));
                break;
            case 'H':
                AppendElapsed(out);
                break;
            case 'L':
                AppendLevel(out, record.level);
                break;
            case 'M':
                out.Append(record.message);
                break;
            case 'T':
                AppendThreadId(out);
                break;
            // An unknown letter is written as itself, so "##" yields a single '#'.
            default:
                out.Append(format[i]);
                break;
        }
    }
    return out.Finish();
}

std::string FormatLogTime(const Platform::LocalTime& time) {
    char text[80];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", time.year, time.month,
                               time.day, time.hour, time.minute, time.second, time.millisecond);
    return std::string(text, static_cast<std::size_t>(length));
}

std::string FormatFileNameTime(const Platform::LocalTime& time) {
    char text[80];
    // Hyphens stand between the time fields instead of colons, since colons are not allowed in
    // Windows file names.
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02d", time.year, time.month,
                               time.day, time.hour, time.minute, time.second);
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace Zarn::Logging
