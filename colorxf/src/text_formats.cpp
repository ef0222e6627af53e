// The four text formats of archive entries, parsing and export: .256
// tables, .SCN matrices, .M56 table sets, .MCN matrix sets.
#include "internal.h"

#include <cstdio>
#include <cstring>

namespace colorxf {
namespace {

// With each number at most 2^31 - 1, the product of two stays below 2^62, so the size checks can
// multiply in 64 bits without wrapping.
constexpr uint64_t kNumberCap = 0x7FFFFFFF;          // numbers saturate here
constexpr size_t kMaxBinary = 64u << 20;              // largest binary form built
constexpr int64_t kMaxCount = 65535;                  // tables / matrices per set

// Byte reader: "#" starts a comment that runs to the end of its line (the
// line feed itself is still delivered).
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}

    // Returns the next byte as 0..255, or -1 at the end. The line feed after a comment is passed
    // on so that it still ends a word or number in front of the "#".
    int get()
    {
        if (i_ >= n_)
            return -1;
        int c = p_[i_++];
        if (c == '#') {
            while (i_ < n_ && p_[i_] != '\n')
                ++i_;
            if (i_ >= n_)
                return -1;
            return p_[i_++];
        }
        return c;
    }

    // Each value needs at least one character, so a count larger than this cannot be satisfied.
    // The parsers use that to refuse a huge size before allocating for it.
    size_t remaining() const { return n_ - i_; }

    // A word: leading space, tab, CR, LF skipped; runs to the next space,
    // CR or LF (consumed); cut at 255 characters.
    std::string word()
    {
        int c;
        do {
            c = get();
            if (c < 0)
                return std::string();
        } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
        std::string w;
        while (c >= 0 && c != ' ' && c != '\r' && c != '\n') {
            if (w.size() < 255)
                w += static_cast<char>(c);
            // Reading goes on past 255 characters, so the rest of a long word is dropped and does
            // not turn up as the next one.
            c = get();
        }
        return w;
    }

    // The word is consumed whether or not it matches, so each test moves the reader on and the
    // order of the tests is part of the format.
    bool keyword(const char* kw) { return word() == kw; }

    // A number: everything up to the next decimal digit is skipped; decimal
    // digits; "x"/"X" right after them continues the value in hexadecimal.
    // The character that ends the number is consumed.
    bool number(uint64_t& v)
    {
        int c;
        // Signs and letters are skipped like separators, so "-5" reads as 5. False means that no
        // digit was left.
        do {
            c = get();
            if (c < 0)
                return false;
        } while (c < '0' || c > '9');
        v = 0;
        while (c >= '0' && c <= '9') {
            v = sat(v * 10 + static_cast<uint64_t>(c - '0'));
            c = get();
        }
        // The decimal part is kept as the start of the hexadecimal value: "0x1F" goes 0, 1, 31,
        // and "1x0" gives 16.
        if (c == 'x' || c == 'X') {
            for (;;) {
                c = get();
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    break;
                v = sat(v * 16 + static_cast<uint64_t>(d));
            }
        }
        return true;
    }

    // Fails when the text ends early or a value exceeds 255. Values already written stay in out,
    // and parse_text clears the result on failure.
    bool byte_values(uint8_t* out, uint64_t count)
    {
        for (uint64_t k = 0; k < count; ++k) {
            uint64_t v;
            if (!number(v) || v > 255)
                return false;
            out[k] = static_cast<uint8_t>(v);
        }
        return true;
    }

private:
    static uint64_t sat(uint64_t v) { return v > kNumberCap ? kNumberCap : v; }
    const uint8_t* p_;
    size_t n_;
    size_t i_ = 0;
};

