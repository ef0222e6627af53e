#include "wizard/controls/text_file.h"

#include "machine/files.h"

#include <QStringDecoder>

uint32_t ReadTextFileBytes(const std::string& path, std::string& bytes)
{
    return machine::ReadWholeFile(path, bytes);
}

QString DecodeText(const std::string& bytes)
{
    QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows1252("windows-1252");
    return windows1252.isValid() ? QString(windows1252.decode(view)) : QString::fromLatin1(view);
}
