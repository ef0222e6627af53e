// The module's use of Little CMS: a private context whose log error
// handler turns the engine's errors into reports, and the "product name" /
// "product info" texts that describe a profile, built from its tags.
#include "internal.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace colorxf {
namespace {

// Called from inside Little CMS: it must not throw, so it does not allocate.
void log_error(cmsContext, cmsUInt32Number code, const char* text) noexcept
{
    char buf[1100];   // the engine's texts are at most 1024 characters
    std::snprintf(buf, sizeof buf, "Error #%d; %s", static_cast<int>(code), text ? text : "");
    deliver("ICC Conversion Engine", buf, KT_MSG_ERROR | KT_MSG_TASKMODAL);
}

// Returns the English (US) form of a profile text. A result of zero from the engine becomes an
// empty string, which product_name treats the same as a missing tag.
std::string info_text(cmsHPROFILE h, cmsInfoType type)
{
    char buf[2048];
    cmsUInt32Number n = cmsGetProfileInfoASCII(h, type, "en", "US", buf, sizeof buf);
    if (n == 0)
        return std::string();
    // Forces an end inside the buffer, so building the string cannot run past it; a text is
    // therefore cut at 2047 characters.
    buf[sizeof buf - 1] = '\0';
    return std::string(buf);
}

// ICC data is big-endian. Shifting single bytes gives the same value on every host and needs no
// alignment: 00 00 01 02 gives 258.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Text of a private tag ('K007') read raw: types 'text', 'desc' and 'mluc'.
std::string raw_text_tag(cmsHPROFILE h, cmsTagSignature sig)
{
    // With a null buffer the call only returns the tag's size; the second call below must then
    // deliver exactly that many bytes.
    cmsUInt32Number n = cmsReadRawTag(h, sig, nullptr, 0);
    // The first 8 bytes are the type signature and a reserved word, so a shorter tag has no text.
    // The upper bound of 1 MiB limits the allocation that a size from the file can cause.
    if (n < 8 || n > (1u << 20))
        return std::string();
    std::vector<uint8_t> b(n);
    if (cmsReadRawTag(h, sig, b.data(), n) != n)
        return std::string();
    uint32_t type = be32(b.data());
    std::string s;
    if (type == 0x74657874u) {   // 'text'
        s.assign(reinterpret_cast<const char*>(b.data() + 8), n - 8);
    } else if (type == 0x64657363u && n >= 12) {   // 'desc'
        // The stored length is cut to what the tag really holds: with n = 40 and a length of 100,
        // 28 characters are taken.
        uint32_t len = be32(b.data() + 8);
        if (len > n - 12)
            len = n - 12;
        s.assign(reinterpret_cast<const char*>(b.data() + 12), len);
    } else if (type == 0x6D6C7563u && n >= 28) {   // 'mluc': first record, UTF-16BE
        // The first record's length and offset sit at bytes 20 and 24, which is why n must be at
        // least 28. The offset counts from the start of the tag.
        uint32_t len = be32(b.data() + 20), off = be32(b.data() + 24);
        // Testing off < n first keeps n - off from wrapping; comparing len with that difference
        // avoids an overflow in off + len.
        if (off < n && len <= n - off)
            for (uint32_t i = 0; i + 1 < len; i += 2) {
                // Each code unit outside ASCII becomes one '?', so a surrogate pair gives two. The
                // loop condition drops an odd last byte.
                unsigned ch = (b[off + i] << 8) | b[off + i + 1];
                s += ch < 0x80 ? static_cast<char>(ch) : '?';
            }
    }
    // The stored size may include a terminator and padding, so the text ends at the first NUL.
    size_t z = s.find('\0');
    if (z != std::string::npos)
        s.resize(z);
    return s;
}

// Compares x and y separately and ignores Y. A NaN coordinate makes the comparison false, so it
// matches no entry.
bool in_range(const cmsCIExyY& a, const cmsCIExyY& b, double tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

} // namespace

// The static initialiser runs once even when several threads arrive together, and the log handler
// is installed before any caller gets the context.
void* cms_context()
{
    static cmsContext ctx = [] {
        cmsContext c = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(c, log_error);
        return c;
    }();
    return ctx;
}

std::string product_name(void* profile)
{
    cmsHPROFILE h = profile;
    std::string manufacturer, model;
    if (cmsIsTag(h, cmsSigDeviceMfgDescTag))
        manufacturer = info_text(h, cmsInfoManufacturer);
    if (cmsIsTag(h, cmsSigDeviceModelDescTag))
        model = info_text(h, cmsInfoModel);
    if (manufacturer.empty() && model.empty()) {
        if (cmsIsTag(h, cmsSigProfileDescriptionTag))
            return info_text(h, cmsInfoDescription);
        return "{no name}";
    }
    // The model stands alone if its first 8 characters equal the manufacturer's: "ExampleCo" and
    // "ExampleCo 200" give "ExampleCo 200". A model of more than 30 characters also stands alone.
    if (manufacturer.empty() || std::strncmp(model.c_str(), manufacturer.c_str(), 8) == 0 || model.size() > 30)
        return model;
    return model + " - " + manufacturer;
}

// The white-point text: illuminants A, C, D65 and the daylight locus
// D40..D149, compared in xy with tolerance 0.0005; else the correlated
// colour temperature; else the XYZ values.
std::string identify_white_point(double X, double Y, double Z)
{
    struct Named {
        std::string name;
        cmsCIExyY xy;
    };
    // The first match wins, so these three entries must stay ahead of the computed daylight ones:
    // a D65 white is reported as "D65 (daylight)", not "D65".
    std::vector<Named> list = {
        {"CIE illuminant A", {0.4476, 0.4074, 1.0}},
        {"CIE illuminant C", {0.3101, 0.3162, 1.0}},
        {"D65 (daylight)", {0.3127, 0.3291, 1.0}},
    };
    for (int i = 40; i < 150; ++i) {
        Named n;
        n.name = "D" + std::to_string(i);
        cmsWhitePointFromTemp(&n.xy, i * 100.0);
        list.push_back(n);
    }
    cmsCIEXYZ xyz = {X, Y, Z};
    cmsCIExyY val;
    cmsXYZ2xyY(&val, &xyz);
    val.Y = 1.0;
    for (const Named& n : list)
        if (in_range(val, n.xy, 0.0005))
            return "WhitePoint : " + n.name;
    double t = 0;
    char buf[160];
    // With X, Y and Z all zero the chromaticity is not finite and the XYZ text is used. The bound
    // on t keeps the cast to int defined.
    if (std::isfinite(val.x) && std::isfinite(val.y) && cmsTempFromWhitePoint(&t, &val) && std::isfinite(t) &&
        std::fabs(t) < 2e9) {
        std::snprintf(buf, sizeof buf, "White point near %dK", static_cast<int>(t));
    } else {
        std::snprintf(buf, sizeof buf, "Unknown white point (X:%1.2f, Y:%1.2f, Z:%1.2f)", X, Y, Z);
    }
    return buf;
}

std::string product_info(void* profile, const char* path)
{
    cmsHPROFILE h = profile;
    std::string info;
    if (cmsIsTag(h, cmsSigProfileDescriptionTag))
        info += info_text(h, cmsInfoDescription) + "\r\n\r\n";
    if (cmsIsTag(h, cmsSigCopyrightTag))
        info += info_text(h, cmsInfoCopyright) + "\r\n\r\n";
    const cmsTagSignature k007 = static_cast<cmsTagSignature>(0x4B303037);
    // A text in this private tag takes the place of the computed white-point line.
    if (cmsIsTag(h, k007)) {
        info += raw_text_tag(h, k007) + "\r\n\r\n";
    } else {
        // The result is null without a usable white-point tag. D50 then stands in; its xy of about
        // 0.3457, 0.3585 is reported as "WhitePoint : D50".
        const cmsCIEXYZ* wp = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
        cmsCIEXYZ w = wp ? *wp : *cmsD50_XYZ();
        info += identify_white_point(w.X, w.Y, w.Z) + "\r\n\r\n";
    }
    if (path)
        info += std::string(path) + "\r\n\r\n";
    return info;
}

// Fills all 256 bytes of out: at most 255 characters of text, then zeros. The caller must provide
// the full size.
void write_description(const std::string& name, const std::string& info, char out[256])
{
    std::memset(out, 0, 256);
    std::string joined = name.substr(0, 255) + "\n" + info.substr(0, 255);
    size_t written = 0, i = 0, n = joined.size();
    auto put = [&](char c) {
        if (written < 255)
            out[written++] = c;
    };
    while (i < n && written < 255) {
        char c = joined[i];
        if (c == '\r' || c == '\n') {
            size_t j = i;
            while (j < n && (joined[j] == '\r' || joined[j] == '\n'))
                ++j;
            // A run of line breaks becomes one CR LF, and a run at the end is dropped: name "A"
            // with info "B\r\n\r\n" gives "A\r\nB".
            if (j < n) {
                put('\r');
                put('\n');
            }
            i = j;
        } else {
            put(c);
            ++i;
        }
    }
    out[written] = '\0';
}

void profile_description(void* profile, const char* path, char out[256])
{
    write_description(product_name(profile), product_info(profile, path), out);
}

} // namespace colorxf