// Stores the value in the host's byte order, which get32 reads back.
void put32(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

int32_t get32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The field is 32 bytes and takes at most 31 characters, so a name written here ends in a zero
// byte.
void put_name(std::vector<uint8_t>& out, const std::string& name)
{
    uint8_t b[32] = {};
    std::memcpy(b, name.data(), name.size() < 31 ? name.size() : 31);
    out.insert(out.end(), b, b + 32);
}

// Makes 12 bytes: three letters, five zeros and the count at offset 8, where format_text looks for
// it.
void set_header(std::vector<uint8_t>& out, const char* magic, int32_t count)
{
    out.assign(8, 0);
    std::memcpy(out.data(), magic, 3);
    put32(out, count);
}

bool parse_256(Reader& r, std::vector<uint8_t>& out)
{
    out.assign(256, 0);
    if (!r.byte_values(out.data(), 256))
        return false;
    uint64_t extra;
    // A 257th number makes the parse fail, while trailing text without digits is accepted.
    return !r.number(extra);   // exactly 256 numbers
}

bool parse_scn(Reader& r, std::vector<uint8_t>& out)
{
    uint64_t cols, rows;
    if (!r.number(cols) || !r.number(rows))
        return false;
    uint64_t n = cols * rows;
    // These limits come before the resize, so a few characters of text cannot ask for a large
    // block. An empty matrix is refused.
    if (n == 0 || n > r.remaining() || n + 8 > kMaxBinary)
        return false;
    out.clear();
    put32(out, static_cast<int32_t>(cols));
    put32(out, static_cast<int32_t>(rows));
    out.resize(8 + n);
    return r.byte_values(out.data() + 8, n);
}

bool parse_m56(Reader& r, std::vector<uint8_t>& out)
{
    if (r.word() != "M56")
        return false;
    // A set without a COUNT holds one table.
    uint64_t count = 1;
    if (r.keyword("COUNT")) {
        uint64_t v;
        if (r.number(v))
            count = v;
    }
    if (static_cast<int64_t>(count) > kMaxCount)
        return false;
    set_header(out, "M56", static_cast<int32_t>(count));
    for (uint64_t t = 0; t < count; ++t) {
        std::string name = "unknown";
        if (r.keyword("NAME"))
            name = r.word().substr(0, 31);
        put_name(out, name);
        // Kept as an offset because the resize may move the buffer. Each record is 32 bytes of
        // name and 256 of data, 288 in all.
        size_t at = out.size();
        out.resize(at + 256, 0);
        // A table without DATA keeps its zeros; one that has DATA must supply all 256 values.
        if (r.keyword("DATA") && !r.byte_values(out.data() + at, 256))
            return false;
    }
    return true;
}

bool parse_mcn(Reader& r, std::vector<uint8_t>& out)
{
    if (r.word() != "MCN")
        return false;
    uint64_t count = 0;
    if (r.keyword("COUNT")) {
        uint64_t v;
        if (r.number(v))
            count = v;
    }
    if (count < 1 || static_cast<int64_t>(count) > kMaxCount)
        return false;
    set_header(out, "MCN", static_cast<int32_t>(count));
    uint64_t width = count, height = count;   // a size left out repeats the last one; the first defaults to the count
    // Set once a NAME or a matrix with data has been seen; a set with neither is refused even if
    // its header is valid.
    bool any = false;
    for (uint64_t m = 0; m < count; ++m) {
        std::string name = "unknown";
        if (r.keyword("NAME")) {
            name = r.word().substr(0, 31);
            any = true;
        }
        uint64_t v;
        // The new width also holds for the matrices after this one, until another WIDTH replaces
        // it; the height works the same way.
        if (r.keyword("WIDTH") && r.number(v))
            width = v;
        if (r.keyword("HEIGHT") && r.number(v))
            height = v;
        put_name(out, name);
        uint64_t n = width * height;
        if (r.keyword("DATA") && n > 0) {
            // Checks both the text that is left and the total built so far, so many matrices
            // together stay within the limit too.
            if (n > r.remaining() || out.size() + 8 + n > kMaxBinary)
                return false;
            put32(out, static_cast<int32_t>(width));
            put32(out, static_cast<int32_t>(height));
            size_t at = out.size();
            out.resize(at + n);
            if (!r.byte_values(out.data() + at, n))
                return false;
            any = true;
        } else {
            // A zero size keeps the record at 40 bytes without data, which format_text steps over
            // in the same way as any other.
            put32(out, 0);   // only the name
            put32(out, 0);
        }
        if (out.size() > kMaxBinary)
            return false;
    }
    return any;
}

// Values are separated by tabs and the last is followed by a line feed: 1, 2, 3 gives "1\t2\t3\n".
void append_row(std::string& s, const uint8_t* v, size_t n)
{
    char buf[16];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i + 1 < n ? "%d\t" : "%d\n", v[i]);
        s += buf;
    }
}

