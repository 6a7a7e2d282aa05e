#pragma once
// A scratch folder of its own for a test, removed with everything in it when
// the object goes, also when the test made parts of it read-only.
//
//   isletest::TempDir dir("isle-log");
//   eng::log::openFile((dir.path() / "game.log").string());
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace isletest {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    static std::atomic<int> n{0};
    path_ = std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { removeAll(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Removes `p` and everything below it, giving back the owner's write
  // permission first where a test took it away. Never throws.
  static void removeAll(const std::filesystem::path& p) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(p, ec))) {
      fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
      for (fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
          fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(p, ec);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace isletest
