/*
 * Starts the child with CreateProcessW from a single quoted UTF-16 command line, letting it
 * inherit its ends of two anonymous pipes and a NUL handle for the standard stream it does not
 * use. All these handles start inheritable and the parent's own ends are made private before the
 * call. A thread drains the error pipe into a ChildErrorStream, and Wait reaps the child, joins
 * that thread and closes every remaining handle once, guarded by the waited flag.
 */
#include "headless/ChildProcess.h"
#include "headless/ChildErrorStream.h"

#include <algorithm>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vrk::headless {

struct ChildProcess::Impl {
    HANDLE process = nullptr;
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    std::thread errorReader;
    ChildErrorStream errors;
    bool waited = false;
    int status = -1;

    static void CloseHandleOnce(HANDLE& h) {
        if (h != nullptr) CloseHandle(h);
        h = nullptr;
    }
};

namespace {

// Sizes the UTF-16 result with a first call, then converts into a buffer of that length; an empty
// string returns early because a zero-length input cannot be sized this way.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// One argument quoted so the C runtime's parser gives it back unchanged: backslashes are literal
// except before a quote, where they and the quote are escaped.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    // Arguments without whitespace or quotes pass through as they are; an empty one still gets
    // quotes, giving "" so it is not dropped.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') ++i, ++backslashes;
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            // Before a quote, n backslashes become 2n+1: the argument a\"b becomes "a\\\"b", two
            // for the literal backslash and one to escape the quote.
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            // Backslashes not followed by a quote are literal to the parser and are copied
            // unchanged.
            line.append(backslashes, L'\\');
            line += arg[i];
        }
    }
    line += L'"';
}

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // FormatMessageA allocated the text itself, so it is freed with LocalFree; when it gives
    // nothing, the numeric code is used instead.
    std::string message = text != nullptr ? text : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    // Trailing line breaks and full stops are trimmed so the message can end a one-line error.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, Pipes pipes, std::string* error,
                                                  bool* notFound, ErrorLineObserver onErrorLine) {
    if (notFound) *notFound = false;
    if (argv.empty()) {
        *error = "no program to start";
        return nullptr;
    }
    // Every pipe handle starts inheritable; the parent's own ends are cleared below, since a copy
    // of, say, the stdin write end inside the child would keep its input from ever reaching end of
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE dataRead = nullptr, dataWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&dataRead, &dataWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        *error = "cannot make a pipe: " + SystemMessage(GetLastError());
        for (HANDLE h : {dataRead, dataWrite, errRead, errWrite})
            if (h != nullptr) CloseHandle(h);
        return nullptr;
    }
    // Our ends stay in this process only.
    HANDLE ours = pipes == Pipes::StdoutOnly ? dataRead : dataWrite;
    HANDLE theirs = pipes == Pipes::StdoutOnly ? dataWrite : dataRead;
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    // NUL is opened inheritable for whichever standard stream the chosen Pipes value leaves
    // unused.
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipes == Pipes::StdoutOnly ? nul : theirs;
    startup.hStdOutput = pipes == Pipes::StdoutOnly ? theirs : nul;
    startup.hStdError = errWrite;

    std::wstring commandLine;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) commandLine += L' ';
        AppendQuoted(commandLine, Widen(argv[i]));
    }
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &info);
    // Captured straight after CreateProcessW, before the CloseHandle calls below can overwrite it.
    const DWORD startError = GetLastError();
    // The child's ends are closed in the parent on success and failure alike, so the parent's
    // reads see end of stream once the child exits.
    CloseHandle(theirs);
    CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        CloseHandle(ours);
        CloseHandle(errRead);
        if (notFound) *notFound = startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND;
        *error = "cannot start " + argv[0] + ": " + SystemMessage(startError);
        return nullptr;
    }
    // Only the process handle is kept; the thread handle is not used.
    CloseHandle(info.hThread);
    auto impl = std::make_unique<Impl>();
    impl->process = info.hProcess;
    (pipes == Pipes::StdoutOnly ? impl->out : impl->in) = ours;
    impl->err = errRead;
    impl->errors.Observe(std::move(onErrorLine));
    Impl* raw = impl.get();
    impl->errorReader = std::thread([raw] {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(raw->err, buffer, sizeof buffer, &n, nullptr) && n > 0) raw->errors.Append(buffer, n);
        raw->errors.End();
    });
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
    Impl::CloseHandleOnce(impl_->in);
    Impl::CloseHandleOnce(impl_->out);
    Wait();
}

bool ChildProcess::ReadExactly(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        // Each call asks for at most 1 GiB so the size_t count fits the DWORD; a 3 GiB request
        // takes at least three calls.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (!ReadFile(impl_->out, data + done, want, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

std::string ChildProcess::ReadAll() {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(impl_->out, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

bool ChildProcess::WriteAll(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (!WriteFile(impl_->in, data + done, want, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

void ChildProcess::CloseInput() { Impl::CloseHandleOnce(impl_->in); }

int ChildProcess::Wait() {
    if (!impl_->waited) {
        Impl::CloseHandleOnce(impl_->in);
        Impl::CloseHandleOnce(impl_->out);
        WaitForSingleObject(impl_->process, INFINITE);
        DWORD code = 0;
        // After Abort the status is 1, the exit code TerminateProcess sets.
        impl_->status = GetExitCodeProcess(impl_->process, &code) ? static_cast<int>(code) : -1;
        impl_->waited = true;
        // Joined only after the child has ended, so ErrorText is complete once Wait returns.
        if (impl_->errorReader.joinable()) impl_->errorReader.join();
        Impl::CloseHandleOnce(impl_->err);
        Impl::CloseHandleOnce(impl_->out);
        Impl::CloseHandleOnce(impl_->process);
    }
    return impl_->status;
}

void ChildProcess::Abort() {
    if (!impl_->waited) TerminateProcess(impl_->process, 1);
    Wait();
}

std::string ChildProcess::ErrorText() const {
    return impl_->errors.Tail();
}

}  // namespace vrk::headless
