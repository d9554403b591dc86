// A Windows program that stands in for the installer's follow-on program
// and for DOSBox in tests: it writes the folder it runs in and its
// arguments, one a line, to hubprep.ran there, then the text of a file
// named after "-conf" (DOSBox's configuration), and ends with status 7.
#include <cstdio>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv) {
  std::FILE* ran = std::fopen("hubprep.ran", "wb");
  if (!ran) return 1;
  std::fprintf(ran, "%s\n", std::filesystem::current_path().string().c_str());
  for (int i = 0; i < argc; ++i) std::fprintf(ran, "%s\n", argv[i]);
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-conf") != 0) continue;
    if (std::FILE* conf = std::fopen(argv[i + 1], "rb")) {
      char bytes[4096];
      for (size_t n; (n = std::fread(bytes, 1, sizeof bytes, conf)) > 0;) std::fwrite(bytes, 1, n, ran);
      std::fclose(conf);
    }
  }
  std::fclose(ran);
  return 7;
}
