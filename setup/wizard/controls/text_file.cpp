/*
 * Keeps reading and decoding apart, so a caller can act on the system error before it turns the
 * bytes into text.
 */
#include "wizard/controls/text_file.h"

#include "env/install_env.h"
#include "machine/files.h"
#include "profile/code_page.h"
#include "wizard/wizard_style.h"

uint32_t ReadTextFileBytes(const std::string& path, std::string& bytes)
{
    return machine::ReadWholeFile(path, bytes);
}

QString DecodeText(const CInstallEnv& env, const std::string& bytes)
{
    return QText(code_page::ToUtf8(bytes, code_page::OfLanguage(env.Language().id)));
}
