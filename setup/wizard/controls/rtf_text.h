// Rich text of agreement files, as word processors save it, turned into
// the HTML a QTextBrowser shows: paragraphs and line breaks, tabs, bold,
// italic and underline, characters written as \'hh (in the code page of
// \ansicpg, windows-1252 without it) or \uN.
// Font, colour and style tables, pictures and other "\*" destinations are
// skipped. Any input gives some text: unknown words are dropped, groups
// nest at most kMaxDepth deep (deeper groups are read as text of the
// deepest), an unbalanced brace ends nothing early.
#pragma once

#include <QString>

#include <string_view>

inline constexpr int kRtfMaxDepth = 256;

QString RtfToHtml(std::string_view rtf);
