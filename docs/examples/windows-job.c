/* A job file written from a Windows back office the way that works, and its answer read back.
 *
 *   windows-job.exe write <program folder> <name>   writes a sale as <folder>\tavro\<name>
 *   windows-job.exe read <answer file>              prints Onay, [Sonuc] FaturaNo and [Hata] Kod
 *
 * Build: x86_64-w64-mingw32-gcc -municode -o windows-job.exe windows-job.c
 *
 * The INI routines (WritePrivateProfileStringA/W) cannot write a job: they write the ANSI code page
 * (cp1254, "Ş" is the one byte DE) or UTF-16, and the program reads UTF-8 only. So the text is built
 * in memory, turned into UTF-8 with WideCharToMultiByte, written with the file routines to a file
 * beside tavro (same volume) and renamed into tavro in one step: the program never sees half a job. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* The job as text; keys and sections as docs/job-files.md lists them. */
static const wchar_t Sale[] = L"[YazarKasa]\r\n"
                              L"IP=192.168.1.10\r\n"
                              L"Port=4567\r\n"
                              L"SeriNo=AT0000124707\r\n"
                              L"Tip=SATI\u015E\r\n" /* SATIŞ */
                              L"[Fis]\r\n"
                              L"Onay=0\r\n"
                              L"AltToplam=60\r\n"
                              L"OdemeTuru=1\r\n"
                              L"OdemeTutari=60\r\n"
                              L"[Musteri]\r\n"
                              L"eSenaryo=1\r\n"
                              L"[1]\r\n"
                              L"KalemAdi=\u00C7ay\r\n" /* Çay */
                              L"KisimNo=1\r\n"
                              L"Miktar=2\r\n"
                              L"Fiyat=30\r\n"
                              L"Birim=ADET\r\n";

static int Fail(const char* what)
{
    fprintf(stderr, "%s failed: error %lu\n", what, (unsigned long)GetLastError());
    return 1;
}

static int WriteJob(const wchar_t* folder, const wchar_t* name)
{
    /* UTF-8, without a byte order mark (one is allowed too). */
    const int size = WideCharToMultiByte(CP_UTF8, 0, Sale, -1, NULL, 0, NULL, NULL);
    char* utf8 = (char*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size);
    if (!utf8 || !WideCharToMultiByte(CP_UTF8, 0, Sale, -1, utf8, size, NULL, NULL))
        return Fail("WideCharToMultiByte");

    /* Beside tavro, not in it: a file written inside tavro would be a job half-written. */
    wchar_t temporary[MAX_PATH], target[MAX_PATH];
    swprintf(temporary, MAX_PATH, L"%ls\\%ls.tmp", folder, name);
    swprintf(target, MAX_PATH, L"%ls\\tavro\\%ls", folder, name);
    HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("CreateFileW");
    DWORD written = 0;
    const BOOL ok = WriteFile(file, utf8, (DWORD)(size - 1), &written, NULL) && FlushFileBuffers(file);
    CloseHandle(file); /* closed before the rename */
    HeapFree(GetProcessHeap(), 0, utf8);
    if (!ok || written != (DWORD)(size - 1))
        return Fail("WriteFile");
    /* Never over a job of the same name still waiting there. */
    if (!MoveFileExW(temporary, target, MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary);
        return Fail("MoveFileExW");
    }
    return 0;
}

/* The answer is UTF-8 and starts with a UTF-8 byte order mark (EF BB BF): read it as UTF-8 and skip
 * the mark, never with GetPrivateProfileString, which would take "\xEF\xBB\xBF[YazarKasa]" for a line
 * of no section and the Turkish letters for cp1254 ones. The keys a back office needs are ASCII. */
static int ReadAnswer(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("CreateFileW");
    static char text[1 << 20];
    DWORD length = 0;
    const BOOL ok = ReadFile(file, text, sizeof text - 1, &length, NULL);
    CloseHandle(file);
    if (!ok)
        return Fail("ReadFile");
    text[length] = '\0';
    char* at = text;
    if (length >= 3 && memcmp(at, "\xEF\xBB\xBF", 3) == 0)
        at += 3;

    char section[64] = "";
    for (char* line = strtok(at, "\r\n"); line; line = strtok(NULL, "\r\n")) {
        if (line[0] == '[') {
            char* end = strchr(line, ']');
            if (end && end - line - 1 < (int)sizeof section) {
                memcpy(section, line + 1, (size_t)(end - line - 1));
                section[end - line - 1] = '\0';
            }
            continue;
        }
        /* Sections and keys in any letter case, as the program reads them. */
        if ((_stricmp(section, "Fis") == 0 && _strnicmp(line, "Onay=", 5) == 0)
            || (_stricmp(section, "Sonuc") == 0 && _strnicmp(line, "FaturaNo=", 9) == 0)
            || (_stricmp(section, "Hata") == 0 && _strnicmp(line, "Kod=", 4) == 0))
            printf("[%s] %s\n", section, line);
    }
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && wcscmp(argv[1], L"write") == 0)
        return WriteJob(argv[2], argv[3]);
    if (argc == 3 && wcscmp(argv[1], L"read") == 0)
        return ReadAnswer(argv[2]);
    fprintf(stderr, "windows-job write <program folder> <name> | windows-job read <answer file>\n");
    return 64;
}
