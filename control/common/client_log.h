#pragma once
// The client log: a plain-text diagnostic log, one file per local calendar day, in the folder
// "Vellum_Client_log" under the user's documents folder. Shared by every control in the process.
//
// Location: the documents folder is the string value "Personal" of the current user's key
// "\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" (a Windows path, mapped
// to this machine through the paths layer). When the value is absent or empty, the machine's
// configured documents folder is used. The file is <documents>\Vellum_Client_log\yyyy-mm-dd.txt.
//
// Line: "yyyy-mm-dd hh:nn:ss" (local time, 24-hour), one space, the tag, ":", the text, CR LF;
// written in the ANSI code page (GBK; characters it lacks become '?'). The timestamp and the
// file name are taken separately, so a line written across midnight may carry the next day's
// time in the previous day's file.
//
// Tags used by the control: kTagMethod ("方法名") with the failing method's name, kTagInput
// ("输入参数") with its input parameters, kTagError ("错误信息") with a recognised error message,
// and kTagSeparator ("*") with kSeparatorText (56 asterisks).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vellum::common {

inline constexpr const char* kTagMethod = "方法名";
inline constexpr const char* kTagInput = "输入参数";
inline constexpr const char* kTagError = "错误信息";
inline constexpr const char* kTagSeparator = "*";
inline constexpr const char* kSeparatorText = "********************************************************";
inline constexpr const char* kLogFolderName = "Vellum_Client_log";
inline constexpr const char* kShellFoldersKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Appends one line. Creates the folder (with missing parents) and the file on the first write
// of a day. Raises platform::Error(System) when the folder or file cannot be created, opened or
// written; the file is closed before the error leaves.
void WriteLog(std::string_view strlog, std::string_view tag);

// The string value `strDir` under the current user's "Shell Folders" key; empty when the key
// does not exist or has no such value.
std::string GetShellFolders(std::string_view strDir);

// Full path of the log file last written (empty before the first write).
std::filesystem::path last_log_file();

// The clock WriteLog reads (tests make time stand still); an empty function restores the
// system clock. Returns the previous one.
using LogClock = std::function<std::chrono::system_clock::time_point()>;
LogClock set_log_clock(LogClock clock);

}  // namespace vellum::common
