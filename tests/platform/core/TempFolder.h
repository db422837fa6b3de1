// A private temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ampwise::test {

// Owns its folder from constructor to destructor; declared first in a test, it outlives the
// streams opened in it.
class TTempFolder {
public:
  TTempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "ampwise-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TTempFolder()
  {
    // With an error code remove_all reports failures there instead of throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

inline std::string ReadWholeFile(const std::string& path)
{
  // A missing file reads as "", just like an empty one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace ampwise::test
