// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// versioninfo FILE VERSION: reads the VERSIONINFO resource of a Windows DLL or
// program back through the calls an installer or Explorer uses, prints it, and fails
// unless it carries VERSION, the product's name, the file's own name and the rest.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// One wchar_t per byte, with no code page involved: the step through unsigned char keeps byte 0xE9
// at 0x00E9, where a signed char would be sign-extended to 0xFFE9.
std::wstring widen(const char *text)
{
    std::wstring wide;
    for (; *text; ++text)
        wide += wchar_t(static_cast<unsigned char>(*text));
    return wide;
}

// Looks only in the string table named in the path. A missing name and an empty value both come
// back as an empty string. The pointer found lies inside info, so the text is copied out before
// returning.
std::wstring stringValue(const std::vector<char> &info, const wchar_t *name)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0)
        return std::wstring();
    return std::wstring(static_cast<const wchar_t *>(value));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: versioninfo FILE VERSION\n");
        return 2;
    }
    const std::wstring file = widen(argv[1]);
    const std::wstring version = widen(argv[2]);
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    std::vector<char> info(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, info.data())) {
        std::fprintf(stderr, "%s: no version resource\n", argv[1]);
        return 1;
    }

    int failures = 0;
    // An empty wanted value accepts any non-empty text. Mismatches are counted instead of ending
    // the run, so one run prints them all.
    auto expect = [&](const wchar_t *name, const std::wstring &wanted) {
        const std::wstring value = stringValue(info, name);
        std::printf("%ls: %ls\n", name, value.c_str());
        if (wanted.empty() ? value.empty() : value != wanted) {
            std::printf("  expected %ls\n", wanted.empty() ? L"a value" : wanted.c_str());
            ++failures;
        }
    };
    // Without a separator npos + 1 wraps to 0 and the whole name is kept; "out/a.dll" gives
    // "a.dll".
    std::wstring fileName = file.substr(file.find_last_of(L"/\\") + 1);
    expect(L"FileVersion", version);
    expect(L"ProductVersion", version);
    expect(L"ProductName", L"ZOR4Socket");
    expect(L"OriginalFilename", fileName);
    expect(L"FileDescription", std::wstring());
    expect(L"LegalCopyright", std::wstring());

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length)
        || length < sizeof(VS_FIXEDFILEINFO)) {
        std::printf("no fixed file info\n");
        return 1;
    }
    wchar_t fixedVersion[64];
    std::swprintf(fixedVersion, 64, L"%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
        LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS));
    std::printf("fixed file version: %ls.%u\n", fixedVersion, LOWORD(fixed->dwFileVersionLS));
    if (version != fixedVersion)
        ++failures;
    return failures == 0 ? 0 : 1;
}
