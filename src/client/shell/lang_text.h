#pragma once
// Texts of the language file, with "%d"/"%s" filled, and narrow platform text.
#include <string>

// A language text; with "%d"/"%s" filled by the helpers below.
std::wstring LangText(int id);
std::wstring LangTextInt(int id, int n);
std::wstring LangTextStr(int id, const std::wstring& s);
std::wstring LangTextStrInt(int id, const std::wstring& s, int n);
// Narrow platform text (the ANSI code page) to wide.
std::wstring AnsiToWide(const std::string& s);