// prefix, the number, a line feed
void append_num(std::string& s, const char* prefix, long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld\n", v);
    s += prefix;
    s += buf;
}

// The bound of 32 covers a field filled to its last byte, with no terminator.
std::string name_of(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 32)); }

} // namespace

// On failure, or for a kind other than 1 to 4, out is left empty, so a half-parsed entry does not
// reach the caller.
bool parse_text(int kind, const uint8_t* text, size_t size, std::vector<uint8_t>& out)
{
    Reader r(text, size);
    bool ok = false;
    switch (kind) {
    case 1: ok = parse_256(r, out); break;
    case 2: ok = parse_scn(r, out); break;
    case 3: ok = parse_m56(r, out); break;
    case 4: ok = parse_mcn(r, out); break;
    default: break;
    }
    if (!ok)
        out.clear();
    return ok;
}

// The reverse of parse_text for the binary forms. On failure s may hold the part already written,
// so the caller must go by the result.
bool format_text(int kind, const uint8_t* d, size_t size, std::string& s)
{
    s.clear();
    if (kind == 1) {
        if (size != 256)
            return false;
        for (int i = 0; i < 256; ++i)
            append_num(s, "", d[i]);
        return true;
    }
    if (kind == 2) {
        if (size < 8)
            return false;
        int64_t cols = get32(d), rows = get32(d + 4);
        // Both sizes are 32-bit, so their product fits in int64_t once negatives are ruled out.
        // The size was checked first, so size - 8 cannot wrap.
        if (cols < 0 || rows < 0 || static_cast<uint64_t>(cols * rows) > size - 8)
            return false;
        append_num(s, "", static_cast<long>(cols));
        append_num(s, "", static_cast<long>(rows));
        for (int64_t y = 0; cols > 0 && y < rows; ++y)   // an empty row prints nothing
            append_row(s, d + 8 + y * cols, static_cast<size_t>(cols));
        return true;
    }
    if (kind == 3) {
        if (size < 12)
            return false;
        int64_t count = get32(d + 8);
        // Proves that all records of 288 bytes are present before any is read; bytes after the
        // last one are ignored.
        if (count < 0 || static_cast<uint64_t>(count) * 288 > size - 12)
            return false;
        s += "M56\n";
        append_num(s, "COUNT ", static_cast<long>(count));
        for (int64_t t = 0; t < count; ++t) {
            const uint8_t* rec = d + 12 + t * 288;
            s += "NAME " + name_of(rec) + "\n";
            s += "DATA\n";
            append_row(s, rec + 32, 256);
        }
        return true;
    }
    if (kind == 4) {
        if (size < 12)
            return false;
        int64_t count = get32(d + 8);
        if (count < 0)
            return false;
        s += "MCN\n";
        append_num(s, "COUNT ", static_cast<long>(count));
        size_t at = 12;
        for (int64_t m = 0; m < count; ++m) {
            // The position stays at or below size because each record is checked before it is
            // passed, so this subtraction cannot wrap. 40 bytes are the name and the two sizes.
            if (size - at < 40)
                return false;
            int64_t cols = get32(d + at + 32), rows = get32(d + at + 36);
            if (cols < 0 || rows < 0 || static_cast<uint64_t>(cols * rows) > size - at - 40)
                return false;
            s += "NAME " + name_of(d + at) + "\n";
            append_num(s, "WIDTH ", static_cast<long>(cols));
            append_num(s, "HEIGHT ", static_cast<long>(rows));
            for (int64_t y = 0; cols > 0 && y < rows; ++y)
                append_row(s, d + at + 40 + y * cols, static_cast<size_t>(cols));
            // A 3 by 2 matrix advances by 46 bytes: 40 of record header and 6 values.
            at += 40 + static_cast<size_t>(cols * rows);
        }
        return true;
    }
    return false;
}

} // namespace colorxf
