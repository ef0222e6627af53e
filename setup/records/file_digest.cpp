/*
 * Hashes a file block by block with OpenSSL and returns the hex text, or an empty string as soon
 * as a step fails.
 */
#include "records/file_digest.h"

#include "machine/paths.h"

#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string Hex(const unsigned char* bytes, unsigned int size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

std::string FileDigest(const std::string& windowsPath)
{
    // Reading only: the host's own file serves, as for any read.
    const std::filesystem::path host = machine::ToHostPath(windowsPath);
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_regular_file(host, ec))
        return {};
    std::ifstream in(host, std::ios::binary);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::array<char, 1 << 16> buffer;
    // The last block is usually short: read then reports failure although gcount is above 0, and
    // its bytes must still be hashed. A file of 70000 bytes gives blocks of 65536 and 4464. An
    // empty file skips the loop and still gets a digest.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1)
            return {};
    // End of file also ends the loop, so a real read error has to be told apart here.
    if (in.bad())
        return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        return {};
    return Hex(digest.data(), size);
}
