// SPDX-License-Identifier: Apache-2.0
// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope, and the names of what it holds.
#ifndef QUORVEL_TESTS_TEMPORARYFOLDER_H
#define QUORVEL_TESTS_TEMPORARYFOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

class TemporaryFolder {
public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvl-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  // The names of the entries directly in the folder now.
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path))
      result.insert(entry.path().filename().string());
    return result;
  }

  std::filesystem::path path;
};

#endif
