// A Windows program that stands in for the installer's follow-on program in
// tests: it writes the folder it runs in and its arguments, one a line, to
// hubprep.ran there, and ends with status 7.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  std::FILE* ran = std::fopen("hubprep.ran", "wb");
  if (!ran) return 1;
  std::fprintf(ran, "%s\n", std::filesystem::current_path().string().c_str());
  for (int i = 0; i < argc; ++i) std::fprintf(ran, "%s\n", argv[i]);
  std::fclose(ran);
  return 7;
}
