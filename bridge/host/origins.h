#pragma once
// Which web origins may drive the control.
//
// Allow-list files hold one origin per line ("https://clerk.example", "https://pay.example:8443",
// "http://127.0.0.1:8080"); '#' starts a comment, blank lines are skipped. The system file is
// read first, then the user's; an origin on either is allowed. Origins are compared exactly by
// scheme, host and port (scheme and host without regard to ASCII case; a missing port is the
// scheme's default, so "https://a.example" and "https://a.example:443" are one origin). There are
// no wildcards. Only https is taken, and http only for loopback hosts (localhost, 127.0.0.0/8,
// [::1]), where no one on the network can stand in for the page. A line that is not such an
// origin (a path, a query, user info, "*", another scheme, "null") is skipped and reported.
//
// The origins a person has confirmed on first use are kept, one per line, in a file of the
// user's configuration folder, written whole through a temporary file and a rename.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
  int port = 0;        // explicit or the scheme's default
  auto operator<=>(const Origin&) const = default;
  // The serialised form the browser reports: the default port left out.
  std::string text() const;
};

// The origin in `text` when it is one the host can allow (see the top of this header).
std::optional<Origin> parse_origin(std::string_view text);

class AllowList {
 public:
  // Adds the origins of an allow-list file's text; answers the lines that were skipped.
  std::vector<std::string> add_text(std::string_view text);
  // Adds a file's origins; a missing file adds nothing. Skipped lines are reported on stderr.
  void add_file(const std::filesystem::path& file);
  bool allows(std::string_view origin) const;
  bool empty() const { return origins_.empty(); }

 private:
  std::set<Origin> origins_;
};

class ConfirmedOrigins {
 public:
  explicit ConfirmedOrigins(std::filesystem::path file) : file_(std::move(file)) {}
  bool contains(std::string_view origin) const;
  // Adds the origin and writes the file (creating its folder). Throws platform::Error(System).
  void remember(std::string_view origin);

 private:
  std::filesystem::path file_;
};

}  // namespace bridge
