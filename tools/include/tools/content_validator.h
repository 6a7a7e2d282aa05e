#pragma once
// Checks an authored content folder the way the game reads it: every scene
// under scenes/ is loaded into a throwaway world (and run for a few frames, so
// references resolved at start-up are checked too), every template under
// resources/ is instantiated beneath a switched-off root, and every data asset
// is loaded with its after-load check. Each problem is one line naming the
// file, the object path and the field, as the loaders report them.
#include <string>
#include <vector>

namespace tools {

struct ValidationOptions {
  std::string contentDir;  // holds scenes/ and resources/
  int frames = 2;          // frames each scene runs after loading
};

struct ValidationReport {
  int scenes = 0;
  int templates = 0;
  int assets = 0;
  // Error lines, and the files that could not be read as JSON at all.
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

ValidationReport validateContent(const ValidationOptions& options);

}  // namespace tools
